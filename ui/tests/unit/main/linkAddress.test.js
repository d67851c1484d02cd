import { describe, expect, it } from 'vitest';
import { linkAddress } from '../../../src/main/lib/linkAddress.js';

describe('the address of a typed link', () => {
  it.each([
    ['example.com', 'https://example.com'],
    ['  www.example.com/a?b=1 ', 'https://www.example.com/a?b=1'],
    ['//cdn.example.com/x', 'https://cdn.example.com/x'],
    ['ann@example.com', 'mailto:ann@example.com'],
    ['https://example.com', 'https://example.com'],
    ['HTTP://Example.com', 'HTTP://Example.com'],
    ['mailto:ann@example.com', 'mailto:ann@example.com'],
    ['tel:+441234', 'tel:+441234'],
    ['', ''],
    ['   ', ''],
  ])('%j links to %j', (typed, address) => {
    expect(linkAddress(typed)).toBe(address);
  });
});
