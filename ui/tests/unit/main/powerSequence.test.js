import { describe, expect, it } from 'vitest';
import { moveOnto, swap } from '../../../src/main/lib/listMoves.js';
import {
  ACTION_KINDS,
  chipOf,
  newAction,
  newElement,
  powerPayload,
  readWholeNumber,
} from '../../../src/main/lib/powerSequence.js';

describe('number fields', () => {
  it.each([
    ['250', 1000, 250],
    ['0', 1000, 1000],
    ['-5', 1000, 1000],
    ['abc', 1000, 1000],
    ['', 5000, 5000],
    ['  42ms', 5000, 42],
    ['+7', 1000, 7],
    ['3.9', 1000, 3],
    ['99999999999999999999', 1000, 1000],
  ])('%j reads as %#', (text, start, value) => {
    expect(readWholeNumber(text, start)).toBe(value);
  });
});

describe('browser actions', () => {
  it('offers fifteen kinds with their start values, get_attribute not among them', () => {
    expect(ACTION_KINDS).toHaveLength(15);
    expect(ACTION_KINDS.map(([, kind]) => kind)).not.toContain('get_attribute');
    expect(newAction('wait_for')).toEqual({ action: 'wait_for', selector: '', timeout_ms: 5000 });
    expect(newAction('delay')).toEqual({ action: 'delay', ms: 1000 });
    expect(newAction('check')).toEqual({ action: 'check', selector: '', checked: true });
    expect(newAction('screenshot')).toEqual({ action: 'screenshot' });
  });
});

describe('chips', () => {
  it.each([
    [{ type: 'text', content: 'hi' }, 'text', 'hi', false],
    [{ type: 'text', content: 'pw', secret: true }, 'secret', '••••••', false],
    [{ type: 'text', content: '' }, 'text', 'Empty Text', true],
    [{ type: 'launch', path: 'C:\\Tools\\app.exe' }, 'launch', 'app.exe', false],
    [{ type: 'launch', path: '/usr/bin/' }, 'launch', '/usr/bin/', false],
    [{ type: 'launch', path: '' }, 'launch', 'Launch App', true],
    [{ type: 'browser', config: { start_url: 'https://mail.example.com/x' } }, 'browser', 'mail.example.com', false],
    [{ type: 'browser', config: { start_url: 'not an address at all, really' } }, 'browser', 'not an address at al', false],
    [{ type: 'browser', config: { start_url: '' } }, 'browser', 'Browser Automation', true],
  ])('%j', (element, icon, label, empty) => {
    expect(chipOf(element)).toEqual({ icon, label, empty });
  });
});

describe('moves', () => {
  const list = ['a', 'b', 'c', 'd'].map((id) => ({ id }));
  const ids = (l) => l.map((e) => e.id).join('');
  it.each([
    ['the first onto the third lands after it', 'a', 'c', 'bcad'],
    ['the third onto the first lands before it', 'c', 'a', 'cabd'],
    ['onto itself changes nothing', 'b', 'b', 'abcd'],
    ['an unknown id changes nothing', 'x', 'a', 'abcd'],
  ])('%s', (_, dragged, target, order) => {
    expect(ids(moveOnto(list, dragged, target))).toBe(order);
  });
  it('swaps neighbours and ignores a step past the end', () => {
    expect(ids(swap(list, 1, 2))).toBe('acbd');
    expect(ids(swap(list, 3, 4))).toBe('abcd');
    expect(ids(swap(list, 0, -1))).toBe('abcd');
  });
});

describe('the saved record', () => {
  const items = [
    { element: newElement('text') },
    { element: { type: 'text', content: 'user' } },
    { element: newElement('tab') },
    { element: newElement('launch') },
    { element: newElement('browser') },
    { element: { type: 'text', content: ' ' } },
    { element: newElement('enter') },
  ];
  it('keeps only filled steps, in order, and the active trigger', () => {
    const base = { abbreviation: '  pw ', title: '  ', shortcut: 'Ctrl+Alt+P', items, tags: ['t'] };
    expect(powerPayload({ ...base, mode: 'abbreviation' })).toEqual({
      abbreviation: 'pw',
      title: null,
      shortcut: null,
      elements: [{ type: 'text', content: 'user' }, { type: 'tab' }, { type: 'enter' }],
      tags: ['t'],
    });
    expect(powerPayload({ ...base, mode: 'shortcut' })).toMatchObject({ abbreviation: '', shortcut: 'Ctrl+Alt+P' });
  });
  it('a new text step carries no secret key', () => {
    expect(newElement('text')).toEqual({ type: 'text', content: '' });
  });
});
