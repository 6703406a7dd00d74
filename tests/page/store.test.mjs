// The progress and session store in the browser runtime: the data document
// and the My Words list each under its data-file key in local storage.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { dataFileKey, readStorage, startPageEnv, STORAGE_KEYS, WITHOUT_VIEWS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');
const LIST_KEY = dataFileKey('user_custom.json');

let env;
let page;

before(async () => {
  env = await startPageEnv();
  ({ page } = await env.openPage(''));
});
after(() => env.close());

// Replaces the whole local storage: `doc` and `list` are stored as given
// (strings as raw text, anything else as JSON), `prefs` key by key.
async function setStore({ doc, list, prefs = {} } = {}) {
  await page.evaluate(
    ({ doc, list, prefs, DOC_KEY, LIST_KEY }) => {
      localStorage.clear();
      const put = (key, value) => {
        if (value !== undefined) localStorage.setItem(key, typeof value === 'string' ? value : JSON.stringify(value));
      };
      put(DOC_KEY, doc);
      put(LIST_KEY, list);
      for (const [key, value] of Object.entries(prefs)) localStorage.setItem(key, value);
    },
    { doc, list, prefs, DOC_KEY, LIST_KEY },
  );
}

async function storedDoc() {
  const text = (await readStorage(page))[DOC_KEY];
  return text === undefined ? undefined : JSON.parse(text);
}

// Makes local storage refuse to store any value containing `marker`, the way
// an exhausted quota refuses a write.
function refuseWritesContaining(marker) {
  return page.evaluate((marker) => {
    const original = Storage.prototype.setItem;
    window.__restoreSetItem = () => {
      Storage.prototype.setItem = original;
    };
    Storage.prototype.setItem = function setItem(key, value) {
      if (String(key).includes(marker) || String(value).includes(marker)) {
        throw new Error(`refused ${marker}`);
      }
      return original.call(this, key, value);
    };
  }, marker);
}

function restoreWrites() {
  return page.evaluate(() => window.__restoreSetItem?.());
}

