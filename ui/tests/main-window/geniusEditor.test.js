import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CROSSING_MESSAGE, blocksFromSegments, templateProblems, writeTemplate } from '../../src/main/lib/geniusTemplate.js';
import { native, newButton, openEntry, pageErrors, save, saveButton } from './editors.js';
import { openRecordedPage } from '../browser/small-windows.js';
import { desktop } from './entryScreens.js';
import { openMain, startProgram, untilShown, waitFor } from './mainWindow.js';

let app;
let main;
beforeAll(async () => {
  app = await startProgram();
  main = await openMain(app);
  await untilShown(app, main);
  await main.tab.getByRole('tab', { name: 'Genius Snippets', exact: true }).click();
});
afterAll(async () => {
  await main?.tab.close();
  await app?.stop();
});

const create = (template, more = {}) =>
  native(app, main, 'create_genius_snippet', { snippet: { abbreviation: 'gx', title: null, template, tags: [], ...more } });
const stored = (id) => native(app, main, 'get_genius_snippet', { id });
const open = (id) => openEntry(app, main, 'genius', id, 'Edit Genius Snippet');
const chips = () => main.tab.getByTestId('block-chip');

describe('the writer against the native parser', () => {
  const text = (content) => ({ type: 'text', content });
  const input = (label, validation = 'text', regex = '') => ({ type: 'input', label, validation, regex });
  const choice = (...pairs) => ({ type: 'choice', choices: pairs.map(([key, value]) => ({ key, value })) });

  // What the blocks mean: texts without their blanks, empty texts and groups
  // gone, neighbouring texts joined by a blank, a pattern only where it is
  // written, options without their blanks.
  function meaning(blocks) {
    const out = [];
    for (const block of blocks) {
      if (block.type === 'text') {
        const content = block.content.trim();
        if (content === '') continue;
        if (out.at(-1)?.type === 'text') out.at(-1).content += ` ${content}`;
        else out.push({ type: 'text', content });
      } else if (block.type === 'input') {
        const regex = block.validation === 'regex' ? block.regex : '';
        out.push({ type: 'input', label: block.label, validation: block.validation, regex });
      } else if (block.choices.length) {
        out.push({ type: 'choice', choices: block.choices.map((c) => ({ key: c.key.trim(), value: c.value.trim() })) });
      }
    }
    return out;
  }
  const readBack = async (blocks) =>
    blocksFromSegments((await native(app, main, 'parse_genius_template', { template: writeTemplate(blocks) })).segments);

  it.each([
    ['a letter', [text('Dear '), input('Name'), text(',')]],
    ['a dose', [text('Take '), choice(['1', '500mg'], ['2', '1g']), text(' daily '), input('Dose', 'number')]],
    ['markup side by side', [choice(['a', 'x']), choice(['b', 'y']), input('N'), input('M', 'regex', '^[0-9]{3}$')]],
    ['awkward but allowed characters', [text(' a ) : / $ '), input('Name (first) / $'), choice(['k_1', 'a: b (c / d'], ['K2', 'http://x.org:80/p'])]],
    ['blanks around options', [choice([' 1 ', '  one  '], ['2', ''])]],
    ['a regex without a pattern', [input('Code', 'regex', '')]],
  ])('%s reads back as written', async (_, blocks) => {
    expect(templateProblems(blocks)).toEqual([]);
    expect(meaning(await readBack(blocks))).toEqual(meaning(blocks));
  });

  it.each([
    ['":" in a label', [input('a:b')]],
    ['")" in a regex', [input('R', 'regex', '^(a|b)$')]],
    ['")" in a value', [choice(['1', 'a) b'])]],
    ['a key outside letters, digits and "_"', [choice(['1', 'x'], ['a-b', 'y'])]],
    ['a value that starts another option', [choice(['1', 'a/ b: c'])]],
    ['an empty label', [input('')]],
  ])('%s would not read back, and is refused', async (_, blocks) => {
    expect(templateProblems(blocks)).not.toEqual([]);
    expect(meaning(await readBack(blocks))).not.toEqual(meaning(blocks));
  });

  it('random blocks that pass the checks read back as written', async () => {
    let seed = 7;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const word = (alphabet, max) => Array.from({ length: random(max + 1) }, () => alphabet[random(alphabet.length)]).join('');
    const makeBlock = () => {
      switch (random(3)) {
        case 0:
          return text(word('ab :/)$ \n', 6));
        case 1:
          return input(word('ab :()/$', 5), ['text', 'number', 'regex'][random(3)], word('a^$|(): ', 5));
        default:
          return choice(...Array.from({ length: random(3) }, () => [word('a1_ -', 3), word('ab :/() ', 6)]));
      }
    };
    let passed = 0;
    for (let i = 0; i < 150; i += 1) {
      const blocks = Array.from({ length: 1 + random(4) }, makeBlock);
      if (templateProblems(blocks).length) continue;
      passed += 1;
      expect(meaning(await readBack(blocks)), writeTemplate(blocks)).toEqual(meaning(blocks));
    }
    expect(passed).toBeGreaterThan(20);
  });
});

