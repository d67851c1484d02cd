import { describe, expect, it } from 'vitest';
import * as frame from '../../../src/main/lib/frame.js';

const busy = {
  ...frame.initialView,
  isNew: { ...frame.initialView.isNew, genius: true, template: true },
  selected: { ...frame.initialView.selected, snippet: 's1', power: { id: 'p' }, password: 'pw' },
  vaultView: 'protected',
};

describe('the frame', () => {
  it.each([
    ['snippets keeps only the snippet', 'snippets', { snippet: 's1' }, {}],
    ['templates keeps only the new template', 'templates', {}, { template: true }],
    ['settings clears every kind', 'settings', {}, {}],
    ['vault clears the password too', 'vault', {}, {}],
  ])('tab %s', (_, tab, selected, isNew) => {
    const view = frame.changeTab(busy, tab);
    expect(Object.fromEntries(Object.entries(view.selected).filter(([, v]) => v))).toEqual(selected);
    expect(Object.fromEntries(Object.entries(view.isNew).filter(([, v]) => v))).toEqual(isNew);
    if (tab === 'vault') expect(view.vaultView).toBe('unprotected');
  });

  it.each([
    ['text', { tab: 'snippets', selected: { snippet: 'x' } }, {}],
    ['template', { tab: 'templates', selected: { template: 'x' } }, {}],
    ['unprotected_password', { tab: 'vault', vaultView: 'unprotected', selected: { password: 'x' } }, { reloadPasswords: true }],
    ['vault', { tab: 'vault', vaultView: 'protected' }, { refreshVault: true }],
    ['genius', { tab: 'genius' }, { fetch: 'get_genius_snippet' }],
    ['power', { tab: 'power' }, { fetch: 'get_power_snippet' }],
  ])('edit from the popup: %s', (type, view, effects) => {
    const step = frame.editFromPopup(busy, { id: 'x', type });
    expect(step.view).toMatchObject({ ...view, selected: expect.objectContaining(view.selected ?? {}) });
    const { view: _, ...rest } = step;
    expect(rest).toEqual(effects);
  });

  it('the snippet creator opens a new snippet with the captured text', () => {
    const view = frame.openSnippetCreator(busy, 'captured <b>text</b>');
    expect(view).toMatchObject({ tab: 'snippets', initialSnippetContent: 'captured <b>text</b>' });
    expect(view.isNew.snippet).toBe(true);
    expect(view.selected.snippet).toBeNull();
    expect(frame.closeEditor(view, 'snippet')).toMatchObject({ initialSnippetContent: '', isNew: { snippet: false } });
  });

  it('the template creator raises the capture counter', () => {
    expect(frame.openTemplateCreator(busy)).toMatchObject({ tab: 'templates', captureCounter: 1, isNew: { template: true } });
  });

  it.each([
    [{ powerUserEnabled: true, powerSnippetsEnabled: true }, true],
    [{ powerUserEnabled: false, powerSnippetsEnabled: true }, false],
    [{ powerUserEnabled: true, powerSnippetsEnabled: false }, false],
  ])('power tab with %j: %s', (settings, shown) => expect(frame.showsPowerTab(settings)).toBe(shown));

  it.each([
    ['vault', 'unprotected', false, 'Select a password or create a new one'],
    ['vault', 'protected', true, 'Select a protected password or create a new one'],
    ['vault', 'protected', false, 'Unlock the vault to access protected passwords'],
    ['settings', 'unprotected', false, 'Configure your preferences'],
    ['snippets', 'unprotected', false, 'Select a snippet or create a new one'],
  ])('placeholder of %s (%s, unlocked %s)', (tab, vaultView, unlocked, line) => {
    expect(frame.placeholderLine({ ...frame.initialView, tab, vaultView }, unlocked)).toBe(line);
  });
});
