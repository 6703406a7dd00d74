// The progress store inside the real program: the data document and the My
// Words list go through the real command bridge into the per-user data
// directory, and the program opens on the deck list.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, readdirSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { startDesktop } from './harness.mjs';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  try {
    await app?.quit();
  } finally {
    await desktop?.close();
  }
});

const inPage = (source, ...args) => app.inPage(source, ...args);

function corruptCopies(base) {
  return readdirSync(desktop.dataDir).filter((name) => new RegExp(`^${base}\\.corrupt-\\d+\\.json$`).test(name));
}

describe('the store on the real file commands', () => {
  test('the program opens on the deck list with every shipped deck, My Words first', async () => {
    await app.driver.wait(async () => (await app.script("return document.querySelectorAll('#deck-list .deck-card').length;")) === 7, 15000);
    const ids = await app.script("return [...document.querySelectorAll('.deck-card')].map((card) => card.dataset.deckId);");
    assert.deepEqual(ids, ['user_custom', 'smalltalk', 'eu_pt_check', 'a1', 'test', 'compras', 'love']);
    assert.equal(await app.script("return document.getElementById('decks-title').textContent;"), 'Karteikarten Sammlungen');
    await app.screenshot('store-deck-list');
  });

  test('a progress record lands on disk as compact UTF-8 JSON', async () => {
    await inPage("await saveWordProgress('Olá', 1, 1800000060, 'flash'); await saveWordProgress('Não', 2, 1800000600, 'write');");
    assert.deepEqual(
      readFileSync(desktop.dataFile('app_data.json')),
      Buffer.from('{"word_progress":{"Olá":{"lvl":1,"next":1800000060}},"word_progress_write":{"Não":{"lvl":2,"next":1800000600}}}', 'utf8'),
    );
  });

  test('200 overlapping saves through the bridge all land, and a quit then start keeps the new session only', async () => {
    const result = await inPage(`
      const saves = [];
      for (let i = 0; i < 200; i += 1) saves.push(saveWordProgress('frase ' + i, i % 6, 1000 + i, 'flash'));
      await Promise.all(saves);
      const fresh = { cardIds: ['c'], history: [], ignore: [] };
      await saveSession('a1', 10, { cardIds: ['old'], history: [], ignore: [] }, 'flash');
      clearSession('a1', 10, 'flash');
      const resumed = await loadSession('a1', 10, 'flash');
      saveSession('a1', 20, fresh, 'flash');
      clearSession('a1', 20, 'flash');
      await saveSession('a1', 20, fresh, 'flash');
      return { resumed, count: Object.keys(await loadAllWordProgress()).length };
    `);
    assert.deepEqual(result, { resumed: null, count: 201 });
    const doc = JSON.parse(desktop.readDataFile('app_data.json'));
    assert.equal(doc['vc_session:a1:10:flash'], undefined);
    assert.deepEqual(doc['vc_session:a1:20:flash'], { cardIds: ['c'], history: [], ignore: [] });
  });

  test('an unreadable data document is kept aside in the data directory before it is replaced', async () => {
    const broken = '{"word_progress":{"Olá":{"lvl":4,"next":17';
    desktop.writeDataFile('app_data.json', broken);
    assert.deepEqual(await inPage('return await loadAllWordProgress();'), {});
    assert.deepEqual(corruptCopies('app_data'), []);
    await inPage("await saveWordProgress('Bom dia', 1, 60, 'flash');");
    const copies = corruptCopies('app_data');
    assert.equal(copies.length, 1);
    assert.equal(desktop.readDataFile(copies[0]), broken, 'kept as it was, not JSON-encoded');
    assert.equal(desktop.readDataFile('app_data.json'), '{"word_progress":{"Bom dia":{"lvl":1,"next":60}}}');
  });

  // Files the page cannot be handed as text: the host keeps them aside
  // itself, byte for byte, before it replaces them.
  const hostKeptCases = [
    {
      name: 'bytes that are not UTF-8',
      make: (file) => writeFileSync(file, Buffer.from('{"word_progress":{"Ol\xe1":{"lvl":4,"next":1}}}', 'latin1')),
    },
    {
      name: 'more than 64 MiB',
      make: (file) => {
        writeFileSync(file, '');
        truncateSync(file, 64 * 1024 * 1024 + 1);
      },
    },
  ];
  for (const { name, make } of hostKeptCases) {
    test(`a data document of ${name} is kept aside by the host before the first change`, async () => {
      const file = desktop.dataFile('app_data.json');
      const keptCopies = () => readdirSync(desktop.dataDir).filter((entry) => /^app_data\.unreadable-\d+(-\d+)?\.json$/.test(entry));
      const before = keptCopies();
      make(file);
      const original = readFileSync(file);
      assert.deepEqual(await inPage('return await loadAllWordProgress();'), {});
      await inPage("await saveWordProgress('Bom dia', 1, 60, 'flash');");
      const kept = keptCopies().filter((entry) => !before.includes(entry));
      assert.equal(kept.length, 1);
      assert.ok(readFileSync(desktop.dataFile(kept[0])).equals(original), 'kept byte for byte');
      assert.equal(desktop.readDataFile('app_data.json'), '{"word_progress":{"Bom dia":{"lvl":1,"next":60}}}');
    });
  }

  test('a data document nobody may write is left as it was and the change fails with the host error', async () => {
    desktop.writeDataFile('app_data.json', '{"word_progress":{"Olá":{"lvl":4,"next":1}}}');
    const file = desktop.dataFile('app_data.json');
    chmodSync(file, 0o000);
    try {
      const error = await inPage("return await saveWordProgress('Bom dia', 1, 60, 'flash').then(() => 'saved', (e) => e);");
      assert.equal(error, 'write: Permission denied');
      assert.equal(statSync(file).mode & 0o777, 0);
    } finally {
      chmodSync(file, 0o644);
    }
    assert.equal(desktop.readDataFile('app_data.json'), '{"word_progress":{"Olá":{"lvl":4,"next":1}}}');
  });

  test('the first change of the day keeps a backup of the data document', async () => {
    const now = new Date();
    const day = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
    await inPage("await saveWordProgress('Até logo', 1, 60, 'flash');");
    const backup = desktop.readDataFile(`app_data.backup-${day}.json`);
    assert.notEqual(backup, null, readdirSync(desktop.dataDir).join(' '));
    assert.equal(typeof JSON.parse(backup), 'object');
  });

  test('an unreadable My Words file is kept aside too; the reset keeps the list and the theme', async () => {
    desktop.writeDataFile('user_custom.json', 'Olá, Bom dia');
    await inPage(`
      localStorage.setItem(STORAGE_KEYS.STREAK, '{"count":3}');
      await saveCustomList(await loadCustomList());
      await saveCustomList(['Olá']);
      await resetAllProgress();
    `);
    const copies = corruptCopies('user_custom');
    assert.equal(copies.length, 1);
    assert.equal(desktop.readDataFile(copies[0]), 'Olá, Bom dia');
    assert.equal(desktop.readDataFile('user_custom.json'), '["Olá"]');
    assert.equal(desktop.readDataFile('app_data.json'), '{}');
    const prefs = await app.script('return [localStorage.getItem(STORAGE_KEYS.STREAK), localStorage.getItem(STORAGE_KEYS.THEME)];');
    assert.deepEqual(prefs, [null, 'dark']);
    assert.ok(existsSync(desktop.dataFile('user_custom.json')));
  });

  test("two programs on one data directory: neither undoes what the other stored", async () => {
    const beside = await startDesktop({ sharingHomeWith: desktop });
    let second;
    try {
      second = await (await beside.launch('vocanta')).loaded();
      const inSecond = (source) => second.inPage(source);
      // Each change starts from the document its own program last wrote,
      // which the other program has changed meanwhile.
      await inPage("await saveWordProgress('um', 1, 60, 'flash');");
      await inSecond("await saveWordProgress('dois', 2, 120, 'flash');");
      await inPage("await Promise.all([saveWordProgress('três', 3, 180, 'write'), saveSession('a1', 10, { cardIds: ['três'], history: [], ignore: [] }, 'write')]);");
      await inSecond("await saveDeckOrder({ user_custom: 0, a1: 1 });");
      await inPage("await saveWordProgress('um', 4, 240, 'flash');");
      const doc = JSON.parse(desktop.readDataFile('app_data.json'));
      assert.deepEqual(doc.word_progress.um, { lvl: 4, next: 240 });
      assert.deepEqual(doc.word_progress.dois, { lvl: 2, next: 120 });
      assert.deepEqual(doc.word_progress_write['três'], { lvl: 3, next: 180 });
      assert.deepEqual(doc['vc_session:a1:10:write'], { cardIds: ['três'], history: [], ignore: [] });
      assert.deepEqual(doc.vc_deck_order, { user_custom: 0, a1: 1 });
      assert.deepEqual(await inSecond("return await loadAllWordProgress('flash');"), await inPage("return await loadAllWordProgress('flash');"));
    } finally {
      try {
        await second?.quit();
      } finally {
        await beside.close();
      }
    }
  });

  test('progress and the deck order survive a restart and show in the deck list', async () => {
    await inPage(`
      await saveWordProgress('ser', 5, 1, 'flash');
      await saveDeckOrder({ user_custom: 0, love: 1, test: 2 });
    `);
    app = await (await app.restart('vocanta')).loaded();
    await app.driver.wait(async () => (await app.script("return document.querySelectorAll('#deck-list .deck-card').length;")) === 7, 15000);
    const cards = await app.script(
      "return [...document.querySelectorAll('.deck-card')].map((card) => [card.dataset.deckId, card.querySelector('.progress-label').textContent]);",
    );
    // Stored places and sort values share one scale: love (place 1) follows
    // smalltalk and eu_pt_check (sort 1), which come earlier in the catalog.
    assert.deepEqual(cards, [
      ['user_custom', '0%'],
      ['smalltalk', '0%'],
      ['eu_pt_check', '0%'],
      ['love', '0%'],
      ['test', '50%'],
      ['a1', '0%'],
      ['compras', '0%'],
    ]);
  });
});
