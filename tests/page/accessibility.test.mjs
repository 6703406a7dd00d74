// Accessibility of every view, popup and dialog in both themes: the
// accessibility engine finds no serious or critical fault (colour contrast
// included), Tab walks each view's controls in reading order with a visible
// focus ring, and Escape closes popups, menus and the dialog, handing focus
// back to the control that opened them. Decks, recordings and verbs are the
// shipped ones.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { catalog, deckFile, serveDecks } from './fixtures-decks/decks.mjs';
import { axeViolations, startPageEnv, STORAGE_KEYS } from './harness.mjs';

// "compras" has an info text; with the draw pinned to the last candidate its
// two-card session shows "É muito caro.", which has a recording and a verb hint.
const DECK = 'compras';
const PHRASE = 'É muito caro.';

function pinDraw() {
  Math.random = () => 0.99;
}

let env;
// Each test's page; closed when the test ends, so the file never holds many.
let context = null;
before(async () => {
  env = await startPageEnv();
});
afterEach(async () => {
  await context?.close();
  context = null;
});
after(() => env.close());

async function open(hash, theme) {
  const opened = await env.openPage(hash, {
    init: pinDraw,
    storage: { [STORAGE_KEYS.THEME]: theme, [STORAGE_KEYS.LANG]: 'de' },
  });
  context = opened.context;
  return { page: opened.page, pageErrors: opened.pageErrors };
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
    await page.waitForSelector('.card-container .bookmark-btn');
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
  'keys popup on a flashcard': async (page) => {
    await VIEWS['flashcard front'](page);
    await page.keyboard.press('?');
    await page.waitForSelector('.keys-popup');
  },
  'update banner': async (page) => {
    await VIEWS['deck list'](page);
    await page.evaluate(() => showUpdateBanner('9.9.9'));
  },
};

// Shown controls whose name holds no letter: a glyph or emoji alone ("⭐",
// "×") is read out as the glyph's name, which the engine accepts.
function namesWithoutWords() {
  const nameOf = (el) => {
    const labelledBy = el.getAttribute('aria-labelledby');
    if (labelledBy) return labelledBy.split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' ');
    return el.getAttribute('aria-label') ?? (el.placeholder || el.textContent);
  };
  return [...document.querySelectorAll('button, a[href], input, select')]
    .filter((el) => el.checkVisibility({ visibilityProperty: true }) || el.matches('.toggle-switch input'))
    .filter((el) => !/\p{L}/u.test(nameOf(el)))
    .map((el) => el.outerHTML.slice(0, 120));
}

