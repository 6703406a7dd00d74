// The deck list view: cards, percentages, ordering with and without a stored
// order, moving decks, the info popup, failures and overlapping builds.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { catalog, deckFile, deferred, numberedItems, serveDecks } from './fixtures-decks/decks.mjs';
import { dataFileKey, readStorage, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');
const LIST_KEY = dataFileKey('user_custom.json');

let env;
let page;

before(async () => {
  env = await startPageEnv();
  ({ page } = await env.openPage(''));
});
after(() => env.close());

// Local storage for the next build: the data document, the My Words list
// and the interface language.
async function setStore({ doc, list, lang = 'de' } = {}) {
  await page.evaluate(
    ({ doc, list, lang, DOC_KEY, LIST_KEY }) => {
      localStorage.clear();
      localStorage.setItem(STORAGE_KEYS.LANG, lang);
      if (doc) localStorage.setItem(DOC_KEY, JSON.stringify(doc));
      if (list) localStorage.setItem(LIST_KEY, JSON.stringify(list));
    },
    { doc, list, lang, DOC_KEY, LIST_KEY },
  );
}

// What the list shows, card by card.
function readCards() {
  return page.evaluate(() =>
    [...document.querySelectorAll('#deck-list .deck-card')].map((card) => ({
      id: card.dataset.deckId,
      title: card.querySelector('.deck-title').textContent,
      pct: card.querySelector('.progress-label').textContent,
      custom: card.classList.contains('deck-card-custom'),
      arrows: card.querySelectorAll('.sort-btn').length,
      info: Boolean(card.querySelector('.info-btn')),
      up: card.querySelector('.sort-up')?.style.opacity ?? null,
      down: card.querySelector('.sort-down')?.style.opacity ?? null,
    })),
  );
}

async function build(files, store) {
  await serveDecks(page, files);
  await setStore(store);
  await page.evaluate(() => loadDeckList());
  return readCards();
}

const ids = (cards) => cards.map((card) => card.id);

const myWords = deckFile({ titles: { de: 'Meine Wörter', en: 'My Words' }, sort: -1 });

describe('cards and percentages', () => {
  test('percent of phrases mastered in flashcard mode, rounded half up, with the ring drawn to one decimal', async () => {
    const files = {
      'index.json': catalog([
        ['user_custom.json', 'My Words'],
        ['p15.json'], ['p33.json'], ['p67.json'], ['p13.json'], ['p1.json'], ['p50.json'], ['empty.json'],
      ]),
      'user_custom.json': myWords,
      'p15.json': deckFile({ sort: 1, items: numberedItems('p15', 20, { mastered: 3 }) }),
      'p33.json': deckFile({ sort: 2, items: numberedItems('p33', 3) }),
      'p67.json': deckFile({ sort: 3, items: numberedItems('p67', 3, { mastered: 2, level: 9 }) }),
      'p13.json': deckFile({ sort: 4, items: numberedItems('p13', 8) }),
      'p1.json': deckFile({ sort: 5, items: numberedItems('p1', 200, { mastered: 1 }) }),
      'p50.json': deckFile({ sort: 6, items: numberedItems('p50', 2, { mastered: 2 }) }),
      'empty.json': deckFile({ sort: 7, items: {} }),
    };
    const doc = {
      word_progress: {
        'p33 2': { lvl: 5, next: 1 },
        'p13 8': { lvl: 7, next: 1 },
        'p50 2': { lvl: 4, next: 1 },
      },
      word_progress_write: { 'p33 1': { lvl: 9, next: 1 }, 'p13 1': { lvl: 5, next: 1 } },
    };
    const cards = await build(files, { doc, list: [] });
    assert.deepEqual(
      cards.map((card) => [card.id, card.pct]),
      [['user_custom', '0%'], ['p15', '15%'], ['p33', '33%'], ['p67', '67%'], ['p13', '13%'], ['p1', '1%'], ['p50', '50%'], ['empty', '0%']],
    );
    const dashes = await page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.deck-card')].map((card) => [card.dataset.deckId, card.querySelector('.progress-fg').getAttribute('stroke-dasharray')]),
      ),
    );
    assert.equal(dashes.p50, '48.7 97.4');
    assert.equal(dashes.empty, '0.0 97.4');
    assert.equal(dashes.p15, '14.6 97.4');
  });

  test('the ring: 36 by 36, two circles of radius 15.5, the front one rounded and turned to start at the top', async () => {
    await build({ 'index.json': catalog([['p50.json']]), 'p50.json': deckFile({ items: numberedItems('p50', 2, { mastered: 1 }) }) });
    const ring = await page.evaluate(() => {
      const card = document.querySelector('.deck-card[data-deck-id="p50"]');
      const svg = card.querySelector('.deck-progress svg');
      const attrs = (el) => Object.fromEntries([...el.attributes].map((a) => [a.name, a.value]));
      return { svg: attrs(svg), bg: attrs(svg.querySelector('.progress-bg')), fg: attrs(svg.querySelector('.progress-fg')) };
    });
    assert.equal(ring.svg.viewBox ?? ring.svg.viewbox, '0 0 36 36');
    for (const circle of [ring.bg, ring.fg]) {
      assert.deepEqual([circle.cx, circle.cy, circle.r, circle.fill, circle['stroke-width']], ['18', '18', '15.5', 'none', '3']);
    }
    assert.equal(ring.fg['stroke-linecap'], 'round');
    assert.equal(ring.fg.transform, 'rotate(-90 18 18)');
  });

  test('the My Words deck counts its listed phrases, also those no deck holds any more', async () => {
    const files = {
      'index.json': catalog([['user_custom.json'], ['a1.json']]),
      'user_custom.json': myWords,
      'a1.json': deckFile({ sort: 3, items: { 'Bom dia': { de: 'Guten Morgen', lvl: 0, next: 0 }, 'Olá': { de: 'Hallo', lvl: 5, next: 0 } } }),
    };
    const doc = { word_progress: { 'Bom dia': { lvl: 5, next: 1 } } };
    let cards = await build(files, { doc, list: ['Bom dia', 'Olá'] });
    assert.deepEqual(cards[0], { id: 'user_custom', title: 'Meine Wörter', pct: '50%', custom: true, arrows: 0, info: false, up: null, down: null });
    assert.equal(cards[1].pct, '100%');
    cards = await build(files, { doc, list: ['Bom dia', 'Olá', 'Já não existe'] });
    assert.equal(cards[0].pct, '33%');
  });

  test('titles are escaped text in the interface language, else German, else the id', async () => {
    const files = {
      'index.json': catalog([['love.json'], ['tags.json'], ['plain'], ['none.json']]),
      'love.json': deckFile({ titles: { de: 'Liebe & Beziehungen', fr: 'Amour & Relations' }, sort: 7, items: { Amo: {} } }),
      'tags.json': deckFile({ titles: { de: '<b>Fett</b> & <i>kursiv</i>' }, sort: 8 }),
      'plain.json': deckFile({ titles: { fr: 'Simple' }, sort: 9 }),
      'none.json': { Sim: { de: 'Ja' } },
    };
    let cards = await build(files, { lang: 'de' });
    assert.deepEqual(cards.map((card) => card.title), ['Liebe & Beziehungen', '<b>Fett</b> & <i>kursiv</i>', 'plain', 'none']);
    const markup = await page.evaluate(() => document.querySelector('.deck-card[data-deck-id="love"] .deck-title').innerHTML);
    assert.equal(markup, 'Liebe &amp; Beziehungen');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#deck-list b, #deck-list i').length), 0);
    cards = await build(files, { lang: 'fr' });
    assert.deepEqual(cards.map((card) => card.title), ['Amour & Relations', '<b>Fett</b> & <i>kursiv</i>', 'Simple', 'none']);
  });

  test('card markup: arrows with fixed German tooltips, buttons with translated tooltips and the deck id', async () => {
    const files = {
      'index.json': catalog([['a1.json']]),
      'a1.json': deckFile({ titles: { de: 'A1' }, sort: 3, info: '<p>Info</p>' }),
    };
    await build(files, { lang: 'it' });
    const card = await page.evaluate(() => {
      const el = document.querySelector('.deck-card');
      const pick = (sel) => {
        const node = el.querySelector(sel);
        return { cls: node.className, title: node.getAttribute('title'), deck: node.dataset.deck, text: node.textContent };
      };
      return {
        order: [...el.querySelector('.deck-card-inner').children].map((child) => child.className),
        up: pick('.sort-up'),
        down: pick('.sort-down'),
        title: pick('.deck-title'),
        info: pick('.info-btn'),
        stats: pick('.stats-btn'),
      };
    });
    assert.deepEqual(card.order, ['deck-sort-btns', 'deck-progress', 'deck-title', 'icon-btn info-btn', 'icon-btn stats-btn']);
    assert.deepEqual(card.up, { cls: 'sort-btn sort-up', title: 'Nach oben', deck: 'a1', text: '\u25B2' });
    assert.deepEqual(card.down, { cls: 'sort-btn sort-down', title: 'Nach unten', deck: 'a1', text: '\u25BC' });
    assert.equal(card.title.deck, 'a1');
    assert.deepEqual(card.info, { cls: 'icon-btn info-btn', title: 'Info mazzo', deck: 'a1', text: '\u2139\uFE0F' });
    assert.deepEqual(card.stats, { cls: 'icon-btn stats-btn', title: 'Statistiche', deck: 'a1', text: '\u{1F4CA}' });
  });

  test('an info text serves every language; an info object gives only its own language; blank info gives no button', async () => {
    const files = {
      'index.json': catalog([['text.json'], ['perlang.json'], ['blank.json']]),
      'text.json': deckFile({ sort: 1, info: '<p>Für alle</p>' }),
      'perlang.json': deckFile({ sort: 2, info: { de: '<p>Deutsch</p>', en: '<p>English</p>' } }),
      'blank.json': deckFile({ sort: 3, info: { it: '   ' } }),
    };
    for (const [lang, expected] of [['de', [true, true, false]], ['it', [true, false, false]]]) {
      const cards = await build(files, { lang });
      assert.deepEqual(cards.map((card) => card.info), expected, lang);
    }
  });
});

