import { describe, expect, it } from 'vitest';
import { imagesLeftOut } from '../../../src/main/screens/rich/richEditorCore.js';

// A clipboard or drop as the browser hands it over: texts by type and items.
const transfer = ({ html = '', text = '', files = [] } = {}) => ({
  getData: (type) => ({ 'text/html': html, 'text/plain': text })[type] ?? '',
  items: files.map((type) => ({ kind: 'file', type })),
});

describe('what a paste into the rich field loses', () => {
  it.each([
    ['a picture alone', transfer({ files: ['image/png'] }), 'image'],
    ['HTML with a picture', transfer({ html: '<p>Hi <img src="x.png"></p>', text: 'Hi' }), 'images'],
    ['HTML without one', transfer({ html: '<p>Hi <b>you</b></p>', text: 'Hi you' }), null],
    ['text beside a picture file', transfer({ text: 'caption', files: ['image/jpeg'] }), null],
    ['a file that is no picture', transfer({ files: ['application/pdf'] }), null],
    ['nothing', transfer(), null],
    ['no data at all', null, null],
  ])('%s: %j', (_, data, lost) => {
    expect(imagesLeftOut(data)).toBe(lost);
  });
});
