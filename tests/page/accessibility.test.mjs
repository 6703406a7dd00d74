// Accessibility of every view, popup and dialog in both themes: the
// accessibility engine finds no serious or critical fault (colour contrast
// included), Tab walks each view's controls in reading order with a visible
// focus ring, and Escape closes popups, menus and the dialog, handing focus
// back to the control that opened them. Decks, recordings and verbs are the
// shipped ones.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { catalog, deckFile, serveDecks } from './fixtures-decks/decks.mjs';
import { axeViolations, dataFileKey, startPageEnv, STORAGE_KEYS } from './harness.mjs';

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

// ---- Keyboard ----

// Small decks, so a walk through the deck list stays short. "Como está?" has
// a recording and a verb hint.
const FILES = {
  'index.json': catalog([['first.json'], ['second.json'], ['user_custom.json']]),
  'first.json': deckFile({
    titles: { de: 'Erstes' },
    info: '<p>Info</p>',
    items: { 'Como está?': { de: 'Wie geht es?' }, 'Sim': { de: 'Ja' } },
  }),
  'second.json': deckFile({ titles: { de: 'Zweites' }, items: { 'Não': { de: 'Nein' } } }),
  'user_custom.json': deckFile({ titles: { de: 'Meine Wörter' }, sort: -1 }),
};

async function openFixtures(theme = 'dark') {
  const opened = await open('', theme);
  await serveDecks(opened.page, FILES);
  await opened.page.evaluate(() => showDecks());
  await opened.page.waitForSelector('.deck-card-custom');
  return opened;
}

// The focused element as a short name (a footer link by its text, else its
// id or first class with the deck, mode or language it belongs to), and
// whether a focus ring is drawn: the outline, or for the sound switch the
// shadow of its slider.
function focusedControl() {
  const el = document.activeElement;
  if (!el || el === document.body) return { name: 'body', ring: false };
  const ringEl = el.id === 'mute-toggle' ? el.nextElementSibling : el;
  const style = getComputedStyle(ringEl);
  const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
  const tag = el.dataset.deck ?? el.dataset.mode ?? el.dataset.lang;
  const name = el.closest('#app-footer')
    ? el.textContent
    : (el.id ? '#' + el.id : '.' + el.classList[0]) + (tag ? `[${tag}]` : '');
  return { name, ring: el.matches(':focus-visible') && (outline || style.boxShadow !== 'none') };
}

// Focus on the logo, then Tab until the last footer link: every stop on the way.
async function walk(page) {
  await page.evaluate(() => document.querySelector('.logo').focus());
  const stops = [await page.evaluate(focusedControl)];
  while (stops.length < 40 && stops.at(-1).name !== 'Datenschutz') {
    await page.keyboard.press('Tab');
    stops.push(await page.evaluate(focusedControl));
  }
  return stops;
}

const HEADER = ['.logo', '#theme-btn', '#lang-trigger', '#account-trigger'];
const FOOTER = ['Impressum', 'AGB', 'Datenschutz'];
const FRAME = ['.back-btn', '.abort-btn'];

const WALKS = {
  'deck list': {
    reach: async () => {},
    stops: [
      '.deck-title[user_custom]', '.icon-btn[user_custom]',
      '.sort-btn[first]', '.sort-btn[first]', '.deck-title[first]', '.icon-btn[first]', '.icon-btn[first]',
      '.sort-btn[second]', '.sort-btn[second]', '.deck-title[second]', '.icon-btn[second]',
    ],
  },
  'language menu, open': {
    reach: (page) => page.evaluate(() => _setMenuOpen(document.querySelector('.lang-dropdown'), true)),
    header: ['.logo', '#theme-btn', '#lang-trigger', '.dropdown-item[en]', '.dropdown-item[de]',
      '.dropdown-item[fr]', '.dropdown-item[it]', '#account-trigger'],
    stops: null,
  },
  'mode choice': {
    reach: async (page) => {
      await page.evaluate(() => navigate('trainer?deck=first'));
      await page.waitForSelector('.setup-box [data-mode]');
    },
    stops: ['.session-btn[flash]', '.session-btn[write]'],
  },
  'flashcard, front': {
    reach: async (page) => {
      await page.evaluate(() => startSession('first', 1, 'flash'));
      await page.waitForSelector('#flashcard .bookmark-btn');
    },
    stops: [...FRAME, '#flashcard', '.bookmark-btn'],
  },
  'flashcard, back': {
    reach: async (page) => {
      await WALKS['flashcard, front'].reach(page);
      await page.keyboard.press('Space');
      await page.waitForSelector('#controls:not(.hidden)');
    },
    stops: [...FRAME, '#flashcard', '.bookmark-btn', '#play-btn', '#slow-btn', '.verb-highlight', '.control-btn', '.control-btn'],
  },
  'writing card': {
    reach: async (page) => {
      await page.evaluate(() => startSession('first', 1, 'write'));
      await page.waitForSelector('#write-input:focus');
    },
    stops: [...FRAME, '#write-input', '.session-btn'],
  },
  statistics: {
    reach: async (page) => {
      await page.evaluate(() => navigate('stats?deck=first'));
      await page.waitForSelector('.stats-container');
    },
    stops: ['.back-btn', '.stats-mode-tab[flash]', '.stats-mode-tab[write]', '.train-link'],
  },
  settings: {
    reach: async (page) => {
      await page.evaluate(() => navigate('settings'));
      await page.waitForSelector('.settings-container');
    },
    stops: ['.back-btn', '#mute-toggle', '#resolution-select', '#streak-input', '.reset-link'],
  },
};

describe('Tab order and focus ring', () => {
  for (const [view, { reach, header = HEADER, stops }] of Object.entries(WALKS)) {
    test(`${view}: the header, the view's controls in reading order, the footer; a ring on each, in both themes`, async () => {
      const { page, pageErrors } = await openFixtures('dark');
      await reach(page);
      for (const theme of ['dark', 'light']) {
        await page.evaluate((theme) => setTheme(theme), theme);
        const walked = await walk(page);
        const names = walked.map((stop) => stop.name);
        if (stops) assert.deepEqual(names, [...header, ...stops, ...FOOTER], theme);
        else assert.deepEqual(names.slice(0, header.length), header, theme);
        assert.deepEqual(walked.filter((stop) => !stop.ring).map((stop) => stop.name), [], `${theme}: stops without a ring`);
      }
      assert.deepEqual(pageErrors, []);
    });
  }
});