describe('order of the list', () => {
  const files = {
    'index.json': catalog([
      ['smalltalk.json'], ['eu_pt_check.json'], ['nosort.json'], ['a1.json'], ['test'], ['user_custom.json'],
    ]),
    'smalltalk.json': deckFile({ sort: 1 }),
    'eu_pt_check.json': deckFile({ sort: 1 }),
    'nosort.json': deckFile({}),
    'a1.json': deckFile({ sort: 3 }),
    'test.json': deckFile({ sort: 998 }),
    'user_custom.json': myWords,
  };

  test('without a stored order: by sort, ties in catalog order, no sort at 999, My Words first by its sort', async () => {
    const cards = await build(files);
    assert.deepEqual(ids(cards), ['user_custom', 'smalltalk', 'eu_pt_check', 'a1', 'test', 'nosort']);
    assert.equal(cards[1].up, '1', 'the first deck below My Words can move up');
    assert.equal(cards.at(-1).down, '0.3');
  });

  test('a stored order pins My Words first and places unknown decks by sort among the stored places', async () => {
    const withNew = {
      ...files,
      'index.json': catalog([['a.json'], ['early.json'], ['b.json'], ['c.json'], ['late.json'], ['d.json'], ['user_custom.json']]),
      'a.json': deckFile({ sort: 50 }),
      'early.json': deckFile({ sort: 3 }),
      'b.json': deckFile({ sort: 50 }),
      'c.json': deckFile({ sort: 50 }),
      'late.json': deckFile({ sort: 3 }),
      'd.json': deckFile({ sort: 50 }),
    };
    const doc = { [STORAGE_KEYS.DECK_ORDER]: { a: 1, b: 2, c: 3, d: 4, user_custom: 5 } };
    const cards = await build(withNew, { doc });
    assert.deepEqual(ids(cards), ['user_custom', 'a', 'b', 'early', 'c', 'late', 'd']);
  });

  test('moving the first deck below My Words up stores it at place 0; the next build pins My Words again', async () => {
    await build(files);
    await page.evaluate(() => {
      window.__docClicks = 0;
      document.addEventListener('click', () => {
        window.__docClicks += 1;
      });
    });
    await page.click('.deck-card[data-deck-id="smalltalk"] .sort-up');
    await page.waitForFunction(() => localStorage.getItem(STORAGE_KEYS.DATA_FILE_PREFIX + DATA_FILE)?.includes(STORAGE_KEYS.DECK_ORDER));
    const cards = await readCards();
    assert.deepEqual(ids(cards), ['smalltalk', 'user_custom', 'eu_pt_check', 'a1', 'test', 'nosort']);
    assert.deepEqual([cards[0].up, cards[0].down], ['0.3', '1']);
    const stored = JSON.parse((await readStorage(page))[DOC_KEY]);
    assert.deepEqual(stored[STORAGE_KEYS.DECK_ORDER], { smalltalk: 0, user_custom: 1, eu_pt_check: 2, a1: 3, test: 4, nosort: 5 });
    assert.equal(await page.evaluate(() => window.__docClicks), 0, 'the click went no further than the arrow');

    await page.evaluate(() => loadDeckList());
    assert.deepEqual(ids(await readCards()), ['user_custom', 'smalltalk', 'eu_pt_check', 'a1', 'test', 'nosort']);
  });

  test('up on the first card and down on the last change nothing and store nothing', async () => {
    await build(files, { doc: { other: 1 } });
    await page.evaluate(() => {
      const first = document.querySelector('.deck-card[data-deck-id="smalltalk"]');
      first.parentElement.prepend(first);
      updateArrowStates();
    });
    const before = await readCards();
    assert.deepEqual([before[0].up, before.at(-1).down], ['0.3', '0.3']);
    await page.click('.deck-card[data-deck-id="smalltalk"] .sort-up');
    await page.click('.deck-card[data-deck-id="nosort"] .sort-down');
    await page.evaluate(() => loadDeckOrder());
    assert.deepEqual(await readCards(), before);
    assert.equal((await readStorage(page))[DOC_KEY], '{"other":1}');
  });

  test('a failed store write leaves the moved card in place and the arrows as they were', async () => {
    await build(files);
    const result = await page.evaluate(async () => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = () => {
        throw new Error('quota');
      };
      const errors = [];
      const originalError = console.error;
      try {
        // The click handler reports the failed move on the console: that
        // line is the signal that the move has ended.
        await new Promise((resolve) => {
          console.error = (...args) => {
            errors.push(args.map(String).join(' '));
            resolve();
          };
          document.querySelector('.deck-card[data-deck-id="nosort"] .sort-up').click();
        });
      } finally {
        Storage.prototype.setItem = original;
        console.error = originalError;
      }
      return errors;
    });
    assert.deepEqual(result, ['moveDeck failed: Error: quota']);
    const cards = await readCards();
    assert.deepEqual(ids(cards), ['user_custom', 'smalltalk', 'eu_pt_check', 'a1', 'nosort', 'test']);
    assert.deepEqual([cards[4].down, cards[5].down], ['0.3', '1']);
    assert.equal((await readStorage(page))[DOC_KEY], undefined);
  });
});

