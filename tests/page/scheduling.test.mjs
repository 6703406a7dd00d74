// Review scheduling in the browser runtime: recording an answer in the store
// and loading a deck with the stored progress of one mode laid over it.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { catalog, deckFile, serveDecks } from './fixtures-decks/decks.mjs';
import { dataFileKey, readStorage, startPageEnv } from './harness.mjs';

let env;
let page;

before(async () => {
  env = await startPageEnv();
  ({ page } = await env.openPage(''));
});
after(() => env.close());

function setDocument(doc) {
  return page.evaluate((doc) => {
    localStorage.clear();
    if (doc) localStorage.setItem(STORAGE_KEYS.DATA_FILE_PREFIX + DATA_FILE, JSON.stringify(doc));
  }, doc);
}

// The answer rule and the due order themselves are tested under Node
// (tests/unit/scheduling.test.mjs); here they meet the store.
describe('answer rule', () => {
  // An answer as the trainer stores it: the item changes, then the record
  // goes to the store in the mode given (here without a session record).
  test('recordAnswer changes the item, the record is stored in the mode given, and a later answer starts from it', async () => {
    await setDocument(null);
    const result = await page.evaluate(async () => {
      // Both answers in the same second, so that the second's interval
      // counts from the first's time.
      const realNow = Date.now;
      const now = realNow();
      Date.now = () => now;
      try {
        const items = { 'Bom dia': { de: 'Guten Morgen', lvl: 4, next: 0 } };
        const before = Math.floor(Date.now() / 1000);
        const answer = (correct) => saveAnswerRecords('Bom dia', recordAnswer(items, 'Bom dia', correct), 'write', 'd', 10, undefined);
        await answer(false);
        const afterWrong = { ...items['Bom dia'] };
        await answer(true);
        return { before, afterWrong, item: items['Bom dia'], stored: await loadAllWordProgress('write'), flash: await loadAllWordProgress('flash') };
      } finally {
        Date.now = realNow;
      }
    });
    assert.equal(result.afterWrong.lvl, 0);
    assert.ok(result.afterWrong.next >= result.before && result.afterWrong.next <= result.before + 2);
    assert.equal(result.item.lvl, 1);
    assert.equal(result.item.next, result.afterWrong.next + 60);
    assert.equal(result.item.de, 'Guten Morgen');
    assert.deepEqual(result.stored, { 'Bom dia': { lvl: 1, next: result.item.next } });
    assert.deepEqual(result.flash, {});
  });

  test('when storing fails the item keeps the new values and the error reaches the caller', async () => {
    await setDocument({ word_progress: { Olá: { lvl: 2, next: 5 } } });
    const result = await page.evaluate(async () => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = () => {
        throw new Error('quota');
      };
      const items = { Olá: { lvl: 2, next: 5 } };
      try {
        const record = recordAnswer(items, 'Olá', true);
        const error = await saveAnswerRecords('Olá', record, 'flash', 'd', 10, undefined).then(() => null, (err) => err.message);
        return { error, item: items['Olá'] };
      } finally {
        Storage.prototype.setItem = original;
      }
    });
    assert.equal(result.error, 'quota');
    assert.equal(result.item.lvl, 3);
    const stored = JSON.parse((await readStorage(page))[dataFileKey('app_data.json')]);
    assert.deepEqual(stored.word_progress['Olá'], { lvl: 2, next: 5 });
  });
});