describe('store operations', () => {
  test('first start: every read gives its empty default and creates no file', async () => {
    await setStore();
    const reads = await page.evaluate(async () => ({
      flash: await loadAllWordProgress(),
      write: await loadAllWordProgress('write'),
      session: await loadSession('a1', 10, 'flash'),
      order: await loadDeckOrder(),
      list: await loadCustomList(),
    }));
    assert.deepEqual(reads, { flash: {}, write: {}, session: null, order: {}, list: [] });
    const keys = Object.keys(await readStorage(page));
    assert.deepEqual(keys.filter((key) => key.startsWith(STORAGE_KEYS.DATA_FILE_PREFIX)), []);
  });

  test('saving "Olá" on an empty document writes only word_progress, compact and unescaped', async () => {
    await setStore();
    await page.evaluate(() => saveWordProgress('Olá', 1, 1700000060, 'flash'));
    const text = (await readStorage(page))[DOC_KEY];
    assert.equal(text, '{"word_progress":{"Olá":{"lvl":1,"next":1700000060}}}');
  });

  const modeCases = [
    { mode: 'write', map: 'word_progress_write' },
    { mode: 'flash', map: 'word_progress' },
    { mode: undefined, map: 'word_progress' },
    { mode: 'Write', map: 'word_progress' },
    { mode: '', map: 'word_progress' },
  ];
  for (const { mode, map } of modeCases) {
    test(`mode ${JSON.stringify(mode)} reads and writes ${map}`, async () => {
      await setStore({ doc: { keep: [1, 2] } });
      const loaded = await page.evaluate(async (mode) => {
        await saveWordProgress('Bom dia', 2, 500, mode);
        return loadAllWordProgress(mode);
      }, mode);
      assert.deepEqual(loaded, { 'Bom dia': { lvl: 2, next: 500 } });
      assert.deepEqual(await storedDoc(), { keep: [1, 2], [map]: { 'Bom dia': { lvl: 2, next: 500 } } });
    });
  }

  test('session keys: mode defaults to flash, limit in decimal', async () => {
    const keys = await page.evaluate(() => [
      getSessionKey('a1', 200),
      getSessionKey('smalltalk', 10, 'write'),
      getSessionKey('user_custom', 30, 'flash'),
    ]);
    assert.deepEqual(keys, ['vc_session:a1:200:flash', 'vc_session:smalltalk:10:write', 'vc_session:user_custom:30:flash']);
  });

  test('sessions of one deck coexist by limit and mode and come back as stored', async () => {
    await setStore();
    const record = { cardIds: ['Olá', 'Bom dia'], history: ['Olá'], ignore: [] };
    const loaded = await page.evaluate(async (record) => {
      await saveSession('a1', 10, record, 'flash');
      await saveSession('a1', 20, { ...record, history: [] }, 'flash');
      await saveSession('a1', 10, { ...record, ignore: ['Bom dia'] }, 'write');
      return [await loadSession('a1', 10, 'flash'), await loadSession('a1', 10), await loadSession('a1', 30, 'flash')];
    }, record);
    assert.deepEqual(loaded, [record, record, null]);
    assert.deepEqual(Object.keys(await storedDoc()), [
      'vc_session:a1:10:flash',
      'vc_session:a1:20:flash',
      'vc_session:a1:10:write',
    ]);
  });

  test('a session key without mode is never read, survives every save and clear, and the reset removes it', async () => {
    const legacy = { cardIds: ['x'], history: [], ignore: [] };
    await setStore({ doc: { 'vc_session:smalltalk:10': legacy } });
    const loaded = await page.evaluate(() => loadSession('smalltalk', 10, 'flash'));
    assert.equal(loaded, null);
    await page.evaluate(async () => {
      await saveSession('smalltalk', 10, { cardIds: ['y'], history: [], ignore: [] }, 'flash');
      await saveWordProgress('y', 1, 60, 'flash');
      await clearSession('smalltalk', 10, 'flash');
      await saveDeckOrder({ smalltalk: 0 });
    });
    assert.deepEqual((await storedDoc())['vc_session:smalltalk:10'], legacy);
    await page.evaluate(() => resetAllProgress());
    assert.equal((await storedDoc())['vc_session:smalltalk:10'], undefined);
  });

  test('clearSession rewrites the document even when nothing was removed', async () => {
    await setStore({ doc: '{ "other" : { "a" : 1 } }' });
    await page.evaluate(() => clearSession('a1', 10, 'flash'));
    assert.equal((await readStorage(page))[DOC_KEY], '{"other":{"a":1}}');
  });

  test('the deck order is replaced whole', async () => {
    await setStore({ doc: { [STORAGE_KEYS.DECK_ORDER]: { a1: 0, love: 1, gone: 2 } } });
    const order = await page.evaluate(async () => {
      await saveDeckOrder({ love: 0, a1: 1 });
      return loadDeckOrder();
    });
    assert.deepEqual(order, { love: 0, a1: 1 });
  });

  test('the My Words list is its own file, kept in order with its characters', async () => {
    await setStore({ doc: { word_progress: {} } });
    const list = await page.evaluate(async () => {
      await saveCustomList(['Não faz mal.', 'Olá', 'Bom dia']);
      return loadCustomList();
    });
    assert.deepEqual(list, ['Não faz mal.', 'Olá', 'Bom dia']);
    const stored = await readStorage(page);
    assert.equal(stored[LIST_KEY], '["Não faz mal.","Olá","Bom dia"]');
    assert.equal(stored[DOC_KEY], '{"word_progress":{}}');
  });

  test('the full reset removes progress, sessions and order, keeps the rest and removes three preferences', async () => {
    await setStore({
      doc: {
        word_progress: { Olá: { lvl: 3, next: 1 } },
        keep_me: { nested: ['Olá'] },
        word_progress_write: { Olá: { lvl: 1, next: 2 } },
        'vc_session:a1:10:flash': { cardIds: [], history: [], ignore: [] },
        'vc_session:': 1,
        vc_sessions_note: 'not a session key',
        [STORAGE_KEYS.DECK_ORDER]: { a1: 0 },
      },
      list: ['Olá'],
      prefs: {
        [STORAGE_KEYS.THEME]: 'light',
        [STORAGE_KEYS.LANG]: 'fr',
        [STORAGE_KEYS.CUSTOM_LIST]: '["old"]',
        [STORAGE_KEYS.STREAK]: '{"count":4,"lastDate":"2026-12-01"}',
        [STORAGE_KEYS.SETTINGS]: '{"muted":true}',
      },
    });
    await page.evaluate(() => resetAllProgress());
    const stored = await readStorage(page);
    assert.deepEqual(JSON.parse(stored[DOC_KEY]), { keep_me: { nested: ['Olá'] }, vc_sessions_note: 'not a session key' });
    assert.equal(stored[LIST_KEY], '["Olá"]');
    assert.equal(stored[STORAGE_KEYS.THEME], 'light');
    assert.equal(stored[STORAGE_KEYS.LANG], 'fr');
    for (const key of [STORAGE_KEYS.CUSTOM_LIST, STORAGE_KEYS.STREAK, STORAGE_KEYS.SETTINGS]) assert.equal(stored[key], undefined, key);
  });

  test('a reset whose write fails keeps the preferences and fails with the store error', async () => {
    await setStore({ doc: { word_progress: {} }, prefs: { [STORAGE_KEYS.STREAK]: '{"count":2}', [STORAGE_KEYS.SETTINGS]: '{}' } });
    await refuseWritesContaining(DOC_KEY);
    try {
      const error = await page.evaluate(() => resetAllProgress().then(() => null, (err) => err.message));
      assert.equal(error, `refused ${DOC_KEY}`);
    } finally {
      await restoreWrites();
    }
    const stored = await readStorage(page);
    assert.equal(stored[STORAGE_KEYS.STREAK], '{"count":2}');
    assert.equal(stored[STORAGE_KEYS.SETTINGS], '{}');
  });
});