describe('the list from the directory listing and failures', () => {
  const decks = {
    'b.json': deckFile({ titles: { de: 'Bee' }, sort: 2, info: '<p>hidden in the listing</p>' }),
    'a.json': deckFile({ titles: { de: 'Ay' }, sort: 1, items: numberedItems('a', 4, { mastered: 1 }) }),
    'user_custom.json': myWords,
  };
  const listing =
    '<html><body><ul><li><a href="./b.json">b.json</a></li><li><a href="a.json">a.json</a></li>' +
    '<li><a href="index.json">index.json</a></li><li><a href="old/index.json.bak.json">x</a></li>' +
    '<li><a href="notes.txt">notes</a></li><li><a href="./gone.json">gone</a></li>' +
    '<li><a href="user_custom.json">mine</a></li></ul></body></html>';

  test('an unreachable catalog falls back to the listing: no pinning, no info, all with arrows', async () => {
    const cards = await build({ ...decks, 'index.json': 404, '': listing }, { doc: { [STORAGE_KEYS.DECK_ORDER]: { a: 7, user_custom: 5 } }, list: ['x'] });
    assert.deepEqual(
      cards.map((card) => [card.id, card.title, card.pct, card.custom, card.arrows, card.info]),
      [
        ['b', 'Bee', '0%', false, 2, false],
        ['user_custom', 'Meine Wörter', '0%', false, 2, false],
        ['a', 'Ay', '25%', false, 2, false],
        ['gone', 'gone', '0%', false, 2, false],
      ],
    );
  });

  test('status lines: listing unreachable gives the hint with its markup, a listing without decks gives "none found"', async () => {
    await build({ 'index.json': 500, '': 404 });
    const hint = await page.evaluate(() => document.querySelector('#deck-list .no-decks').innerHTML);
    assert.equal(hint, 'Keine Decks gefunden. Lege JSON-Dateien im Ordner <code>data/flashcards/</code> an.');
    await build({ 'index.json': 404, '': '<html><body><a href="index.json">i</a></body></html>' }, { lang: 'en' });
    assert.equal(await page.evaluate(() => document.getElementById('deck-list').innerHTML), '<div class="no-decks">No decks found.</div>');
  });

  // The list is emptied as soon as the listing arrives, so the loading line
  // is what shows while the listing itself loads.
  test('the listing build shows the loading line until the listing arrives', async () => {
    const listingHeld = deferred();
    await serveDecks(page, { ...decks, 'index.json': 404, '': listing }, { hold: (name) => (name === '' ? listingHeld.promise : undefined) });
    await setStore({ lang: 'fr' });
    await page.evaluate(() => {
      window.__loading = loadDeckList();
    });
    await page.waitForFunction(() => document.querySelector('#deck-list .no-decks')?.textContent === 'Chargement des paquets…');
    listingHeld.resolve();
    await page.evaluate(() => window.__loading);
    assert.equal((await readCards()).length, 4);
  });

  test('a catalog that is not JSON changes nothing; one without decks empties the list; neither uses the listing', async () => {
    const shown = await build({ ...decks, 'index.json': catalog([['a.json']]) });
    assert.equal(shown.length, 1);
    let requested = await serveDecks(page, { ...decks, 'index.json': '{"decks": [', '': listing });
    await page.evaluate(() => loadDeckList());
    assert.deepEqual(await readCards(), shown);
    assert.ok(!requested.includes(''));
    requested = await serveDecks(page, { ...decks, 'index.json': { files: [] }, '': listing });
    await page.evaluate(() => loadDeckList());
    assert.equal(await page.evaluate(() => document.getElementById('deck-list').innerHTML), '');
    assert.ok(!requested.includes(''));
  });

  test('a missing or broken deck file still gets a card: catalog title or id, 0 %, no info, at 999', async () => {
    const cards = await build({
      ...decks,
      'index.json': { decks: [{ file: 'gone.json', title: 'Verschwunden' }, { file: 'broken.json' }, { file: 'a.json', title: 'A' }, { file: 'user_custom.json' }] },
      'broken.json': '{"_metadata": {"sort": 0',
    }, { list: ['a 1'] });
    // A listed phrase counts by its stored record only: the deck a holds 'a 1' at level 5, My Words does not.
    assert.deepEqual(
      cards.map((card) => [card.id, card.title, card.pct, card.info]),
      [['user_custom', 'Meine Wörter', '0%', false], ['a', 'Ay', '25%', false], ['gone', 'Verschwunden', '0%', false], ['broken', 'broken', '0%', false]],
    );
  });
});