describe('loading a deck for the trainer', () => {
  const shared = 'A conta, por favor.';
  const files = {
    'index.json': catalog([
      ['smalltalk.json', 'Smalltalk Phrasen'],
      ['compras.json', 'Einkaufen / Compras'],
      ['user_custom.json', 'My Words'],
    ]),
    'smalltalk.json': deckFile({
      titles: { de: 'Smalltalk Phrasen', en: 'Small talk Phrases' },
      sort: 1,
      items: {
        'Olá': { de: 'Hallo', lvl: 0, next: 0 },
        [shared]: { de: 'Die Rechnung, bitte.', lvl: 0, next: 0 },
        'Até logo': { de: 'Bis bald', lvl: 7, next: 999999999 },
      },
    }),
    'compras.json': deckFile({
      titles: { de: 'Einkaufen in Portugal', fr: 'Faire les courses au Portugal' },
      sort: 5,
      items: { 'Tem troco?': { de: 'Haben Sie Wechselgeld?', lvl: 0, next: 0 }, [shared]: { de: 'Die Rechnung, bitte!', lvl: 0, next: 0 } },
    }),
    'user_custom.json': deckFile({ titles: { de: 'Meine Wörter' }, sort: -1, items: { stray: { de: 'x' } } }),
    'plain.json': { Sim: { de: 'Ja', lvl: 1, next: 10 }, 'Não': { de: 'Nein' } },
    'bare_meta.json': { _metadata: { titles: { de: 'Nur Metadaten' }, sort: 2 }, Sim: { de: 'Ja' } },
    'broken.json': '{"items": {',
    'odd name.json': deckFile({ items: { x: { de: 'x' } } }),
  };
  let requested;

  beforeEach(async () => {
    requested = await serveDecks(page, files);
    await page.evaluate(() => localStorage.setItem(STORAGE_KEYS.LANG, 'de'));
  });

  test('a stored record wins over the deck file, both fields even when one is missing, per mode', async () => {
    await setDocument({
      word_progress: { 'Até logo': { lvl: 1, next: 5 }, 'Olá': { lvl: 3 } },
      word_progress_write: { 'Olá': { lvl: 2, next: 7 } },
    });
    const [flash, write] = await page.evaluate(async () => [await loadDeckData('smalltalk', 'flash'), await loadDeckData('smalltalk', 'write')]);
    assert.deepEqual(Object.keys(flash.items), ['Olá', 'A conta, por favor.', 'Até logo']);
    assert.deepEqual(flash.items['Até logo'], { de: 'Bis bald', lvl: 1, next: 5 });
    assert.equal(flash.items['Olá'].lvl, 3);
    assert.ok(!('next' in flash.items['Olá']) || flash.items['Olá'].next === undefined);
    assert.deepEqual(write.items['Olá'], { de: 'Hallo', lvl: 2, next: 7 });
    assert.deepEqual(write.items['Até logo'], { de: 'Bis bald', lvl: 7, next: 999999999 });
    assert.equal(flash.title, 'Smalltalk Phrasen');
    assert.deepEqual(flash.metadata, { titles: { de: 'Smalltalk Phrasen', en: 'Small talk Phrases' }, sort: 1 });
    assert.ok(requested.includes('smalltalk.json'));
  });

  test('an answer to a phrase in smalltalk shows in compras in the same mode only', async () => {
    await setDocument(null);
    const result = await page.evaluate(async (shared) => {
      const smalltalk = await loadDeckData('smalltalk', 'flash');
      for (let i = 0; i < 2; i += 1) {
        await saveAnswerRecords(shared, recordAnswer(smalltalk.items, shared, true), 'flash', 'smalltalk', 10, undefined);
      }
      const compras = await loadDeckData('compras', 'flash');
      const comprasWrite = await loadDeckData('compras', 'write');
      return { flash: compras.items[shared], write: comprasWrite.items[shared], order: dueOrder(compras.items) };
    }, shared);
    assert.equal(result.flash.lvl, 2);
    assert.equal(result.flash.de, 'Die Rechnung, bitte!');
    assert.deepEqual(result.write, { de: 'Die Rechnung, bitte!', lvl: 0, next: 0 });
    assert.deepEqual(result.order, ['Tem troco?', shared]);
  });

  test('title in the interface language, else German, else the deck id', async () => {
    const titles = await page.evaluate(async () => {
      const out = {};
      for (const lang of ['en', 'fr', 'it']) {
        localStorage.setItem(STORAGE_KEYS.LANG, lang);
        out[lang] = [(await loadDeckData('smalltalk', 'flash')).title, (await loadDeckData('compras', 'flash')).title];
      }
      return out;
    });
    assert.deepEqual(titles, {
      en: ['Small talk Phrases', 'Einkaufen in Portugal'],
      fr: ['Smalltalk Phrasen', 'Faire les courses au Portugal'],
      it: ['Smalltalk Phrasen', 'Einkaufen in Portugal'],
    });
  });

  test('a bare item map loads with its id as title; _metadata in a bare map is read but is no phrase', async () => {
    await setDocument({ word_progress: { Sim: { lvl: 6, next: 1 } } });
    const [plain, bareMeta] = await page.evaluate(async () => [await loadDeckData('plain', 'flash'), await loadDeckData('bare_meta', 'flash')]);
    assert.equal(plain.title, 'plain');
    assert.deepEqual(plain.metadata, { titles: {} });
    assert.deepEqual(plain.items, { Sim: { de: 'Ja', lvl: 6, next: 1 }, 'Não': { de: 'Nein' } });
    assert.equal(bareMeta.title, 'Nur Metadaten');
    assert.deepEqual(Object.keys(bareMeta.items), ['Sim']);
  });

  test('the fetch path is rebuilt from the deck id; a missing or broken deck file fails the load', async () => {
    const errors = await page.evaluate(async () => {
      const out = [];
      for (const id of ['gone', 'broken']) out.push(await loadDeckData(id, 'flash').then(() => 'loaded', () => 'failed'));
      out.push(Object.keys((await loadDeckData('odd name', 'flash')).items).join());
      return out;
    });
    assert.deepEqual(errors, ['failed', 'failed', 'x']);
    assert.ok(requested.includes('gone.json') && requested.includes('broken.json') && requested.includes('odd name.json'));
  });

  test('the My Words deck takes its items from buildCustomItems of the stored list, with progress laid over', async () => {
    await setDocument({ word_progress: { 'Tem troco?': { lvl: 4, next: 9 } } });
    await page.evaluate(() => localStorage.setItem(STORAGE_KEYS.DATA_FILE_PREFIX + CUSTOM_LIST_FILE, JSON.stringify(['Tem troco?', 'Olá'])));
    const withoutBuilder = await page.evaluate(async () =>
      typeof buildCustomItems === 'function' ? null : (await loadDeckData('user_custom', 'flash')).items,
    );
    if (withoutBuilder !== null) assert.deepEqual(withoutBuilder, {});
    const built = await page.evaluate(async () => {
      const original = window.buildCustomItems;
      window.buildCustomItems = async (list) => Object.fromEntries(list.map((word) => [word, { de: `de ${word}`, lvl: 0, next: 0 }]));
      try {
        return await loadDeckData('user_custom', 'flash');
      } finally {
        if (original) window.buildCustomItems = original;
        else delete window.buildCustomItems;
      }
    });
    assert.deepEqual(built.items, { 'Tem troco?': { de: 'de Tem troco?', lvl: 4, next: 9 }, 'Olá': { de: 'de Olá', lvl: 0, next: 0 } });
    assert.equal(built.title, 'Meine Wörter');
  });
});
