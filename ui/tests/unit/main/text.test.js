import { describe, expect, it } from 'vitest';
import { contentPreview, htmlToPlainText } from '../../../src/main/lib/text.js';

describe('htmlToPlainText', () => {
  it.each([
    ['empty', '', ''],
    ['absent', undefined, ''],
    ['no tag, entities kept', 'a &amp; b < c', 'a &amp; b < c'],
    ['self-closing line break', 'a<br/>b', 'a\nb'],
    ['line break in capitals', 'a<BR>b', 'a\nb'],
    ['closing blocks', '<p>one</p><div>two</div><li>three</li><h6>four</h6>', 'one\ntwo\nthree\nfour'],
    ['other tags removed', '<b>bold</b> <span class="x">text</span>', 'bold text'],
    ['entities in order', '<p>&nbsp;x&amp;lt;y &quot;q&quot; &#39;s&#39; &gt;</p>', 'x<y "q" \'s\' >'],
    ['five empty paragraphs', '<p></p><p></p><p></p><p></p><p></p>', ''],
    ['runs of breaks become two', '<p>a</p><p></p><p></p><p>b</p>', 'a\n\nb'],
    ['markup stays text', '<p>&lt;img src=x onerror=alert(1)&gt;</p>', '<img src=x onerror=alert(1)>'],
  ])('%s', (_, input, expected) => {
    expect(htmlToPlainText(input)).toBe(expected);
  });
});

describe('contentPreview', () => {
  const hundred = 'x'.repeat(100);
  it.each([
    ['exactly the limit', hundred, undefined, hundred],
    ['one over the limit', `${hundred}y`, undefined, `${hundred}...`],
    ['white space folded', '<p>a</p>\n\n<p>b\t c</p>', undefined, 'a b c'],
    ['own limit', 'abcdef', 3, 'abc...'],
    ['characters, not code units', '😀😀😀', 2, '😀😀...'],
  ])('%s', (_, input, limit, expected) => {
    expect(contentPreview(input, limit)).toBe(expected);
  });
});