describe('overlapping operations', () => {
  test('200 overlapping saveWordProgress calls for different phrases all land', async () => {
    await setStore();
    const count = await page.evaluate(async () => {
      const saves = [];
      for (let i = 0; i < 200; i += 1) saves.push(saveWordProgress(`frase ${i}`, i % 7, 1000 + i, i % 2 ? 'write' : 'flash'));
      await Promise.all(saves);
      const flash = await loadAllWordProgress('flash');
      const write = await loadAllWordProgress('write');
      return Object.keys(flash).length + Object.keys(write).length;
    });
    assert.equal(count, 200);
    const doc = await storedDoc();
    assert.deepEqual(doc.word_progress['frase 198'], { lvl: 198 % 7, next: 1198 });
    assert.deepEqual(doc.word_progress_write['frase 199'], { lvl: 199 % 7, next: 1199 });
  });

  test('quit then start: the clear is not undone and the new start does not resume the quit session', async () => {
    const old = { cardIds: ['a', 'b'], history: ['a'], ignore: [] };
    await setStore({ doc: { 'vc_session:a1:10:flash': old } });
    const fresh = { cardIds: ['c', 'd'], history: [], ignore: [] };
    const seen = await page.evaluate(async (fresh) => {
      clearSession('a1', 10, 'flash');
      const resumed = await loadSession('a1', 10, 'flash');
      await saveSession('a1', 10, fresh, 'flash');
      clearSession('a1', 10, 'flash');
      await saveSession('a1', 20, fresh, 'flash');
      return resumed;
    }, fresh);
    assert.equal(seen, null);
    assert.deepEqual(await storedDoc(), { 'vc_session:a1:20:flash': fresh });
  });

  test('repeated deck order saves end with the last one', async () => {
    await setStore();
    await page.evaluate(async () => {
      saveDeckOrder({ a: 0, b: 1 });
      saveWordProgress('x', 1, 2);
      await saveDeckOrder({ b: 0, a: 1 });
    });
    assert.deepEqual(await storedDoc(), { [STORAGE_KEYS.DECK_ORDER]: { b: 0, a: 1 }, word_progress: { x: { lvl: 1, next: 2 } } });
  });

  test('a failing operation rejects only itself and the queue goes on', async () => {
    await setStore();
    await refuseWritesContaining('BOOM');
    let results;
    try {
      results = await page.evaluate(() =>
        Promise.allSettled([
          saveWordProgress('antes', 1, 1),
          saveWordProgress('BOOM', 1, 1),
          saveCustomList(['BOOM']),
          saveWordProgress('depois', 2, 2),
          loadAllWordProgress(),
        ]).then((all) => all.map((r) => (r.status === 'fulfilled' ? r.value ?? 'ok' : `rejected: ${r.reason.message}`))),
      );
    } finally {
      await restoreWrites();
    }
    assert.deepEqual(results, [
      'ok',
      'rejected: refused BOOM',
      'rejected: refused BOOM',
      'ok',
      { antes: { lvl: 1, next: 1 }, depois: { lvl: 2, next: 2 } },
    ]);
  });
});

