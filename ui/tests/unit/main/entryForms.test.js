import { describe, expect, it } from 'vitest';
import { clipboardPreview, contentBadges, sameContent } from '../../../src/main/lib/clipboardContent.js';
import {
  canSubmitLock,
  entryForm,
  passwordDots,
  unprotectedPayload,
  vaultEntryPayload,
} from '../../../src/main/lib/passwordForms.js';
import { splitTags, tagCompletion, tagCounts } from '../../../src/main/lib/tags.js';

describe('clipboard content', () => {
  it.each([
    [null, undefined, '[No content]'],
    [{}, undefined, '[No content]'],
    [{ plainText: 'x'.repeat(120) }, 50, `${'x'.repeat(50)}...`],
    [{ plainText: 'x'.repeat(100) }, 100, 'x'.repeat(100)],
    [{ plainText: '', html: '<b>x</b>' }, undefined, '[Rich text]'],
    [{ rtf: 'e1xydGY=' }, undefined, '[RTF content]'],
    [{ image: 'iVBO' }, undefined, '[Image]'],
  ])('%j previews as %s', (data, length, preview) => {
    expect(clipboardPreview(data, length)).toBe(preview);
  });

  it('compares every part; an absent part equals only an absent part', () => {
    expect(sameContent({}, {})).toBe(true);
    expect(sameContent({ plainText: 'a', html: '<i>a</i>' }, { html: '<i>a</i>', plainText: 'a' })).toBe(true);
    expect(sameContent({ plainText: '' }, {})).toBe(false);
    expect(sameContent({ plainText: 'a' }, { plainText: 'a', rtf: 'x' })).toBe(false);
  });

  it('names the parts present', () => {
    expect(contentBadges({ plainText: 'héllo', image: 'i' })).toEqual(['Plain text (5 chars)', 'Image']);
  });
});

describe('tags', () => {
  it('counts most used first, ties in the order met', () => {
    const records = [{ tags: ['b', 'a'] }, { tags: ['c', 'a'] }, { tags: [] }, {}];
    expect(tagCounts(records)).toEqual([
      ['a', 2],
      ['b', 1],
      ['c', 1],
    ]);
  });

  it.each([
    ['wo', ['Work', 'work-mail'], [], 'rk'],
    ['work', ['Work', 'work-mail'], [], '-mail'],
    ['wo', ['Work', 'work-mail'], ['Work'], 'rk-mail'],
    ['x', ['Work'], [], ''],
    ['', ['Work'], [], ''],
  ])('completes %j from %j (taken %j) with %j', (input, candidates, taken, rest) => {
    expect(tagCompletion(input, candidates, taken)).toBe(rest);
  });

  it('splits a tags text at commas, dropping empty pieces', () => {
    expect(splitTags(' work, ,email ,, personal ')).toEqual(['work', 'email', 'personal']);
  });
});

describe('password forms', () => {
  const filled = {
    ...entryForm(null, { vault: true }),
    name: 'Mail',
    abbreviation: 'vm',
    tagsText: 'a,,b',
    autoInsertUsername: true,
  };

  it('a vault entry leaves out the empty user name, password and web site', () => {
    expect(vaultEntryPayload(filled)).toEqual({
      name: 'Mail',
      abbreviation: 'vm',
      tags: ['a', 'b'],
      auto_insert_username: true,
      auto_submit: false,
    });
    expect(vaultEntryPayload({ ...filled, password: 'x', website: 'w' })).toMatchObject({ password: 'x', website: 'w' });
  });

  it('an unprotected password always sends the password, and its update the enabled state', () => {
    expect(unprotectedPayload({ ...filled, password: '' }, false)).toEqual({
      name: 'Mail',
      abbreviation: 'vm',
      password: '',
      tags: ['a', 'b'],
      autoInsertUsername: true,
      autoSubmit: false,
    });
    expect(unprotectedPayload({ ...filled, enabled: false }, true)).toMatchObject({ disabled: true });
  });

  it('fills the form from either kind of entry', () => {
    const vault = entryForm({ name: 'n', abbreviation: 'a', tags: ['x', 'y'], auto_submit: true }, { vault: true });
    expect(vault).toMatchObject({ password: '', tagsText: 'x, y', autoSubmit: true, autoInsertUsername: false, enabled: true });
    const open = entryForm({ name: 'n', abbreviation: 'a', tags: [], autoSubmit: true, disabled: true }, { vault: false, password: 'pw' });
    expect(open).toMatchObject({ password: 'pw', autoSubmit: true, enabled: false });
  });

  it.each([
    [20, 12],
    [3, 3],
    [0, 0],
  ])('a password of %i characters shows %i dots', (length, dots) => {
    expect(passwordDots(length)).toBe('•'.repeat(dots));
  });

  it.each([
    [{ create: true, password: 'abc', confirm: 'abc' }, false],
    [{ create: true, password: 'abcd', confirm: 'abce' }, false],
    [{ create: true, password: 'abcd', confirm: 'abcd' }, true],
    [{ create: true, password: 'abcd', confirm: 'abcd', loading: true }, false],
    [{ create: false, password: 'a', confirm: '' }, true],
    [{ create: false, password: '', confirm: '' }, false],
  ])('the lock form %j may be submitted: %s', (form, allowed) => {
    expect(canSubmitLock({ loading: false, ...form })).toBe(allowed);
  });
});