describe('the view', () => {
  const files = {
    'index.json': catalog([['compras.json'], ['love.json'], ['user_custom.json']]),
    'compras.json': deckFile({
      titles: { de: 'Einkaufen in Portugal', en: 'Shopping in Portugal' },
      sort: 5,
      info: { de: '<p>Einkaufen &ndash; <b>Kategorien</b></p><ul><li>Markt</li></ul>', en: '<p>Shopping</p>' },
    }),
    'love.json': deckFile({
      titles: { de: 'Liebe & Beziehungen', en: 'Love & Relationships' },
      sort: 7,
      info: { de: '<p>Liebe <b>&amp;</b> mehr</p>', en: '<p>Love</p>' },
    }),
    'user_custom.json': myWords,
  };

  async function keydownListeners() {
    const cdp = await page.context().newCDPSession(page);
    try {
      const { result } = await cdp.send('Runtime.evaluate', { expression: 'document' });
      const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
      return listeners.filter((listener) => listener.type === 'keydown').length;
    } finally {
      await cdp.detach();
    }
  }

  const popups = () => page.evaluate(() => [...document.querySelectorAll('.deck-info-overlay .deck-info-content')].map((el) => el.innerHTML));

  test('info of compras closed by its button, then love closed by Escape once; Escape is bound only while open', async () => {
    await build(files);
    const idle = await keydownListeners();
    await page.click('.deck-card[data-deck-id="compras"] .info-btn');
    assert.deepEqual(await popups(), ['<p>Einkaufen – <b>Kategorien</b></p><ul><li>Markt</li></ul>']);
    assert.equal(await keydownListeners(), idle + 1);
    await page.click('.deck-info-popup .deck-info-content');
    assert.equal((await popups()).length, 1, 'a click inside the box does nothing');
    await page.click('.deck-info-close');
    assert.deepEqual(await popups(), []);
    assert.equal(await keydownListeners(), idle);

    await page.click('.deck-card[data-deck-id="love"] .info-btn');
    assert.deepEqual(await popups(), ['<p>Liebe <b>&amp;</b> mehr</p>']);
    await page.keyboard.press('Escape');
    assert.deepEqual(await popups(), []);
    assert.equal(await keydownListeners(), idle);
    await page.keyboard.press('Escape');
    assert.deepEqual(await popups(), []);
  });

  test('a second popup replaces the first, and a click on the backdrop closes it', async () => {
    await build(files);
    const idle = await keydownListeners();
    await page.evaluate(() => {
      showDeckInfoPopup('<p>one</p>');
      showDeckInfoPopup('<p>two</p>');
    });
    assert.deepEqual(await popups(), ['<p>two</p>']);
    assert.equal(await keydownListeners(), idle + 1);
    await page.mouse.click(5, 5);
    assert.deepEqual(await popups(), []);
    assert.equal(await keydownListeners(), idle);
  });

  test('the title opens the trainer and the statistics button the statistics of that deck', async () => {
    await build(files);
    await page.click('.deck-card[data-deck-id="love"] .deck-title');
    await page.waitForFunction(() => location.hash === '#trainer?deck=love');
    await page.evaluate(() => navigate(''));
    await page.click('.deck-card[data-deck-id="compras"] .stats-btn');
    await page.waitForFunction(() => location.hash === '#stats?deck=compras');
    await page.evaluate(() => navigate(''));
    await page.waitForFunction(() => !document.getElementById('page-decks').classList.contains('hidden'));
  });

  test('showDecks shows its own container and heading and hides the others', async () => {
    await serveDecks(page, files);
    await setStore({ lang: 'en' });
    await page.evaluate(() => {
      document.getElementById('page-decks').classList.add('hidden');
      document.getElementById('page-settings').classList.remove('hidden');
      showDecks();
    });
    await page.waitForFunction(() => document.querySelectorAll('.deck-card').length === 3);
    const state = await page.evaluate(() => ({
      heading: document.getElementById('decks-title').textContent,
      visible: [...document.querySelectorAll('.page')].filter((p) => !p.classList.contains('hidden')).map((p) => p.id),
    }));
    assert.deepEqual(state, { heading: 'Flashcard Collections', visible: ['page-decks'] });
  });

  test('a language change while the list loads never lists a deck twice, whichever build finishes last', async () => {
    const deckFiles = (names) => names.filter((name) => name.endsWith('.json') && name !== 'index.json');
    for (const slowFirst of [true, false]) {
      // Each build's deck files are held until the test lets that build go.
      const first = deferred();
      const second = deferred();
      const firstAsked = deferred();
      let firstCount = 0;
      let secondBuild = false;
      await serveDecks(page, files, {
        hold: (name) => {
          if (!deckFiles([name]).length) return undefined;
          if (secondBuild) return second.promise;
          firstCount += 1;
          if (firstCount === 3) firstAsked.resolve();
          return first.promise;
        },
      });
      await setStore({ lang: 'de' });
      await page.evaluate(() => {
        window.__firstBuild = loadDeckList();
      });
      await firstAsked.promise;
      secondBuild = true;
      await page.evaluate(() => {
        localStorage.setItem(STORAGE_KEYS.LANG, 'en');
        window.__secondBuild = loadDeckList();
      });
      const [early, late] = slowFirst ? [second, first] : [first, second];
      const [earlyBuild, lateBuild] = slowFirst ? ['__secondBuild', '__firstBuild'] : ['__firstBuild', '__secondBuild'];
      early.resolve();
      await page.evaluate((name) => window[name], earlyBuild);
      late.resolve();
      await page.evaluate((name) => window[name], lateBuild);
      const cards = await readCards();
      assert.deepEqual(ids(cards), ['user_custom', 'compras', 'love'], `slow first build: ${slowFirst}`);
      assert.deepEqual(cards.map((card) => card.title), ['My Words', 'Shopping in Portugal', 'Love & Relationships']);
    }
  });

  test('with the shipped catalog and no stored order the list reads My Words, smalltalk, eu_pt_check, a1, test, compras, love; three decks have info', async () => {
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await setStore();
    await page.evaluate(() => loadDeckList());
    const cards = await readCards();
    assert.deepEqual(ids(cards), ['user_custom', 'smalltalk', 'eu_pt_check', 'a1', 'test', 'compras', 'love']);
    assert.deepEqual(cards.filter((card) => card.info).map((card) => card.id), ['eu_pt_check', 'compras', 'love']);
  });
});