describe('an answer\'s two records', () => {
  // A write that fails for the progress record must not leave the session
  // record counting the answer: alone or beside other changes, both land or
  // neither does.
  test('a refused write stores neither; the changes beside it still land', async () => {
    const session = { cardIds: ['BOOM', 'Sim'], history: ['BOOM'], ignore: [] };
    await setStore({ doc: { 'vc_session:a1:10:flash': { cardIds: ['BOOM', 'Sim'], history: [], ignore: [] } } });
    const before = await storedDoc();
    await refuseWritesContaining('"BOOM":{"lvl"');
    let results;
    try {
      results = await page.evaluate((session) =>
        Promise.allSettled([
          saveWordProgress('antes', 1, 1),
          saveAnswerRecords('BOOM', { lvl: 1, next: 60 }, 'flash', 'a1', 10, session),
          saveDeckOrder({ a1: 0 }),
        ]).then((all) => all.map((r) => (r.status === 'fulfilled' ? 'ok' : `rejected: ${r.reason.message}`))), session);
    } finally {
      await restoreWrites();
    }
    assert.deepEqual(results, ['ok', 'rejected: refused "BOOM":{"lvl"', 'ok']);
    const doc = await storedDoc();
    assert.deepEqual(doc['vc_session:a1:10:flash'], before['vc_session:a1:10:flash']);
    assert.deepEqual(doc.word_progress, { antes: { lvl: 1, next: 1 } });
    assert.deepEqual(doc[STORAGE_KEYS.DECK_ORDER], { a1: 0 });
  });

  test('what the answer replaced comes back, and putting it back restores the document, absent records included', async () => {
    await setStore({ doc: { word_progress_write: { Sim: { lvl: 3, next: 9 } }, 'vc_session:a1:10:write': { cardIds: ['Sim', 'Não'], history: [], ignore: [] } } });
    const before = await storedDoc();
    const replaced = await page.evaluate(async () => {
      const first = await saveAnswerRecords('Não', { lvl: 1, next: 60 }, 'write', 'a1', 10, { cardIds: ['Sim', 'Não'], history: ['Não'], ignore: [] });
      const second = await saveAnswerRecords('Sim', { lvl: 0, next: 0 }, 'write', 'a1', 10, { cardIds: ['Não', 'Sim'], history: ['Não'], ignore: [] });
      await saveAnswerRecords('Sim', second.progress, 'write', 'a1', 10, second.session);
      await saveAnswerRecords('Não', first.progress, 'write', 'a1', 10, first.session);
      return { first, second };
    });
    assert.deepEqual(replaced.first, { session: before['vc_session:a1:10:write'] });
    assert.deepEqual(replaced.second.progress, { lvl: 3, next: 9 });
    assert.deepEqual(await storedDoc(), before);
  });
});

