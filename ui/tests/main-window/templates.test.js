import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { channel } from '../browser/small-windows.js';
import { button, command, desktop, focusElsewhere, focusMain, openTab, shownMain } from './entryScreens.js';
import { emitEvent, startProgram, waitFor } from './mainWindow.js';

let app;
let main;
beforeAll(async () => {
  app = await startProgram();
  main = await shownMain(app);
  await openTab(main, 'Templates');
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const editor = () => main.tab.getByTestId('template-editor');
const capture = () => editor().getByRole('button', { name: /Insert clipboard|Already captured|Inserting/ });
const rows = () => main.tab.getByTestId('template-row');
const nativeTemplate = async (id) => (await command(app, main.tab, 'get_all_templates')).find((t) => t.id === id);

async function reloadList() {
  await emitEvent(app, main, 'refresh-templates', {});
}

describe('capturing a new template', () => {
  it('an empty clipboard says so and keeps Save disabled', async () => {
    await button(main, '+ New Template').click();
    await editor().getByText('Clipboard is empty. Copy some content first!').waitFor();
    await editor().getByText('No content captured yet').waitFor();
    await editor().getByPlaceholder('My Template').fill('Letter');
    await editor().getByPlaceholder('templ1').fill('ltr');
    expect(await button(main, 'Save').isDisabled()).toBe(true);
  });

  it('with the content and the clipboard both empty, a focus marks the clipboard as captured', async () => {
    await focusElsewhere(app);
    await focusMain(app);
    await waitFor(async () => (await capture().textContent()) === 'Already captured');
    expect(await capture().isDisabled()).toBe(true);
  });

  it('a copy made elsewhere enables Insert when the window takes the focus again', async () => {
    await focusElsewhere(app);
    await desktop.setClipboard(app, 'Dear Ann, thank you.');
    await focusMain(app);
    await waitFor(async () => (await capture().textContent()) === 'Insert clipboard');
    expect(await capture().isEnabled()).toBe(true);
    await capture().click();
    await waitFor(async () => (await capture().textContent()) === 'Already captured');
    await editor().getByText('Plain text (20 chars)').waitFor();
    expect(await editor().getByTestId('template-preview').textContent()).toBe('Dear Ann, thank you.');
    expect(await editor().getByText('Clipboard is empty. Copy some content first!').count()).toBe(0);
  });

  it('saves the captured content and closes the new template', async () => {
    await button(main, 'Save').click();
    await main.tab.getByText('Select a template or create a new one').waitFor();
    const [template] = await command(app, main.tab, 'get_all_templates');
    expect(template).toMatchObject({ name: 'Letter', abbreviation: 'ltr', clipboardData: { plainText: 'Dear Ann, thank you.' } });
    await rows().filter({ hasText: 'Letter' }).waitFor();
  });

  it('"open-template-creator" over an open template starts a new one and captures', async () => {
    await rows().filter({ hasText: 'Letter' }).click();
    await main.tab.getByRole('heading', { name: 'Edit Template' }).waitFor();
    await desktop.setClipboard(app, 'From the context menu');
    await emitEvent(app, main, 'open-template-creator', {});
    await main.tab.getByRole('heading', { name: 'New Template' }).waitFor();
    await waitFor(async () => (await editor().getByTestId('template-preview').count()) === 1);
    expect(await editor().getByTestId('template-preview').textContent()).toBe('From the context menu');
    await waitFor(async () => (await capture().textContent()) === 'Already captured');
  });
});

describe('the template list', () => {
  let long;
  let image;
  beforeAll(async () => {
    long = await command(app, main.tab, 'create_template', {
      template: { name: 'Long', abbreviation: 'lng', clipboardData: { plainText: 'x'.repeat(120) }, tags: ['work', 'mail'] },
    });
    image = await command(app, main.tab, 'create_template', {
      template: { name: 'Logo', abbreviation: 'lgo', clipboardData: { image: 'iVBORw0KGgo=' }, tags: ['work'] },
    });
    await reloadList();
    await rows().filter({ hasText: 'Logo' }).waitFor();
  });

  it('previews 50 characters in the row and 100 in its tooltip, and an image as [Image]', async () => {
    const preview = rows().filter({ hasText: 'Long' }).getByText(`${'x'.repeat(50)}...`, { exact: true });
    expect(await preview.getAttribute('title')).toBe(`${'x'.repeat(100)}...`);
    await rows().filter({ hasText: 'Logo' }).getByText('[Image]', { exact: true }).waitFor();
    await rows().filter({ hasText: 'Logo' }).click();
    await editor().getByRole('img', { name: 'Captured image' }).waitFor();
    expect(await editor().getByRole('img', { name: 'Captured image' }).getAttribute('src')).toBe(
      `data:image/png;base64,${image.clipboardData.image}`,
    );
  });

  it('the tag bar filters by tag, most used first', async () => {
    const tags = main.tab.getByRole('group', { name: 'Tags' }).getByRole('button');
    expect(await tags.allTextContents()).toEqual(['All', 'work 2', 'mail 1']);
    await tags.filter({ hasText: 'mail' }).click();
    await waitFor(async () => (await rows().count()) === 1);
    await tags.filter({ hasText: 'All' }).click();
    await waitFor(async () => (await rows().count()) === 3);
  });

  it('the tag input completes from the other templates\' tags with Tab, adds with Enter and takes a chip out', async () => {
    await rows().filter({ hasText: 'Logo' }).click();
    const field = editor().getByLabel('Add tag');
    await field.fill('ma');
    expect(await editor().getByTestId('tag-completion').textContent()).toBe('il (tab)');
    await field.press('Tab');
    expect(await field.inputValue()).toBe('mail');
    await field.press('Enter');
    expect(await field.inputValue()).toBe('');
    await editor().getByRole('button', { name: 'Remove tag work' }).click();
    await button(main, 'Save').click();
    await waitFor(async () => (await nativeTemplate(image.id)).tags.join() === 'mail');
  });

  it('deleting from the list asks first and does not open the template', async () => {
    await openTab(main, 'Snippets');
    await openTab(main, 'Templates');
    const slot = main.tab.locator('.listbox-slot').filter({ hasText: 'Long' });
    await slot.hover();
    await slot.getByTitle('Delete template').click();
    const dialog = main.tab.getByRole('dialog', { name: 'Delete Template?' });
    await dialog.getByText('Are you sure you want to delete this template? This action cannot be undone.').waitFor();
    expect(await editor().count()).toBe(0);
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await waitFor(async () => (await rows().filter({ hasText: 'Long' }).count()) === 0);
    expect(await editor().count()).toBe(0);
    await main.tab.getByText('Select a template or create a new one').waitFor();
    expect(await nativeTemplate(long.id)).toBeUndefined();
  });

  it('a disabled template is dimmed and its editor enables it again', async () => {
    await command(app, main.tab, 'update_template', { id: image.id, template: { disabled: true } });
    await reloadList();
    const row = rows().filter({ hasText: 'Logo' });
    await waitFor(async () => (await row.getAttribute('class')).includes('disabled'));
    await row.click();
    const enabled = editor().getByRole('switch', { name: 'Enabled' });
    expect(await enabled.getAttribute('aria-checked')).toBe('false');
    await enabled.click();
    await button(main, 'Save').click();
    await waitFor(async () => (await nativeTemplate(image.id)).disabled === false);
    expect((await nativeTemplate(image.id)).clipboardData).toEqual({ image: 'iVBORw0KGgo=' });
    await waitFor(async () => !(await row.getAttribute('class')).includes('disabled'));
    expect(main.errors).toEqual([]);
  });
});

describe('a picture on the clipboard', () => {
  it('a clipboard that holds only an image says that images are not taken, not that it is empty', async () => {
    await focusElsewhere(app);
    await channel(app, '/test/desktop/clipboard', { image: '1' });
    await focusMain(app);
    await button(main, '+ New Template').click();
    await editor()
      .getByRole('alert')
      .getByText('The clipboard holds only an image, and templates do not take images. Copy some text first!')
      .waitFor();
    expect(await editor().getByText('Clipboard is empty.').count()).toBe(0);
    expect(await button(main, 'Save').isDisabled()).toBe(true);
  });
});
