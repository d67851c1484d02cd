import { describe, expect, it } from 'vitest';
import {
  isValidFKey,
  isValidShortcut,
  recordKeyDown,
  recordKeyUp,
  shortcutProblem,
} from '../../../src/main/lib/shortcut.js';

const key = (keyText, code, held = {}) => ({ key: keyText, code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...held });

describe('the recorder', () => {
  it('records Ctrl, then Shift, then K; releasing keeps the combination', () => {
    let text = recordKeyDown(key('Control', 'ControlLeft', { ctrlKey: true }));
    expect(text).toBe('Ctrl...');
    text = recordKeyDown(key('Shift', 'ShiftLeft', { ctrlKey: true, shiftKey: true }));
    expect(text).toBe('Ctrl+Shift...');
    text = recordKeyDown(key('K', 'KeyK', { ctrlKey: true, shiftKey: true }));
    expect(text).toBe('Ctrl+Shift+K');
    expect(recordKeyUp(text, key('Control', 'ControlLeft'))).toBe('Ctrl+Shift+K');
  });

  it.each([
    ['releasing Ctrl with Shift held keeps the unfinished text', 'Ctrl+Shift...', { shiftKey: true }, 'Ctrl+Shift...'],
    ['releasing every modifier clears it', 'Ctrl+Shift...', {}, ''],
    ['an empty text stays empty', '', {}, ''],
  ])('%s', (_, text, held, expected) => {
    expect(recordKeyUp(text, key('Control', 'ControlLeft', held))).toBe(expected);
  });

  it.each([
    ['the unshifted digit, not "!"', key('!', 'Digit1', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+1'],
    ['a lower-case letter in upper case', key('s', 'KeyS', { altKey: true }), 'Alt+S'],
    ['punctuation by its key', key(':', 'Semicolon', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+;'],
    ['a named key as the page gets it', key('F5', 'F5', { ctrlKey: true }), 'Ctrl+F5'],
    ['every modifier in order', key('Meta', 'MetaLeft', { metaKey: true, altKey: true, ctrlKey: true }), 'Ctrl+Alt+Win...'],
  ])('names %s', (_, event, expected) => {
    expect(recordKeyDown(event)).toBe(expected);
  });
});

describe('isValidShortcut', () => {
  it.each([
    ['Alt+Shift+S', true],
    ['Ctrl+;', true],
    ['Win+K', true],
    ['Ctrl+Shift+1', true],
    ['S', false],
    ['Shift+S', false],
    ['Ctrl+F7', false],
    ['Ctrl+Enter', false],
    ['Ctrl+ ', false],
    ['Ctrl++', false],
    ['Ctrl+Ctrl+S', false],
    ['Ctrl+Shift...', false],
    ['', false],
    ['Alt + S', false],
  ])('%j → %s', (text, valid) => {
    expect(isValidShortcut(text)).toBe(valid);
  });
});

describe('isValidFKey', () => {
  it.each([
    ['F1', true],
    ['f13', true],
    ['F24', true],
    ['F25', false],
    ['F0', false],
    ['F01', false],
    ['F', false],
    ['', false],
    ['F7 ', false],
  ])('%j → %s', (text, valid) => {
    expect(isValidFKey(text)).toBe(valid);
  });
});

describe('why a recorded text cannot be confirmed', () => {
  it.each([
    ['', null],
    ['Ctrl+Shift+K', null],
    ['Ctrl+Shift...', 'Now press a letter, digit or punctuation key with the held keys.'],
    ['K', 'A shortcut needs Ctrl, Alt or Win as well.'],
    ['Shift+K', 'A shortcut needs Ctrl, Alt or Win as well.'],
    ['Ctrl+F5', 'F5 cannot be part of a shortcut: use a letter, digit or punctuation key.'],
    ['Alt+ ', 'Space cannot be part of a shortcut: use a letter, digit or punctuation key.'],
  ])('%j', (text, problem) => {
    expect(shortcutProblem(text)).toBe(problem);
  });
});