describe('unreadable data files', () => {
  const corruptKeys = (stored, base) =>
    Object.keys(stored).filter((key) => new RegExp(`^${STORAGE_KEYS.DATA_FILE_PREFIX}${base}\\.corrupt-\\d+\\.json$`).test(key));

  const documentCases = [
    { name: 'text that is not JSON', text: '{"word_progress":{"Olá":{"lvl":4' },
    { name: 'JSON that is not an object', text: '["Olá"]' },
    { name: 'JSON null', text: 'null' },
  ];
  for (const { name, text } of documentCases) {
    test(`a data document holding ${name} reads as empty and is kept aside before the first write`, async () => {
      await setStore({ doc: text });
      const read = await page.evaluate(() => loadAllWordProgress());
      assert.deepEqual(read, {});
      assert.deepEqual(corruptKeys(await readStorage(page), 'app_data'), [], 'a read sets nothing aside');

      await page.evaluate(async () => {
        await saveWordProgress('Bom dia', 1, 60, 'flash');
        await saveSession('a1', 10, { cardIds: [], history: [], ignore: [] }, 'flash');
      });
      const stored = await readStorage(page);
      const copies = corruptKeys(stored, 'app_data');
      assert.equal(copies.length, 1, 'exactly one copy, made before the first write only');
      assert.equal(stored[copies[0]], text, 'the copy holds the exact text, not an encoding of it');
      assert.deepEqual(JSON.parse(stored[DOC_KEY]), {
        word_progress: { 'Bom dia': { lvl: 1, next: 60 } },
        'vc_session:a1:10:flash': { cardIds: [], history: [], ignore: [] },
      });
    });
  }

  const mapCases = [
    { name: 'an array', doc: '{"word_progress":["Olá"],"keep":1}', mode: 'flash' },
    { name: 'a string', doc: '{"word_progress_write":"Olá","keep":1}', mode: 'write' },
    { name: 'a number', doc: '{"word_progress":5,"word_progress_write":{"Sim":{"lvl":2,"next":9}},"keep":1}', mode: 'flash' },
  ];
  for (const { name, doc, mode } of mapCases) {
    test(`a progress map that is ${name} is kept aside with the document and replaced`, async () => {
      await setStore({ doc });
      assert.deepEqual(await page.evaluate((mode) => loadAllWordProgress(mode), mode), {});
      await page.evaluate((mode) => saveWordProgress('Bom dia', 1, 60, mode), mode);
      assert.deepEqual(await page.evaluate((mode) => loadAllWordProgress(mode), mode), { 'Bom dia': { lvl: 1, next: 60 } });
      const stored = await readStorage(page);
      const copies = corruptKeys(stored, 'app_data');
      assert.equal(copies.length, 1);
      assert.equal(stored[copies[0]], doc);
      const saved = JSON.parse(stored[DOC_KEY]);
      assert.equal(saved.keep, 1, 'the rest of the document stays');
      const original = JSON.parse(doc);
      for (const key of ['word_progress', 'word_progress_write']) {
        if (original[key] !== null && typeof original[key] === 'object' && !Array.isArray(original[key])) {
          assert.deepEqual(saved[key], original[key], `${key} was sound and stays`);
        }
      }
    });
  }

  test('a missing, empty or valid empty document is not kept aside', async () => {
    for (const doc of [undefined, '', '{}']) {
      await setStore({ doc });
      await page.evaluate(() => saveWordProgress('Olá', 1, 60));
      assert.deepEqual(corruptKeys(await readStorage(page), 'app_data'), [], JSON.stringify(doc));
    }
  });

  test('an unreadable My Words file reads as empty and is kept aside before it is replaced', async () => {
    await setStore({ list: '{"Olá": true}' });
    assert.deepEqual(await page.evaluate(() => loadCustomList()), []);
    await page.evaluate(() => saveCustomList(['Olá']));
    const stored = await readStorage(page);
    const copies = corruptKeys(stored, 'user_custom');
    assert.equal(copies.length, 1);
    assert.equal(stored[copies[0]], '{"Olá": true}');
    assert.equal(stored[LIST_KEY], '["Olá"]');
  });

  test('when the copy cannot be written the document is left as it was and the change fails', async () => {
    await setStore({ doc: 'garbage' });
    await refuseWritesContaining('corrupt');
    let error;
    try {
      error = await page.evaluate(() => saveWordProgress('Olá', 1, 60).then(() => null, (err) => err.message));
    } finally {
      await restoreWrites();
    }
    assert.equal(error, 'refused corrupt');
    assert.equal((await readStorage(page))[DOC_KEY], 'garbage');
  });
});

// The desktop program's file commands as the host carries them out: files in
// memory, every call recorded, and the host's memory of what the page last
// read or wrote, over which it refuses to write once another program has
// changed the file. `window.__otherProgram(text)` is that other program.
function installHostStandIn() {
  const files = new Map();
  const seen = new Map();
  window.__calls = [];
  window.__files = files;
  window.__otherProgram = (text) => files.set('app_data.json', text);
  window.__VOCANTA__ = {
    core: {
      async invoke(cmd, { filename, contents }) {
        await new Promise((resolve) => setTimeout(resolve, 1));
        window.__calls.push(cmd === 'read_data_file' ? 'read' : 'write');
        if (cmd === 'read_data_file') {
          seen.set(filename, files.get(filename) ?? null);
          if (!files.has(filename)) throw 'read: No such file or directory';
          return files.get(filename);
        }
        if (seen.has(filename) && files.has(filename) && seen.get(filename) !== files.get(filename)) {
          throw 'write: the file changed on disk since it was last read';
        }
        files.set(filename, contents);
        seen.set(filename, contents);
        return null;
      },
    },
  };
}