describe('the genius editor', () => {
  it('saving with a new tag keeps the template byte for byte', async () => {
    const template = 'Dear  $(input:Name:text),\n  (1:500mg /2 : 1g)  daily\t$(input:Code:regex:^[A-Z]{3}$) (x: a(b) ';
    const { id } = await create(template, { tags: ['old'] });
    await open(id);
    await waitFor(async () => (await chips().count()) > 1);
    await main.tab.getByPlaceholder('Add a tag...').fill('new');
    await main.tab.getByPlaceholder('Add a tag...').press('Enter');
    await save(main, 'update_genius_snippet');
    const after = await stored(id);
    expect(after.template).toBe(template);
    expect(after.tags).toEqual(['old', 'new']);
  });

  it('writes a new template with one blank between its blocks, and it expands with them', async () => {
    await newButton(main).click();
    await main.tab.getByRole('heading', { name: 'New Genius Snippet' }).waitFor();
    await main.tab.getByLabel('Abbreviation *').fill('days');
    await main.tab.getByLabel('Text').fill('Take');
    await main.tab.getByRole('button', { name: '+ Choice Group' }).click();
    await main.tab.getByLabel('Option value').fill('500mg');
    await main.tab.getByRole('button', { name: '+ Add Option' }).click();
    await main.tab.getByLabel('Option key').nth(1).fill('2');
    await main.tab.getByLabel('Option value').nth(1).fill('1g');
    await main.tab.getByRole('button', { name: '+ Text' }).click();
    await main.tab.getByLabel('Text').fill('daily for ');
    await main.tab.getByRole('button', { name: '+ Input Value' }).click();
    await main.tab.getByLabel('Label').fill('Days');
    await main.tab.getByLabel('Validation').selectOption('number');
    await main.tab.getByRole('button', { name: '+ Text' }).click();
    await main.tab.getByLabel('Text').fill(' days');
    const from = main.sent.length;
    await saveButton(main).click();
    await main.tab.getByText('Select a genius snippet or create a new one').waitFor();
    const call = main.sent.slice(from).find((m) => m.cmd === 'create_genius_snippet');
    expect(call.args.snippet.template).toBe('Take (1: 500mg/ 2: 1g) daily for $(input:Days:number) days');

    // Picked over an editor, filled in the builder: the words keep their blanks.
    const created = (await native(app, main, 'get_all_genius_snippets')).find((g) => g.abbreviation === 'days');
    const builder = await openRecordedPage(app, 'genius-builder.html', 'genius-builder', { width: 500, height: 400 });
    await desktop.openEditor(app);
    await native(app, main, 'trigger_expansion', { snippetId: created.id });
    await builder.tab.waitForSelector('.builder-panel');
    await builder.tab.keyboard.press('2');
    await builder.tab.waitForSelector('input[name="genius-input-1"]:focus');
    await builder.tab.keyboard.type('7');
    await builder.tab.keyboard.press('Enter');
    await waitFor(async () => (await desktop.text(app)) === 'Take 1g daily for 7 days');
    await builder.tab.close();
  });

  it('a changed block keeps the gaps an older template was written with', async () => {
    const { id } = await create('Take(1: 500mg/ 2: 1g)daily for$(input:Days:number)days');
    await open(id);
    await waitFor(async () => (await chips().count()) === 5);
    expect(await chips().nth(2).textContent()).toBe('daily for');
    await chips().nth(3).click();
    await main.tab.getByLabel('Label').fill('Count');
    await save(main, 'update_genius_snippet');
    expect((await stored(id)).template).toBe('Take(1: 500mg/ 2: 1g)daily for$(input:Count:number)days');
  });

  it('refuses to save what the markup cannot carry, and says why', async () => {
    const { id } = await create('Hi $(input:Name:text)');
    await open(id);
    await chips().nth(1).click();
    await main.tab.getByLabel('Label').fill('a:b');
    const problems = main.tab.getByRole('alert', { name: 'Template problems' });
    await problems.getByText('The label "a:b" cannot hold ":".').waitFor();
    expect(await saveButton(main).isDisabled()).toBe(true);
    await main.tab.getByLabel('Label').fill('Name');
    await main.tab.getByLabel('Validation').selectOption('regex');
    await main.tab.getByLabel('Regex Pattern').fill('^(a|b)$');
    await problems.getByText('cannot hold ")"').waitFor();
    expect(await saveButton(main).isDisabled()).toBe(true);
    await main.tab.getByRole('button', { name: '+ Choice Group' }).click();
    await main.tab.getByLabel('Option key').fill('a-b');
    await main.tab.getByLabel('Option value').fill('x)');
    await problems.getByText('The key "a-b" may hold only letters A-Z, digits and "_".').waitFor();
    await problems.getByText('The value "x)" cannot hold ")".').waitFor();
    await main.tab.getByLabel('Option key').fill('k');
    await main.tab.getByLabel('Option value').fill('x');
    await chips().nth(1).click();
    await main.tab.getByLabel('Regex Pattern').fill('^[ab]$');
    await waitFor(async () => (await problems.count()) === 0);
    await save(main, 'update_genius_snippet');
    expect((await stored(id)).template).toBe('Hi $(input:Name:regex:^[ab]$) (k: x)');
  });

  it('refuses a text block whose markup runs into the next block, and keeps markup typed whole in one', async () => {
    const { id } = await create('Ratio $(input:X:text)');
    await open(id);
    await chips().nth(0).click();
    await main.tab.getByLabel('Text').fill('Ratio (a:b ');
    const from = main.sent.length;
    await saveButton(main).click();
    await main.tab.getByRole('alert').getByText(CROSSING_MESSAGE).waitFor();
    expect(main.commands(from)).not.toContain('update_genius_snippet');
    expect((await stored(id)).template).toBe('Ratio $(input:X:text)');
    await main.tab.getByLabel('Text').fill('Take (1: a/ 2: b) ');
    await save(main, 'update_genius_snippet');
    expect((await stored(id)).template).toBe('Take (1: a/ 2: b) $(input:X:text)');
    expect(await main.tab.getByRole('alert').count()).toBe(0);
  });

  it('"+ Add Option" takes the smallest unused number as key', async () => {
    const { id } = await create('(1: a/ 2: b/ 3: c)');
    await open(id);
    const keys = () => main.tab.getByLabel('Option key').evaluateAll((fields) => fields.map((f) => f.value));
    await waitFor(async () => (await keys()).length === 3);
    await main.tab.getByRole('button', { name: 'Remove option' }).nth(1).click();
    await main.tab.getByRole('button', { name: '+ Add Option' }).click();
    expect(await keys()).toEqual(['1', '3', '2']);
    await main.tab.getByRole('button', { name: '+ Add Option' }).click();
    expect(await keys()).toEqual(['1', '3', '2', '4']);
    // Cancel leaves the editor without saving, and without asking.
    await main.tab.getByRole('button', { name: 'Cancel' }).click();
    await main.tab.getByText('Select a genius snippet or create a new one').waitFor();
  });

  it('removing a block and a tag saves without them, and leaves no block selected', async () => {
    const { id } = await create('Hi $(input:Name:text)!', { tags: ['old', 'kept'] });
    await open(id);
    await waitFor(async () => (await chips().count()) === 3);
    await chips().nth(1).click();
    await main.tab.getByTitle('Remove Block').click();
    await main.tab.getByText('Select a block from the preview to edit').waitFor();
    await main.tab.getByRole('button', { name: 'Remove tag old' }).click();
    await save(main, 'update_genius_snippet');
    expect(await stored(id)).toMatchObject({ template: 'Hi!', tags: ['kept'] });
  });

  it('moves blocks, trims the abbreviation and clears the title', async () => {
    const { id } = await create('A(1: b)', { title: 'Old title' });
    await open(id);
    await chips().nth(0).click();
    expect(await main.tab.getByTitle('Move Left').isDisabled()).toBe(true);
    await main.tab.getByTitle('Move Right').click();
    expect(await main.tab.getByTitle('Move Right').isDisabled()).toBe(true);
    // The button that moved the block to the end is disabled: the focus goes to the other one.
    expect(await main.tab.evaluate(() => document.activeElement.getAttribute('aria-label'))).toBe('Move Left');
    await main.tab.getByLabel('Abbreviation *').fill('  gasp  ');
    await main.tab.getByLabel('Title (optional)').fill('');
    await save(main, 'update_genius_snippet');
    const after = await stored(id);
    expect(after).toMatchObject({ abbreviation: 'gasp', template: '(1: b) A' });
    expect(after.title).toBeUndefined();
    expect(await main.tab.getByLabel('Abbreviation *').inputValue()).toBe('gasp');
  });

  it('a new genius snippet is created from its blocks and the editor closes', async () => {
    await newButton(main).click();
    await main.tab.getByRole('heading', { name: 'New Genius Snippet' }).waitFor();
    expect(await saveButton(main).isDisabled()).toBe(true);
    await main.tab.getByLabel('Abbreviation *').fill(' dose ');
    await main.tab.getByLabel('Text').fill('Take ');
    await main.tab.getByRole('button', { name: '+ Choice Group' }).click();
    await main.tab.getByRole('button', { name: '+ Text' }).click();
    await main.tab.getByLabel('Text').fill(' daily');
    const from = main.sent.length;
    await saveButton(main).click();
    await main.tab.getByText('Select a genius snippet or create a new one').waitFor();
    const call = main.sent.slice(from).find((m) => m.cmd === 'create_genius_snippet');
    expect(call.args.snippet).toEqual({ abbreviation: 'dose', title: null, template: 'Take (1: Option 1) daily', tags: [] });
  });

  it('Delete asks first and removes the snippet only when accepted', async () => {
    const { id } = await create('Bye');
    await open(id);
    const questions = [];
    const answer = (accept) => main.tab.once('dialog', (dialog) => {
      questions.push(dialog.message());
      return accept ? dialog.accept() : dialog.dismiss();
    });
    answer(false);
    await main.tab.getByRole('button', { name: 'Delete' }).click();
    await waitFor(() => questions.length === 1);
    expect((await stored(id)).template).toBe('Bye');
    answer(true);
    await main.tab.getByRole('button', { name: 'Delete' }).click();
    await main.tab.getByText('Select a genius snippet or create a new one').waitFor();
    expect(questions).toEqual(['Are you sure you want to delete this genius snippet?', 'Are you sure you want to delete this genius snippet?']);
    expect(await stored(id)).toBeNull();
  });

  it('logged no error', () => {
    expect(pageErrors(main)).toEqual([]);
  });
});

describe('failures', () => {
  it('a failed save is shown in the editor, which keeps its state', async () => {
    const failing = await openMain(app, { answer: { update_genius_snippet: () => ({ ok: false, v: 'Save error: disk full' }) } });
    await untilShown(app, failing);
    await failing.tab.getByRole('tab', { name: 'Genius Snippets', exact: true }).click();
    const { id } = await create('Hello');
    await openEntry(app, failing, 'genius', id, 'Edit Genius Snippet');
    await failing.tab.getByLabel('Title (optional)').fill('Kept');
    await failing.tab.getByRole('button', { name: 'Save', exact: true }).click();
    await failing.tab.getByRole('alert').getByText('Failed to save genius snippet: Save error: disk full').waitFor();
    expect(await failing.tab.getByLabel('Title (optional)').inputValue()).toBe('Kept');
    await failing.tab.close();
  });
});
