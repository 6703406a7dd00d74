// Progress that moves with the learner, in the browser runtime: the export
// is a download, the import a file input; the dialog's Merge and Replace,
// and a file that is no export, which changes nothing.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { dataFileKey, readStorage, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');
const LIST_KEY = dataFileKey('user_custom.json');
const { LANG, THEME, STREAK, SETTINGS } = STORAGE_KEYS;

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

const FAR = 4102444800;
const SESSION = 'vc_session:smalltalk:10:flash';
// A learner some way into the decks.
const STUDIED = {
  [LANG]: 'en',
  [THEME]: 'light',
  [STREAK]: '{"count":12,"lastDate":"2026-12-16"}',
  [SETTINGS]: '{"muted":true,"windowSize":null}',
  [DOC_KEY]: JSON.stringify({
    word_progress: { 'Bom dia': { lvl: 5, next: FAR }, Olá: { lvl: 6, next: FAR }, 'Tudo bem?': { lvl: 2, next: FAR } },
    word_progress_write: { 'Bom dia': { lvl: 1, next: FAR } },
    [SESSION]: { cardIds: ['Olá', 'Bom dia'], history: ['Olá'], ignore: [] },
    vc_deck_order: { smalltalk: 0, user_custom: 1 },
  }),
  [LIST_KEY]: JSON.stringify(['Bom dia', 'Tem troco?']),
};

async function exportFile(page) {
  const downloaded = page.waitForEvent('download');
  await page.click('#export-btn');
  const download = await downloaded;
  // The browser runs as a server of its own: the file comes as a stream.
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString('utf8');
  return { name: download.suggestedFilename(), text };
}

// Picks a file through the import row's file input.
async function pick(page, name, contents) {
  await page.setInputFiles('#import-file', { name, mimeType: 'application/json', buffer: Buffer.from(contents) });
}

async function deckList(page) {
  await page.evaluate(() => navigate(''));
  await page.waitForSelector('#deck-list .deck-card');
  return page.evaluate(() =>
    [...document.querySelectorAll('#deck-list .deck-card')].map((card) => `${card.dataset.deckId} ${card.querySelector('.progress-label').textContent}`),
  );
}

const dataOf = (storage) => ({ doc: JSON.parse(storage[DOC_KEY] ?? 'null'), list: JSON.parse(storage[LIST_KEY] ?? 'null') });

describe('export and import', () => {
  test('the export downloads one compact file holding the document, My Words and the preferences as stored', async () => {
    const { page, pageErrors } = await env.openPage('#settings', { storage: STUDIED });
    const { name, text } = await exportFile(page);
    assert.match(name, /^vocanta-progress-\d{4}-\d{2}-\d{2}\.json$/);
    const file = JSON.parse(text);
    assert.equal(text, JSON.stringify(file), 'compact');
    assert.deepEqual(Object.keys(file), ['format', 'version', 'exported', 'app_data', 'user_custom', 'preferences']);
    assert.equal(file.format, 'vocanta-progress');
    assert.equal(file.version, 1);
    assert.ok(Math.abs(Date.parse(file.exported) - Date.now()) < 60000, file.exported);
    assert.deepEqual(file.app_data, JSON.parse(STUDIED[DOC_KEY]));
    assert.deepEqual(file.user_custom, JSON.parse(STUDIED[LIST_KEY]));
    assert.deepEqual(file.preferences, { [THEME]: 'light', [LANG]: 'en', [SETTINGS]: STUDIED[SETTINGS], [STREAK]: STUDIED[STREAK] });
    assert.match(await page.textContent('#progress-status'), new RegExp(name.replace(/\./g, '\\.')));
    assert.deepEqual(pageErrors, []);
  });

  test('the exported file imported into an empty profile gives the same deck list, settings and badge', async () => {
    const studied = await env.openPage('#settings', { storage: STUDIED });
    const { text } = await exportFile(studied.page);
    const expected = await deckList(studied.page);

    const { page, pageErrors } = await env.openPage('#settings', { storage: { [LANG]: 'de' } });
    await pick(page, 'vocanta-progress.json', text);
    await page.waitForSelector('#import-overlay');
    // German until the file's preferences arrive.
    assert.deepEqual(
      await page.$$eval('.import-summary dd', (cells) => cells.slice(0, 3).map((cell) => cell.textContent)),
      ['3', '1', '2'],
    );
    await page.click('#import-replace');
    await page.waitForSelector('#import-overlay', { state: 'detached' });
    await page.waitForFunction(() => document.getElementById('progress-status')?.textContent === 'Progress imported.');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    assert.equal(await page.textContent('#streak-badge'), await studied.page.textContent('#streak-badge'));
    assert.equal(await page.isChecked('#mute-toggle'), false);
    assert.deepEqual(await deckList(page), expected);
    assert.deepEqual(dataOf(await readStorage(page)), dataOf(STUDIED));
    assert.deepEqual(pageErrors, []);
  });
});

