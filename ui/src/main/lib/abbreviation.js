// An abbreviation as the user typed it, without the blanks around it: a
// trailing blank could never be typed, as a blank ends the word.
export const trimAbbreviation = (text) => String(text ?? '').trim();
