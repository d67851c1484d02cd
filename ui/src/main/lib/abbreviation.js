// The rule for abbreviations typed in the editors: surrounding blanks are
// dropped, since an abbreviation that starts or ends with one could never be
// typed. A blank result is no abbreviation.
export const trimAbbreviation = (text) => String(text ?? '').trim();