describe('the dialog', () => {
  const FILE = JSON.stringify({
    format: 'vocanta-progress',
    version: 1,
    exported: '2026-12-10T09:00:00.000Z',
    app_data: {
      word_progress: { Olá: { lvl: 2, next: FAR }, 'Tudo bem?': { lvl: 4, next: 100 }, Obrigado: { lvl: 1, next: 5 } },
      [SESSION]: { cardIds: ['Obrigado'], history: [], ignore: [] },
      'vc_session:a1:20:write': { cardIds: ['Sim'], history: [], ignore: [] },
      vc_deck_order: { user_custom: 0, smalltalk: 1 },
    },
    user_custom: ['Obrigado', 'Bom dia'],
    preferences: { [LANG]: 'fr', [THEME]: 'dark' },
  });

  test('merge keeps the further progress of each phrase, both sides\u2019 sessions and words, and this profile\u2019s order and preferences', async () => {
    const { page, pageErrors } = await env.openPage('#settings', { storage: STUDIED });
    await pick(page, 'other.json', FILE);
    await page.click('#import-merge');
    await page.waitForFunction(() => document.getElementById('progress-status')?.textContent === 'Progress imported.');
    const storage = await readStorage(page);
    const before = JSON.parse(STUDIED[DOC_KEY]);
    assert.deepEqual(dataOf(storage), {
      doc: {
        word_progress: { 'Bom dia': { lvl: 5, next: FAR }, Olá: { lvl: 6, next: FAR }, 'Tudo bem?': { lvl: 4, next: 100 }, Obrigado: { lvl: 1, next: 5 } },
        word_progress_write: before.word_progress_write,
        [SESSION]: { cardIds: ['Obrigado'], history: [], ignore: [] },
        vc_deck_order: before.vc_deck_order,
        'vc_session:a1:20:write': { cardIds: ['Sim'], history: [], ignore: [] },
      },
      list: ['Bom dia', 'Tem troco?', 'Obrigado'],
    });
    assert.equal(storage[LANG], 'en');
    assert.equal(storage[THEME], 'light');
    assert.deepEqual(pageErrors, []);
  });

  test('replace takes the file\u2019s document, list and preferences; the view comes back in the file\u2019s language', async () => {
    const { page, pageErrors } = await env.openPage('#settings', { storage: STUDIED });
    await pick(page, 'other.json', FILE);
    await page.click('#import-replace');
    await page.waitForFunction(() => document.getElementById('progress-status')?.textContent === 'Progrès importés.');
    const storage = await readStorage(page);
    const file = JSON.parse(FILE);
    assert.deepEqual(dataOf(storage), { doc: file.app_data, list: file.user_custom });
    assert.equal(storage[LANG], 'fr');
    assert.equal(storage[THEME], 'dark');
    assert.equal(storage[STREAK], undefined);
    assert.equal(storage[SETTINGS], undefined);
    assert.equal(await page.textContent('#page-settings h1'), 'Paramètres');
    assert.deepEqual(pageErrors, []);
  });

  test('cancel, Escape and a click beside the dialog change nothing', async () => {
    const { page } = await env.openPage('#settings', { storage: STUDIED });
    for (const close of [() => page.click('#import-cancel'), () => page.keyboard.press('Escape'), () => page.mouse.click(5, 5)]) {
      await pick(page, 'other.json', FILE);
      await page.waitForSelector('#import-overlay');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'import-cancel');
      await close();
      await page.waitForSelector('#import-overlay', { state: 'detached' });
    }
    const storage = await readStorage(page);
    assert.deepEqual(dataOf(storage), dataOf(STUDIED));
    assert.equal(storage[LANG], 'en');
  });
});

test('a file that is no export gets its message and changes nothing', async () => {
  const { page, pageErrors } = await env.openPage('#settings', { storage: STUDIED });
  const cases = [
    ['notes.txt', Buffer.from('just some notes'), 'This file is not a progress file exported by Vocanta.'],
    ['latin1.json', Buffer.from([0x7b, 0x22, 0xe9, 0x22, 0x7d]), 'This file is not UTF-8 text, so it is not a progress file.'],
    ['newer.json', Buffer.from('{"format":"vocanta-progress","version":2}'), 'This progress file comes from a newer version of Vocanta. Update Vocanta to import it.'],
    [
      'damaged.json',
      Buffer.from('{"format":"vocanta-progress","version":1,"exported":"x","app_data":{"word_progress":[]},"user_custom":[],"preferences":{}}'),
      'This progress file is damaged and cannot be imported.',
    ],
  ];
  for (const [name, buffer, message] of cases) {
    await page.setInputFiles('#import-file', { name, mimeType: 'application/json', buffer });
    await page.waitForFunction((text) => document.getElementById('progress-status')?.textContent === text, message);
    assert.ok(await page.$eval('#progress-status', (line) => line.classList.contains('error')), name);
    assert.equal(await page.$('#import-overlay'), null, name);
  }
  assert.deepEqual(await readStorage(page), STUDIED);
  assert.deepEqual(pageErrors, []);
});

test('the browser offers no daily backups: only the program keeps them', async () => {
  const { page } = await env.openPage('#settings', { storage: { [LANG]: 'en' } });
  assert.equal(await page.$('#backup-select'), null);
  assert.ok(await page.$('#export-btn'));
});