describe('the store on the desktop program', () => {
  let desktopPage;
  before(async () => {
    ({ page: desktopPage } = await env.openPage('', { init: installHostStandIn, replace: WITHOUT_VIEWS }));
  });

  const inDesktop = (body, arg) => desktopPage.evaluate(body, arg);
  const calls = () => inDesktop(() => window.__calls.splice(0));
  const fileDoc = () => inDesktop(() => JSON.parse(window.__files.get('app_data.json')));

  test("one answer's progress and session records cost one write and no read once the store has written", async () => {
    await inDesktop(() => saveDeckOrder({ a1: 0 }));
    assert.deepEqual(await calls(), ['read', 'write']);
    await inDesktop(() => Promise.all([saveWordProgress('Olá', 1, 60, 'flash'), saveSession('a1', 10, { cardIds: ['Olá'], history: ['Olá'], ignore: [] }, 'flash')]));
    assert.deepEqual(await calls(), ['write']);
    assert.deepEqual(await fileDoc(), {
      vc_deck_order: { a1: 0 },
      word_progress: { 'Olá': { lvl: 1, next: 60 } },
      'vc_session:a1:10:flash': { cardIds: ['Olá'], history: ['Olá'], ignore: [] },
    });
    // What the caller does with its objects afterwards stays out of the file.
    const drifted = await inDesktop(async () => {
      const order = { a1: 0 };
      const saved = saveDeckOrder(order);
      order.a1 = 9;
      await saved;
      await saveWordProgress('Olá', 2, 120, 'flash');
      return JSON.parse(window.__files.get('app_data.json')).vc_deck_order;
    });
    assert.deepEqual(drifted, { a1: 0 });
    await calls();
  });

  test("another program's change on disk is read and kept: the store's change is made again on top of it", async () => {
    await inDesktop(() => saveWordProgress('Olá', 3, 180, 'flash'));
    const other = { ...(await fileDoc()), word_progress_write: { 'Bom dia': { lvl: 4, next: 240 } } };
    await inDesktop((text) => window.__otherProgram(text), JSON.stringify(other));
    await calls();
    await inDesktop(() => saveWordProgress('Até logo', 1, 60, 'flash'));
    assert.deepEqual(await calls(), ['write', 'read', 'write']);
    const doc = await fileDoc();
    assert.deepEqual(doc.word_progress_write, { 'Bom dia': { lvl: 4, next: 240 } });
    assert.deepEqual(doc.word_progress['Até logo'], { lvl: 1, next: 60 });
    // A read that brings another program's change makes the next change
    // start from the file, without a refused write.
    await inDesktop((text) => window.__otherProgram(text), JSON.stringify({ ...doc, vc_deck_order: { love: 0 } }));
    assert.deepEqual(await inDesktop(() => loadDeckOrder()), { love: 0 });
    await calls();
    await inDesktop(() => saveWordProgress('Obrigado', 1, 60, 'flash'));
    assert.deepEqual(await calls(), ['read', 'write']);
    assert.deepEqual((await fileDoc()).vc_deck_order, { love: 0 });
  });

  test('against a program that changes the file before every write, the change fails after three tries and the file keeps its content', async () => {
    const result = await inDesktop(async () => {
      const invoke = window.__VOCANTA__.core.invoke;
      let n = 0;
      window.__VOCANTA__.core.invoke = async (cmd, args) => {
        if (cmd === 'write_data_file') window.__otherProgram(`{"other":${(n += 1)}}`);
        return invoke(cmd, args);
      };
      try {
        return await saveWordProgress('Olá', 1, 60, 'flash').then(() => 'saved', (err) => err);
      } finally {
        window.__VOCANTA__.core.invoke = invoke;
      }
    });
    assert.equal(result, 'write: the file changed on disk since it was last read');
    assert.deepEqual(await fileDoc(), { other: 3 });
    assert.deepEqual(await calls(), ['write', 'read', 'write', 'read', 'write']);
  });
});
