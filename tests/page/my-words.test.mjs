// The My Words list in the trainer: the add and remove buttons on a
// flashcard, what they store, and the My Words deck built from the list.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { catalog, deckFile, serveDecks } from './fixtures-decks/decks.mjs';
import { dataFileKey, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const LIST_KEY = dataFileKey('user_custom.json');
const DOC_KEY = dataFileKey('app_data.json');

const FILES = {
  'index.json': catalog([['first.json'], ['second.json'], ['user_custom.json']]),
  'first.json': deckFile({
    titles: { de: 'Erstes' },
    items: { 'Olá': { de: 'Hallo' }, 'Sim': { de: 'Ja' }, 'Não': { de: 'Nein' } },
  }),
  'second.json': deckFile({ titles: { de: 'Zweites' }, items: { 'Obrigado': { de: 'Danke' } } }),
  'user_custom.json': deckFile({ titles: { de: 'Meine Wörter' }, sort: -1 }),
};

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

async function openWith(list) {
  const storage = { [STORAGE_KEYS.LANG]: 'de' };
  if (list) storage[LIST_KEY] = JSON.stringify(list);
  const opened = await env.openPage('', { storage });
  await serveDecks(opened.page, FILES);
  return opened;
}

const readList = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '[]'), LIST_KEY);
const readDoc = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '{}'), DOC_KEY);

// Starts a flashcard session and waits for its first card.
async function startFlash(page, deck, limit = 10) {
  await page.evaluate(({ deck, limit }) => startSession(deck, limit, 'flash'), { deck, limit });
  await page.waitForSelector('#flashcard, .finished-box');
}

function readBookmark(page) {
  return page.evaluate(() => {
    const button = document.querySelector('.card-container .bookmark-btn');
    return button
      ? { word: trainerState.currentWord, className: button.className, text: button.textContent, title: button.title }
      : { word: trainerState.currentWord, className: null };
  });
}

// Answers the card on screen right, by the keys, and waits for the next one.
async function answerRight(page) {
  const word = await page.evaluate(() => trainerState.currentWord);
  await page.keyboard.press(' ');
  await page.evaluate(() => {
    _lastSubmitAt = -Infinity;
  });
  await page.keyboard.press('Enter');
  // The next card is shown while the answer is stored.
  await page.waitForFunction((before) => (trainerState.currentWord !== before || document.querySelector('.finished-box')) && !_submitting, word);
}

describe('the buttons on a flashcard', () => {
  test('in another deck: the add button for phrases not listed, none for listed ones', async () => {
    const { page } = await openWith(['Sim']);
    await startFlash(page, 'first');
    const seen = {};
    for (let i = 0; i < 3; i += 1) {
      const bookmark = await readBookmark(page);
      seen[bookmark.word] = bookmark.className && [bookmark.className, bookmark.text, bookmark.title];
      if (i < 2) await answerRight(page);
    }
    assert.deepEqual(seen, {
      'Olá': ['bookmark-btn', '\u2B50', 'Zu meiner Liste hinzufügen'],
      'Sim': null,
      'Não': ['bookmark-btn', '\u2B50', 'Zu meiner Liste hinzufügen'],
    });
  });

  test('a quick double click adds once and leaves the card as it was', async () => {
    const { page } = await openWith(['Obrigado']);
    await page.evaluate(() => {
      window.listWrites = 0;
      const save = saveCustomList;
      window.saveCustomList = (list) => {
        window.listWrites++;
        return save(list);
      };
    });
    await startFlash(page, 'first');
    const word = await page.evaluate(() => trainerState.currentWord);
    await page.dblclick('.card-container .bookmark-btn');
    await page.waitForSelector('.card-container .bookmark-btn', { state: 'detached' });
    assert.deepEqual(await readList(page), ['Obrigado', word]);
    assert.equal(await page.evaluate(() => window.listWrites), 1);
    assert.equal(await page.evaluate(() => trainerState.isFlipped), false);
    assert.equal(await page.evaluate(() => document.querySelector('.card-back').classList.contains('hidden')), true);
    assert.equal(await page.evaluate(() => trainerState.currentWord), word);
  });

  test('two presses before the first is stored: the second finds the phrase listed and writes nothing', async () => {
    const { page } = await openWith();
    await page.evaluate(() => {
      window.listWrites = 0;
      const save = saveCustomList;
      window.saveCustomList = (list) => {
        window.listWrites++;
        return save(list);
      };
    });
    await startFlash(page, 'first');
    const word = await page.evaluate(() => {
      const button = document.querySelector('.card-container .bookmark-btn');
      button.click();
      button.click();
      return trainerState.currentWord;
    });
    await page.waitForSelector('.card-container .bookmark-btn', { state: 'detached' });
    await page.evaluate(() => _customListQueue);
    assert.deepEqual(await readList(page), [word]);
    assert.equal(await page.evaluate(() => window.listWrites), 1);
  });

  test('a list that cannot be written: the button stays and the failure is logged', async () => {
    const { page } = await openWith();
    await page.evaluate(() => {
      window.saveCustomList = () => Promise.reject(new Error('write: read-only'));
    });
    await startFlash(page, 'first');
    const failed = page.waitForEvent('console', (msg) => msg.text().startsWith('addToCustomList failed:'));
    await page.click('.card-container .bookmark-btn');
    await failed;
    assert.equal(await page.evaluate(() => document.querySelectorAll('.card-container .bookmark-btn').length), 1);
    assert.deepEqual(await readList(page), []);
  });
});

