import { describe, expect, it } from 'vitest';
import { rowsInView, scrollToShow } from '../../../src/main/screens/lists/ListBox.jsx';

describe('the rows a list box draws', () => {
  it.each([
    ['none without rows', { count: 0, rowHeight: 36, scrollTop: 0, height: 500 }, [0, -1]],
    ['the first ones before it is measured', { count: 10_000, rowHeight: 36, scrollTop: 0, height: 0 }, [0, 29]],
    ['all of a short list', { count: 3, rowHeight: 36, scrollTop: 0, height: 500 }, [0, 2]],
    ['those in view and six around them', { count: 10_000, rowHeight: 36, scrollTop: 3600, height: 360 }, [94, 116]],
    ['up to the last at the end', { count: 10_000, rowHeight: 36, scrollTop: 359_640, height: 360 }, [9984, 9999]],
  ])('%s', (_, view, range) => {
    expect(rowsInView(view)).toEqual(range);
  });
});

describe('the scroll that shows a row', () => {
  it.each([
    ['a row in view stays', 5, 0, 0],
    ['a row above comes to the top', 2, 360, 72],
    ['a row below comes to the bottom', 20, 0, 396],
  ])('%s', (_, index, scrollTop, expected) => {
    expect(scrollToShow({ index, rowHeight: 36, scrollTop, height: 360 })).toBe(expected);
  });
});
