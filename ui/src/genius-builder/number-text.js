// Whether a text reads as a decimal number as a whole: surrounding white
// space, a sign, a fraction and an exponent are allowed; hexadecimal,
// "Infinity" and "NaN" are not.
const DECIMAL = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

export function isNumberText(text) {
  return DECIMAL.test(text);
}

// Whether a field with this validation takes the new text of its box.
export function acceptsInput(validation, text) {
  return validation !== 'number' || text === '' || isNumberText(text);
}