describe('the My Words deck', () => {
  test('a phrase added in one deck comes with its level there; every card has the remove button', async () => {
    const { page } = await openWith(['Obrigado']);
    await page.evaluate(() => {
      Math.random = () => 0;
    });
    await startFlash(page, 'first');
    assert.equal(await page.evaluate(() => trainerState.currentWord), 'Olá');
    await page.click('.card-container .bookmark-btn');
    await page.waitForSelector('.card-container .bookmark-btn', { state: 'detached' });
    assert.deepEqual(await readList(page), ['Obrigado', 'Olá']);
    await answerRight(page);
    await page.click('.abort-btn');
    await startFlash(page, 'user_custom');
    const items = await page.evaluate(() => JSON.parse(JSON.stringify(trainerState.items)));
    assert.deepEqual(Object.keys(items), ['Olá', 'Obrigado']);
    assert.equal(items['Olá'].lvl, 1);
    assert.equal(items['Olá'].de, 'Hallo');
    const seen = [];
    for (let i = 0; i < 2; i += 1) {
      const bookmark = await readBookmark(page);
      seen.push([bookmark.word, bookmark.className, bookmark.text, bookmark.title]);
      if (i < 1) await answerRight(page);
    }
    assert.deepEqual(seen.sort(), [
      ['Obrigado', 'bookmark-btn remove-btn', '\u{1F5D1}', 'Aus Liste entfernen'],
      ['Olá', 'bookmark-btn remove-btn', '\u{1F5D1}', 'Aus Liste entfernen'],
    ]);
  });

  test('removing takes the phrase out of the list and the session; the last one finishes it', async () => {
    const { page } = await openWith(['Sim', 'Obrigado']);
    await page.evaluate(() => {
      window.sounds = [];
      window.playSound = (name) => window.sounds.push(name);
    });
    await startFlash(page, 'user_custom');
    const first = await page.evaluate(() => trainerState.currentWord);
    const before = await readDoc(page);
    await page.click('.card-container .remove-btn');
    await page.waitForFunction((gone) => trainerState.currentWord !== gone, first);
    const other = first === 'Sim' ? 'Obrigado' : 'Sim';
    assert.deepEqual(await readList(page), [other]);
    // The next card's frame is drawn once its recording probe has answered,
    // a moment after the session moved on.
    await page.waitForFunction(() => document.querySelector('.progress-text')?.textContent === '0 / 1 erledigt');
    const doc = await readDoc(page);
    assert.deepEqual(doc['vc_session:user_custom:10:flash'], { cardIds: [other], history: [first], ignore: [] });
    assert.deepEqual(doc.word_progress, before.word_progress);

    await page.click('.card-container .remove-btn');
    await page.waitForSelector('.finished-box');
    assert.deepEqual(await readList(page), []);
    assert.deepEqual(await page.evaluate(() => window.sounds), ['finish']);
    assert.equal((await readDoc(page))['vc_session:user_custom:10:flash'], undefined);
  });
});
