// The statistics view: counts and bars of the shipped decks with and without
// progress, the mode tabs, the routes in and out, failures and overlapping
// loads.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { deckFile, deferred, numberedItems, serveDecks } from './fixtures-decks/decks.mjs';
import { dataFileKey, REPO_ROOT, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');
const LIST_KEY = dataFileKey('user_custom.json');
const FAR_FUTURE = 4102444800; // 2100-01-01

const shippedDeck = (id) =>
  JSON.parse(readFileSync(path.join(REPO_ROOT, 'web/data/flashcards', `${id}.json`), 'utf8'));
const SMALLTALK = Object.keys(shippedDeck('smalltalk').items);

let env;
let page;

before(async () => {
  env = await startPageEnv();
  ({ page } = await env.openPage('', { storage: { [STORAGE_KEYS.LANG]: 'en' } }));
});
after(() => env.close());

async function setStore({ doc, list } = {}) {
  await page.evaluate(
    ({ doc, list, DOC_KEY, LIST_KEY }) => {
      localStorage.clear();
      localStorage.setItem(STORAGE_KEYS.LANG, 'en');
      if (doc) localStorage.setItem(DOC_KEY, JSON.stringify(doc));
      if (list) localStorage.setItem(LIST_KEY, JSON.stringify(list));
    },
    { doc, list, DOC_KEY, LIST_KEY },
  );
}

// Goes to `hash` and waits until the statistics or their error line are drawn
// (the container is emptied first, so an earlier drawing never counts).
async function open(hash) {
  await page.evaluate((hash) => {
    document.getElementById('stats-content').innerHTML = '';
    if (window.location.hash === hash) showStats();
    else window.location.hash = hash;
  }, hash);
  await page.waitForSelector('#stats-content .stats-container, #stats-content .session-btn');
}

// Clicks the tab at `index` (0 flashcards, 1 writing) and waits for its drawing.
async function clickTab(index) {
  await page.click(`.stats-mode-tab:nth-child(${index + 1})`);
  await page.waitForSelector(`#stats-content .stats-container .stats-mode-tab.active:nth-child(${index + 1})`);
}

// What the view shows.
function readStats() {
  return page.evaluate(() => {
    const root = document.getElementById('stats-content');
    const number = (css) => Number(root.querySelector(`.stat-box${css} .stat-value`).textContent);
    return {
      title: root.querySelector('h1').textContent,
      tabs: [...root.querySelectorAll('.stats-mode-tab')].map(
        (tab) => tab.textContent + (tab.classList.contains('active') ? ' (active)' : ''),
      ),
      total: number(':not(.due):not(.learned):not(.learning)'),
      due: number('.due'),
      learned: number('.learned'),
      inProgress: number('.learning'),
      bars: [...root.querySelectorAll('.bar-row')].map((row) => [
        row.querySelector('.bar-label').textContent,
        row.querySelector('.bar-fill').style.width,
        Number(row.querySelector('.bar-count').textContent),
      ]),
    };
  });
}

const EMPTY_BARS = (total) => [
  ['New', '100%', total],
  ['1 Min', '0%', 0],
  ['10 Min', '0%', 0],
  ['1 Day', '0%', 0],
  ['4 Days', '0%', 0],
  ['Mastered', '0%', 0],
];

describe('counts of the shipped decks', () => {
  test('smalltalk before any study: everything new and due', async () => {
    await setStore();
    await open('#stats?deck=smalltalk');
    assert.deepEqual(await readStats(), {
      title: 'Small Talk Phrases',
      tabs: ['Flashcards (active)', 'Writing exercise'],
      total: 50,
      due: 50,
      learned: 0,
      inProgress: 0,
      bars: EMPTY_BARS(50),
    });
  });

  test('eu_pt_check: one phrase is not due until its own due time', async () => {
    await setStore();
    const dueAt = [
      ['2026-06-01T12:00:00Z', 19],
      ['2026-06-02T17:45:56Z', 19],
      ['2026-06-02T17:45:57Z', 20],
    ];
    for (const [instant, due] of dueAt) {
      await page.clock.setFixedTime(new Date(instant));
      await open('#stats?deck=eu_pt_check');
      const stats = await readStats();
      assert.deepEqual([stats.total, stats.due], [20, due], instant);
    }
  });

  test('level 7 is learned and "Mastered", level 3 is in progress and "1 Day"', async () => {
    await setStore({
      doc: {
        word_progress: {
          [SMALLTALK[0]]: { lvl: 7, next: FAR_FUTURE },
          [SMALLTALK[1]]: { lvl: 3, next: FAR_FUTURE },
          'Not in this deck': { lvl: 5, next: FAR_FUTURE },
        },
      },
    });
    await open('#stats?deck=smalltalk');
    const stats = await readStats();
    assert.deepEqual([stats.total, stats.due, stats.learned, stats.inProgress], [50, 48, 1, 1]);
    assert.deepEqual(stats.bars, [
      ['New', '96%', 48],
      ['1 Min', '0%', 0],
      ['10 Min', '0%', 0],
      ['1 Day', '2%', 1],
      ['4 Days', '0%', 0],
      ['Mastered', '2%', 1],
    ]);
  });
});

describe('modes', () => {
  test('a writing answer moves a phrase on the writing tab only; the tabs and the study button keep the mode', async () => {
    await setStore({ doc: { word_progress_write: { [SMALLTALK[0]]: { lvl: 1, next: FAR_FUTURE } } } });
    await open('#stats?deck=smalltalk&mode=write');
    let stats = await readStats();
    assert.deepEqual(stats.tabs, ['Flashcards', 'Writing exercise (active)']);
    assert.deepEqual(stats.bars.slice(0, 2), [['New', '98%', 49], ['1 Min', '2%', 1]]);
    assert.deepEqual([stats.due, stats.inProgress], [49, 1]);

    await clickTab(0);
    stats = await readStats();
    assert.equal(await page.evaluate(() => window.location.hash), '#stats?deck=smalltalk&mode=flash');
    assert.deepEqual(stats.tabs, ['Flashcards (active)', 'Writing exercise']);
    assert.deepEqual(stats.bars, EMPTY_BARS(50));

    await clickTab(1);
    await page.click('.train-link');
    await page.waitForFunction(() => window.location.hash === '#trainer?deck=smalltalk&mode=write');
  });

  test('a mode that is neither tab reads the flashcard map, marks no tab and reaches the trainer unchanged', async () => {
    await setStore({ doc: { word_progress: { [SMALLTALK[0]]: { lvl: 2, next: FAR_FUTURE } } } });
    await open('#stats?deck=smalltalk&mode=speak');
    const stats = await readStats();
    assert.deepEqual(stats.tabs, ['Flashcards', 'Writing exercise']);
    assert.deepEqual(stats.bars[2], ['10 Min', '2%', 1]);
    await page.click('.train-link');
    await page.waitForFunction(() => window.location.hash === '#trainer?deck=smalltalk&mode=speak');
  });
});

describe('routes and failures', () => {
  test('no deck id shows the deck list', async () => {
    await page.evaluate(() => { window.location.hash = '#stats'; });
    await page.waitForFunction(() => window.location.hash === '' || window.location.hash === '#');
    await page.waitForSelector('#page-decks:not(.hidden)');
    assert.equal(await page.isHidden('#page-stats'), true);
  });

  test('an unknown deck shows the error line, whose button leads to the deck list', async () => {
    await setStore();
    await open('#stats?deck=no_such_deck');
    assert.equal(
      await page.textContent('#stats-content'),
      'Error loading. Back',
    );
    await page.click('#stats-content .session-btn');
    await page.waitForSelector('#page-decks:not(.hidden)');
  });

  test('My Words counts only the listed phrases that some deck holds', async (t) => {
    if (!(await page.evaluate(() => typeof buildCustomItems === 'function'))) {
      t.skip('the My Words list is not built into this page yet');
      return;
    }
    await setStore({ list: [SMALLTALK[0], 'Held by no deck', SMALLTALK[1]] });
    await open('#stats?deck=user_custom');
    const stats = await readStats();
    assert.deepEqual([stats.total, stats.due], [2, 2]);
  });

  test('an empty My Words list is no failure: all counts 0, all bars empty', async () => {
    await setStore({ list: [] });
    await open('#stats?deck=user_custom');
    const stats = await readStats();
    assert.deepEqual([stats.total, stats.due, stats.learned, stats.inProgress], [0, 0, 0, 0]);
    assert.ok(stats.bars.every(([, width, count]) => width === '0%' && count === 0));
  });
});

describe('overlapping loads', () => {
  test('two quick tab changes end on the current tab, whichever load finishes last', async () => {
    await setStore({ doc: { word_progress_write: { 'Fixture 1': { lvl: 5, next: FAR_FUTURE } } } });
    const deck = deckFile({ titles: { en: 'Fixture' }, items: numberedItems('Fixture', 4) });
    const first = deferred();
    let requests = 0;
    await serveDecks(page, { 'fixture.json': deck }, {
      hold: (name) => (name === 'fixture.json' && ++requests === 1 ? first.promise : undefined),
    });
    // Every load's promise, so the test knows when the held one has ended.
    await page.evaluate(() => {
      window.__loads = [];
      window.__loadDeckData = loadDeckData;
      window.loadDeckData = (...args) => {
        const load = window.__loadDeckData(...args);
        window.__loads.push(load);
        return load;
      };
    });
    try {
      await page.evaluate(() => {
        document.getElementById('stats-content').innerHTML = '';
        window.location.hash = '#stats?deck=fixture&mode=write';
      });
      await page.waitForFunction(() => document.querySelector('#stats-content .no-decks'));
      await open('#stats?deck=fixture&mode=flash');
      first.resolve();
      await page.evaluate(async () => {
        await Promise.allSettled(window.__loads);
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      const stats = await readStats();
      assert.deepEqual(stats.tabs, ['Flashcards (active)', 'Writing exercise']);
      assert.equal(stats.learned, 0);
    } finally {
      await page.evaluate(() => { window.loadDeckData = window.__loadDeckData; });
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    }
  });
});
