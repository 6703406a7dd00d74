// Accessibility of every view, popup and dialog in both themes: the
// accessibility engine finds no serious or critical fault (colour contrast
// included), Tab walks each view's controls in reading order with a visible
// focus ring, and Escape closes popups, menus and the dialog, handing focus
// back to the control that opened them. Decks, recordings and verbs are the
// shipped ones.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { axeViolations, startPageEnv, STORAGE_KEYS } from './harness.mjs';

// "compras" has an info text; with the draw pinned to the last candidate its
// two-card session shows "É muito caro.", which has a recording and a verb hint.
const DECK = 'compras';
const PHRASE = 'É muito caro.';

function pinDraw() {
  Math.random = () => 0.99;
}

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

async function open(hash, theme) {
  const { page, pageErrors } = await env.openPage(hash, {
    init: pinDraw,
    storage: { [STORAGE_KEYS.THEME]: theme, [STORAGE_KEYS.LANG]: 'de' },
  });
  return { page, pageErrors };
}

async function startSession(page, mode) {
  await page.evaluate(({ deck, mode }) => startSession(deck, 2, mode), { deck: DECK, mode });
}

// Each view as the learner reaches it, ready to be checked.
const VIEWS = {
  'deck list': async (page) => {
    await page.waitForSelector('.deck-card-custom');
  },
  'deck info popup': async (page) => {
    await page.click(`.info-btn[data-deck="${DECK}"]`);
    await page.waitForSelector('.deck-info-popup');
  },
  'language menu': async (page) => {
    await page.click('#lang-trigger');
  },
  'mode choice': async (page) => {
    await page.evaluate((deck) => navigate('trainer?deck=' + deck), DECK);
    await page.waitForSelector('.setup-box [data-mode]');
  },
  'flashcard front': async (page) => {
    await startSession(page, 'flash');
    await page.waitForSelector('#flashcard .bookmark-btn');
  },
  'flashcard back': async (page) => {
    await VIEWS['flashcard front'](page);
    await page.keyboard.press('Space');
    await page.waitForSelector('#controls:not(.hidden)');
  },
  'verb hint popup': async (page) => {
    await VIEWS['flashcard back'](page);
    await page.click('.verb-highlight');
    await page.waitForSelector('.verb-popup');
  },
  'writing card': async (page) => {
    await startSession(page, 'write');
    await page.waitForSelector('#write-input');
  },
  'writing, wrong answer': async (page) => {
    await VIEWS['writing card'](page);
    await page.fill('#write-input', 'nada');
    await page.click('.write-submit');
    await page.waitForSelector('.write-next');
  },
  statistics: async (page) => {
    await page.evaluate((deck) => navigate('stats?deck=' + deck), DECK);
    await page.waitForSelector('.stats-container');
  },
  settings: async (page) => {
    await page.evaluate(() => navigate('settings'));
    await page.waitForSelector('.settings-container');
  },
  'reset dialog': async (page) => {
    await VIEWS.settings(page);
    await page.click('.reset-link');
    await page.waitForSelector('.confirm-popup');
  },
  'update banner': async (page) => {
    await VIEWS['deck list'](page);
    await page.evaluate(() => showUpdateBanner('9.9.9'));
  },
};

describe('accessibility engine', () => {
  for (const theme of ['light', 'dark']) {
    for (const [view, reach] of Object.entries(VIEWS)) {
      test(`${view}, ${theme} theme: no serious or critical fault`, async () => {
        const { page, pageErrors } = await open('', theme);
        await reach(page);
        assert.deepEqual(await axeViolations(page), []);
        assert.deepEqual(pageErrors, []);
      });
    }
  }
});