describe('accessibility engine', () => {
  for (const theme of ['light', 'dark']) {
    for (const [view, reach] of Object.entries(VIEWS)) {
      test(`${view}, ${theme} theme: no serious or critical fault, every control named in words`, async () => {
        const { page, pageErrors } = await open('', theme);
        await reach(page);
        assert.deepEqual(await axeViolations(page), []);
        assert.deepEqual(await page.evaluate(namesWithoutWords), []);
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
// whether a focus ring is drawn: the outline, or for a switch the shadow of
// its slider.
function focusedControl() {
  const el = document.activeElement;
  if (!el || el === document.body) return { name: 'body', ring: false };
  const ringEl = el.matches('.toggle-switch input') ? el.nextElementSibling : el;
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
    reach: async () => {},
    // Tabbing out of the menu closes it, so it opens again for each walk.
    beforeWalk: (page) => page.evaluate(() => _setMenuOpen(document.querySelector('.lang-dropdown'), true)),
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
      await page.waitForSelector('.card-container .bookmark-btn');
    },
    stops: [...FRAME, '.bookmark-btn', '#flashcard'],
  },
  'flashcard, back': {
    reach: async (page) => {
      await WALKS['flashcard, front'].reach(page);
      await page.keyboard.press('Space');
      await page.waitForSelector('#controls:not(.hidden)');
    },
    stops: [...FRAME, '.bookmark-btn', '#flashcard', '#play-btn', '#slow-btn', '.verb-highlight', '.control-btn', '.control-btn'],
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
    stops: ['.back-btn', '#mute-toggle', '#autoplay-toggle', '#resolution-select', '#streak-input', '#export-btn', '#import-btn', '.reset-link'],
  },
};

describe('Tab order and focus ring', () => {
  for (const [view, { reach, beforeWalk = async () => {}, header = HEADER, stops }] of Object.entries(WALKS)) {
    test(`${view}: the header, the view's controls in reading order, the footer; a ring on each, in both themes`, async () => {
      const { page, pageErrors } = await openFixtures('dark');
      await reach(page);
      for (const theme of ['dark', 'light']) {
        await page.evaluate((theme) => setTheme(theme), theme);
        await beforeWalk(page);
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

// Focuses `selector` without a pointer, as Tab would, and presses `key`.
async function pressOn(page, selector, key) {
  await page.evaluate((selector) => document.querySelector(selector).focus(), selector);
  await page.keyboard.press(key);
}

const isFocused = (page, selector) =>
  page.evaluate((selector) => document.activeElement === document.querySelector(selector), selector);

describe('Escape', () => {
  const flipped = async (page) => {
    await page.evaluate(() => startSession('first', 1, 'flash'));
    await page.waitForSelector('#flashcard');
    await page.keyboard.press('Space');
    await page.waitForSelector('#controls:not(.hidden)');
  };
  const cases = [
    { name: 'the deck info popup', opener: '.info-btn[data-deck="first"]', popup: '.deck-info-overlay', first: '.deck-info-close' },
    { name: 'the verb hint popup', before: flipped, opener: '.verb-highlight', popup: '.verb-popup-overlay', first: '.vp-close' },
    {
      name: 'the reset dialog, resetting nothing',
      before: async (page) => {
        await page.evaluate(() => setStreak(5));
        await page.evaluate(() => navigate('settings'));
        await page.waitForSelector('.reset-link');
      },
      opener: '.reset-link',
      popup: '#confirm-overlay',
      first: '#confirm-cancel',
      after: async (page) => assert.equal(await page.evaluate(() => loadStreak().count), 5),
    },
    { name: 'the language menu', opener: '#lang-trigger', popup: '.lang-dropdown.active', first: '#lang-menu [data-lang="en"]' },
    { name: 'the account menu', opener: '#account-trigger', popup: '.account-dropdown.active', first: '#account-menu .dropdown-item' },
  ];

  for (const { name, before = async () => {}, opener, popup, first, after = async () => {} } of cases) {
    test(`${name}: Enter on its control opens it, Tab stays inside, Escape closes it and focus goes back`, async () => {
      const { page, pageErrors } = await openFixtures();
      await before(page);
      await pressOn(page, opener, 'Enter');
      await page.waitForSelector(popup);
      const menu = popup.includes('dropdown');
      if (menu) {
        assert.equal(await page.getAttribute(opener, 'aria-expanded'), 'true');
        await page.keyboard.press('Tab');
      }
      assert.ok(await isFocused(page, first), `focus on ${first}`);
      if (!menu) {
        for (let i = 0; i < 3; i += 1) {
          await page.keyboard.press('Tab');
          assert.ok(await page.evaluate((popup) => document.querySelector(popup).contains(document.activeElement)
            || document.activeElement === document.body, popup), `Tab ${i + 1} left the popup`);
        }
      }
      await page.keyboard.press('Escape');
      assert.equal(await page.$(popup), null);
      assert.ok(await isFocused(page, opener), `focus back on ${opener}`);
      if (menu) assert.equal(await page.getAttribute(opener, 'aria-expanded'), 'false');
      assert.equal(await page.evaluate(() => document.getElementById('app').inert), false);
      await after(page);
      assert.deepEqual(pageErrors, []);
    });
  }
});

describe('names of the per-deck buttons', () => {
  // Each carries the deck's title in the learner's language; the glyphs stay.
  const cases = [
    { lang: 'en', names: ['Move up: Erstes', 'Move down: Erstes', 'Deck info: Erstes', 'Statistics: Erstes'] },
    { lang: 'de', names: ['Nach oben: Erstes', 'Nach unten: Erstes', 'Deck-Info: Erstes', 'Statistiken: Erstes'] },
    { lang: 'fr', names: ['Monter\u00a0: Erstes', 'Descendre\u00a0: Erstes', 'Infos du paquet\u00a0: Erstes', 'Statistiques\u00a0: Erstes'] },
    { lang: 'it', names: ['Sposta su: Erstes', 'Sposta giù: Erstes', 'Info mazzo: Erstes', 'Statistiche: Erstes'] },
  ];
  for (const { lang, names } of cases) {
    test(`${lang}: ${names.join(', ')}`, async () => {
      const { page, pageErrors } = await openFixtures();
      await page.evaluate((lang) => {
        setLang(lang);
        document.getElementById('deck-list').innerHTML = '';
        showDecks();
      }, lang);
      await page.waitForSelector(`.deck-card[data-deck-id="first"] .stats-btn[aria-label="${names[3]}"]`);
      const shown = await page.evaluate(() => [...document.querySelectorAll('.deck-card[data-deck-id="first"] button:not(.deck-title)')]
        .map((button) => [button.getAttribute('aria-label'), button.textContent]));
      assert.deepEqual(shown, names.map((name, i) => [name, ['\u25B2', '\u25BC', '\u2139\uFE0F', '\u{1F4CA}'][i]]));
      for (const name of names) assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
      assert.deepEqual(pageErrors, []);
    });
  }

  test('a title with markup and quotation marks stays text in the name', async () => {
    const { page } = await openFixtures();
    await page.evaluate(() => {
      document.getElementById('deck-list').innerHTML = '';
      setLang('en');
      appendDeckCard(document.getElementById('deck-list'), 'odd', 'Say "olá" & <b>$&</b>', 0, false, '');
    });
    assert.equal(await page.getAttribute('.deck-card[data-deck-id="odd"] .stats-btn', 'aria-label'), 'Statistics: Say "olá" & <b>$&</b>');
  });
});

describe('keys at a glance', () => {
  const rows = (page) => page.evaluate(() => [...document.querySelectorAll('.keys-popup .keys-row')]
    .map((row) => [row.querySelector('dt').textContent, row.querySelector('dd').textContent]));
  const GENERAL_DE = [['?', 'Diese Tasten zeigen'], ['Esc', 'Popup oder Menü schließen']];

  test('"?" on a flashcard lists its keys; the focus stays inside; Escape closes and hands the focus back', async () => {
    const { page, pageErrors } = await openFixtures();
    await page.evaluate(() => startSession('first', 1, 'flash'));
    await page.waitForSelector('#flashcard');
    await page.focus('#flashcard');
    await page.keyboard.press('?');
    await page.waitForSelector('.keys-popup');
    assert.deepEqual(await rows(page), [
      ['Leertaste / ↓', 'Karte umdrehen'],
      ['1 / ←', 'Falsch'],
      ['Enter / →', 'Richtig'],
      ['Strg+Z', 'Letzte Antwort zurücknehmen'],
      ...GENERAL_DE,
    ]);
    assert.equal(await page.getByRole('dialog', { name: 'Tastenkürzel' }).count(), 1);
    assert.ok(await isFocused(page, '.keys-close'));
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Tab');
      assert.ok(await page.evaluate(() => document.querySelector('.keys-overlay').contains(document.activeElement)
        || document.activeElement === document.body), `Tab ${i + 1} left the popup`);
    }
    // The card beneath takes no key while the list is open, wherever the
    // focus is.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => trainerState.isFlipped), false);
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.keys-overlay'), null);
    assert.ok(await isFocused(page, '#flashcard'), 'focus back on the card');
    assert.equal(await page.evaluate(() => document.getElementById('app').inert), false);
    assert.deepEqual(pageErrors, []);
  });

  test('on the deck list only the general keys; "?" again and a click on the backdrop close it', async () => {
    const { page } = await openFixtures();
    await page.keyboard.press('?');
    await page.waitForSelector('.keys-popup');
    assert.deepEqual(await rows(page), GENERAL_DE);
    await page.keyboard.press('?');
    assert.equal(await page.$('.keys-overlay'), null);
    await page.keyboard.press('?');
    await page.mouse.click(5, 5);
    assert.equal(await page.$('.keys-overlay'), null);
  });

  test('in writing mode the writing keys, in English; "?" in the answer field is a character', async () => {
    const { page } = await openFixtures();
    await page.evaluate(() => setLang('en'));
    await page.evaluate(() => startSession('first', 1, 'write'));
    await page.waitForSelector('#write-input:focus');
    await page.keyboard.press('?');
    assert.equal(await page.inputValue('#write-input'), '?');
    assert.equal(await page.$('.keys-overlay'), null);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('?');
    await page.waitForSelector('.keys-popup');
    assert.deepEqual(await rows(page), [
      ['Enter', 'Check the answer, then go on'],
      ['Ctrl+Z', 'Undo the last answer'],
      ['?', 'Show these keys'],
      ['Esc', 'Close a popup or menu'],
    ]);
  });

  test('while another popup holds the focus "?" opens nothing', async () => {
    const { page } = await openFixtures();
    await pressOn(page, '.info-btn[data-deck="first"]', 'Enter');
    await page.waitForSelector('.deck-info-overlay');
    await page.keyboard.press('?');
    assert.equal(await page.$('.keys-overlay'), null);
  });
});

describe('keys on a flipped card', () => {
  const level = (page) => page.evaluate(async () => (await loadAllWordProgress('flash'))['Como está?']?.lvl);

  test('Enter on an answer button reached by keyboard presses that button; after a click Enter answers right', async () => {
    const { page, pageErrors } = await openFixtures();
    await page.evaluate(() => startSession('first', 1, 'flash'));
    await page.waitForSelector('#flashcard');
    await page.keyboard.press('Space');
    await pressOn(page, '.control-btn.wrong', 'Enter');
    // The one-card session draws the same phrase again, and the card holds the focus.
    await page.waitForFunction(() => document.activeElement?.id === 'flashcard');
    assert.equal(await level(page), 0);
    await page.evaluate(() => {
      _lastSubmitAt = -Infinity;
    });
    await page.keyboard.press('Space');
    await page.waitForSelector('#controls:not(.hidden)');
    // A pointer click leaves focus on the play button without a ring; the
    // card's Enter still answers right.
    await page.click('#play-btn');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.finished-box');
    assert.equal(await level(page), 1);
    assert.deepEqual(pageErrors, []);
  });
});

describe('keys on a control reached by keyboard', () => {
  // prevented: whether the page shell's card keys took the key (a link does
  // not scroll the page); done: the key's effect, once it has run.
  const cases = [
    { focus: '#theme-btn', key: 'Space', prevented: false, done: () => document.documentElement.dataset.theme === 'light' },
    { focus: '.logo', key: 'Space', prevented: true, done: () => window.__prevented.length === 1 },
    { focus: '.deck-title[data-deck="second"]', key: 'Enter', prevented: false, done: () => location.hash === '#trainer?deck=second' },
    {
      focus: '.sort-down[data-deck="first"]', key: 'Space', prevented: false,
      done: () => [...document.querySelectorAll('.deck-card')].map((card) => card.dataset.deckId).join() === 'user_custom,second,first',
    },
  ];
  for (const { focus, key, prevented, done } of cases) {
    test(`${key} on ${focus}`, async () => {
      const { page, pageErrors } = await openFixtures();
      await page.evaluate(() => {
        window.__prevented = [];
        window.addEventListener('keydown', (event) => window.__prevented.push(event.defaultPrevented));
      });
      await pressOn(page, focus, key);
      await page.waitForFunction(done);
      assert.deepEqual(await page.evaluate(() => window.__prevented), [prevented]);
      assert.deepEqual(pageErrors, []);
    });
  }

  test('Tab out of an open menu closes it', async () => {
    const { page } = await openFixtures();
    await pressOn(page, '#lang-trigger', 'Enter');
    await page.waitForSelector('.lang-dropdown.active');
    for (let i = 0; i < 5; i += 1) await page.keyboard.press('Tab');
    assert.ok(await isFocused(page, '#account-trigger'));
    assert.equal(await page.$('.lang-dropdown.active'), null);
    assert.equal(await page.getAttribute('#lang-trigger', 'aria-expanded'), 'false');
  });
});

describe('the face-down card', () => {
  const NAMES = { de: 'Karte umdrehen', en: 'Turn the card', fr: 'Retourner la carte', it: 'Gira la carta' };

  test('a button named in the learner\'s language, then by its front, that turns the card; turned, it is no button', async () => {
    const { page, pageErrors } = await openFixtures();
    for (const [lang, name] of Object.entries(NAMES)) {
      await page.evaluate((lang) => setLang(lang), lang);
      await page.evaluate(() => startSession('first', 1, 'flash'));
      await page.waitForFunction(() => trainerState?.currentWord && document.getElementById('flashcard'));
      const front = `${await page.locator('.card-label').textContent()} ${await page.locator('.card-front').textContent()}`;
      const card = page.getByRole('button', { name: `${name} ${front}`, exact: true });
      assert.equal(await card.count(), 1, lang);
      assert.equal(await card.getAttribute('id'), 'flashcard');
      // A screen reader presses it as a click; the keyboard with Enter.
      if (lang === 'it') await card.click();
      else await pressOn(page, '#flashcard', 'Enter');
      await page.waitForSelector('#controls:not(.hidden)');
      assert.equal(await page.getByRole('button', { name }).count(), 0, lang);
      // The Enter that turned the card answered nothing.
      assert.equal(await page.evaluate(() => trainerState.history.length), 0, lang);
      await page.evaluate(() => quitSession());
    }
    assert.deepEqual(pageErrors, []);
  });

  test('Space on the card reached by keyboard turns it, and a held Enter does not answer it', async () => {
    const { page, pageErrors } = await openFixtures();
    await page.evaluate(() => startSession('first', 1, 'flash'));
    await page.waitForSelector('#flashcard[role="button"]');
    await pressOn(page, '#flashcard', 'Space');
    await page.waitForSelector('#controls:not(.hidden)');
    await page.evaluate(() => quitSession());
    await page.evaluate(() => startSession('first', 1, 'flash'));
    await page.waitForSelector('#flashcard[role="button"]');
    await page.evaluate(() => document.getElementById('flashcard').focus());
    await page.keyboard.down('Enter');
    await page.keyboard.down('Enter');
    await page.keyboard.down('Enter');
    await page.keyboard.up('Enter');
    assert.deepEqual(await page.evaluate(() => [trainerState.isFlipped, trainerState.history.length]), [true, 0]);
    assert.deepEqual(pageErrors, []);
  });
});
