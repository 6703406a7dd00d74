// A learner's day in the real program, driven through the window with the
// driver's key and pointer input where a learner uses keyboard or mouse:
// the first start, a change of language, a flashcard session with its
// recordings (left through the logo and resumed), writing mode, My Words
// with a verb hint, the statistics, the settings and a reset, then a quit
// with the window's own key and a restart. Each step checks what the screen
// and the data directory show and leaves pictures (both themes where they
// differ only in colour) in the build folder.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import webdriver from 'selenium-webdriver';

import { SCREEN, startDesktop, waitFor } from './harness.mjs';

const { Key } = webdriver;
const WEB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');
const readJson = (file) => JSON.parse(readFileSync(path.join(WEB, file), 'utf8'));
const VERBS = readJson('data/verbs.json').irregular_verbs;
const A1_ITEMS = readJson('data/flashcards/a1.json').items;
const SHIPPED_ORDER = ['user_custom', 'smalltalk', 'eu_pt_check', 'a1', 'test', 'compras', 'love'];
const A1_FLASH = 'vc_session:a1:10:flash';

let desktop;
let app;
before(async () => {
  // The desktop asks for Latin, which the interface does not speak, and for
  // dark colours: the first start shows German and dark.
  desktop = await startDesktop();
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  try {
    await app?.quit().catch(() => {});
  } finally {
    await desktop?.close();
  }
});

// ---------------------------------------------------------------------------
// Input as the learner gives it.

function actions() {
  return app.driver.actions({ async: true });
}

// A pointer click in the middle of the element, scrolled to first as a
// learner does when it lies below the window's fold.
async function clickOn(css) {
  const element = await app.find(css);
  await app.script("arguments[0].scrollIntoView({ block: 'nearest' });", element);
  await actions().move({ origin: element }).click().perform();
}

async function press(...keys) {
  await actions().sendKeys(...keys).perform();
}

// ---------------------------------------------------------------------------
// Reading the page and the data directory.

// Polls a script body until it returns something truthy; `args` reach it as
// arguments[0], ….
function inPageWait(what, check, { args = [], timeoutMs = 20000 } = {}) {
  return waitFor(what, () => app.script(check, ...args), timeoutMs);
}

const text = (css) => app.script('return document.querySelector(arguments[0])?.textContent ?? null;', css);

function readDoc() {
  return JSON.parse(desktop.readDataFile('app_data.json') ?? '{}');
}

function shell() {
  return app.script(`return {
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    themeIcon: document.getElementById('theme-btn').textContent,
    flag: document.getElementById('current-flag').textContent,
    stored: [localStorage.getItem(STORAGE_KEYS.LANG), localStorage.getItem(STORAGE_KEYS.THEME)],
    streak: document.querySelector('#streak-badge .streak-num')?.textContent,
  };`);
}

// A picture in the theme shown and, unless `one`, in the other theme too;
// the theme is switched back afterwards (only colours change, nothing is
// drawn anew).
let shotNumber = 0;
async function pictures(name, { one = false } = {}) {
  shotNumber += 1;
  const base = `day-${String(shotNumber).padStart(2, '0')}-${name}`;
  const theme = await app.script('return getTheme();');
  await app.screenshot(`${base}-${theme}`);
  if (one) return;
  const other = theme === 'dark' ? 'light' : 'dark';
  await app.script('setTheme(arguments[0]); updateThemeIcon();', other);
  await app.screenshot(`${base}-${other}`);
  await app.script('setTheme(arguments[0]); updateThemeIcon();', theme);
}

// The cards of a deck list built since the last call: every visit builds the
// list anew, and the cards read are marked so that a list still on screen
// from before never counts.
function deckList() {
  return inPageWait(
    'the deck list',
    `if (document.getElementById('page-decks').classList.contains('hidden')) return null;
     const cards = [...document.querySelectorAll('#deck-list .deck-card')];
     if (cards.length !== 7 || cards.some((card) => card.dataset.seen)) return null;
     return cards.map((card) => {
       card.dataset.seen = '1';
       return { id: card.dataset.deckId, title: card.querySelector('.deck-title').textContent,
                pct: card.querySelector('.progress-label').textContent };
     });`,
  );
}

async function goHomeThroughLogo() {
  await clickOn('#main-header .logo');
  return deckList();
}

// From the deck list through the mode and count choice to the first card.
async function openDeck(deckId, mode, limit = 10) {
  await clickOn(`.deck-card[data-deck-id="${deckId}"] .deck-title`);
  await inPageWait('the mode choice', "return Boolean(document.querySelector('.setup-box [data-mode]'));");
  await clickOn(`.setup-box [data-mode="${mode}"]`);
  await inPageWait('the card-count choice', "return Boolean(document.querySelector('.setup-box .count-btn'));");
  const available = await text('.setup-box .setup-line:nth-of-type(2)');
  await clickOn(`.count-btn[data-limit="${limit}"]`);
  return available;
}

// ---------------------------------------------------------------------------
// Flashcards.

// Waits for a card that the test has not seen yet, and for the answer before
// it to be stored (the card is shown while it is), and marks it seen; the
// card's recording player gets listeners that note when it really plays.
async function nextCard() {
  return inPageWait(
    'the next flashcard',
    `const card = document.getElementById('flashcard');
     if (!card || card.dataset.seen || _submitting || !document.getElementById('controls').classList.contains('hidden')) return null;
     card.dataset.seen = '1';
     window.__heard = { playing: false };
     document.getElementById('tts-player')?.addEventListener('playing', () => { window.__heard.playing = true; });
     return { word: trainerState.currentWord, front: card.querySelector('.card-front').textContent,
              progress: document.querySelector('.progress-text').textContent };`,
  );
}

// Turns the card with a key; gives the Portuguese text on its back.
async function flip(key = Key.SPACE) {
  await press(key);
  await inPageWait(
    'the back of the card',
    "return !document.querySelector('#flashcard .card-back').classList.contains('hidden') && !document.getElementById('controls').classList.contains('hidden');",
  );
  return text('#flashcard .card-back-text');
}

// Turns the card and waits until its recording plays: the player reported
// "playing" and its position moves on. A player that never gets there is
// described in the failure.
async function flipAndHear(key = Key.SPACE) {
  const back = await flip(key);
  const player = `const player = document.getElementById('tts-player');`;
  let heard;
  try {
    heard = await inPageWait(
      'the recording to play',
      `${player} return window.__heard.playing && player.currentTime > 0 && { src: player.src, rate: player.playbackRate };`,
      // The first playback in a fresh HOME builds GStreamer's registry: seconds.
      { timeoutMs: 60000 },
    );
  } catch (error) {
    const state = await app.script(`${player} return player && { playing: window.__heard.playing, src: player.src,
      paused: player.paused, time: player.currentTime, readyState: player.readyState,
      networkState: player.networkState, error: player.error?.code ?? null };`);
    throw new Error(`${error.message}: ${JSON.stringify(state)}`);
  }
  assert.match(heard.src, /^blob:/);
  assert.equal(heard.rate, 1);
  return back;
}

// An answer key; answers closer than half a second to the last one are
// dropped on purpose (a held key records one answer), so the key waits for
// that gap as a learner's hand does.
async function answer(key) {
  await inPageWait('the answer gap', 'return !_submitting && performance.now() - _lastSubmitAt >= SUBMIT_GAP_MS;');
  await press(key);
}

// The finished screen of the running session.
function finished() {
  return inPageWait('the finished screen', "return document.querySelector('.finished-box h2')?.textContent;");
}

// ---------------------------------------------------------------------------

describe("a learner's day", () => {
  let studied;
  let myWord;

  test('the first start opens German and dark on the deck list in the shipped order, writing nothing', async () => {
    const decks = await deckList();
    assert.deepEqual(decks.map((deck) => deck.id), SHIPPED_ORDER);
    assert.deepEqual(decks.find((deck) => deck.id === 'a1'), { id: 'a1', title: 'A1-Wortschatz (erweitert)', pct: '0%' });
    assert.equal(await text('#decks-title'), 'Karteikarten Sammlungen');
    assert.deepEqual(await shell(), {
      lang: 'de',
      theme: 'dark',
      themeIcon: '\u{1F319}',
      flag: '\u{1F1E9}\u{1F1EA}',
      stored: ['de', 'dark'],
      streak: '0',
    });
    const system = await app.script("return [navigator.language, matchMedia('(prefers-color-scheme: dark)').matches];");
    assert.match(system[0], /^la/i, 'the system asks for Latin');
    assert.equal(system[1], true, 'the system prefers dark colours');
    assert.equal((await app.windowRect()).width, SCREEN.width, 'opens maximized');
    assert.equal(desktop.readDataFile('app_data.json'), null);
    await pictures('first-start');
  });

  test('the language menu switches the interface to English', async () => {
    await clickOn('#lang-trigger');
    await inPageWait('the language menu', "return document.querySelector('.lang-dropdown').classList.contains('active');");
    await pictures('language-menu', { one: true });
    await clickOn('#lang-menu [data-lang="en"]');
    const decks = await deckList();
    assert.equal(await text('#decks-title'), 'Flashcard Collections');
    assert.deepEqual(decks.map((deck) => deck.id), SHIPPED_ORDER);
    assert.equal(decks.find((deck) => deck.id === 'a1').title, 'A1 Vocabulary (Extended)');
    const state = await shell();
    assert.deepEqual([state.lang, state.flag, state.stored[0]], ['en', '\u{1F1EC}\u{1F1E7}', 'en']);
    assert.equal(await app.script("return document.querySelector('.lang-dropdown').classList.contains('active');"), false);
    assert.deepEqual(
      await app.script("return [...document.querySelectorAll('#account-menu .item-label')].map((label) => label.textContent);"),
      ['Help', 'Settings'],
    );
  });

  test('ten cards of a1 with the keys, each recording heard, left through the logo, resumed and finished', async () => {
    assert.equal(await openDeck('a1', 'flash'), '200 cards available');
    let card = await nextCard();
    assert.equal(card.progress, '0 / 10 done');
    assert.equal(await text('#flashcard .card-label'), 'English');
    assert.equal(card.front, A1_ITEMS[card.word].en);
    await pictures('card-front');
    // The first card is answered wrong with "1": level 0, held back.
    assert.equal(await flipAndHear(Key.ARROW_DOWN), card.word);
    await pictures('card-back');
    const wrong = card.word;
    await answer('1');
    card = await nextCard();
    assert.notEqual(card.word, wrong, 'a card answered wrong is held back');
    let doc = readDoc();
    assert.equal(doc.word_progress[wrong].lvl, 0);
    assert.deepEqual(doc[A1_FLASH].ignore, [wrong]);
    assert.equal((await shell()).streak, '1');

    const right = [];
    for (let i = 0; i < 3; i += 1) {
      if (i > 0) card = await nextCard();
      await flipAndHear();
      right.push(card.word);
      await answer(i === 1 ? Key.ARROW_RIGHT : Key.ENTER);
    }
    card = await nextCard();
    assert.equal(card.progress, '3 / 10 done');

    // Leaving through the logo keeps the session; the same deck, mode and
    // count resume it with the same phrases and done list.
    await goHomeThroughLogo();
    doc = readDoc();
    assert.deepEqual(doc[A1_FLASH].history, right);
    const sessionCards = doc[A1_FLASH].cardIds;
    assert.equal(sessionCards.length, 10);
    await openDeck('a1', 'flash');
    card = await nextCard();
    assert.equal(card.progress, '3 / 10 done');
    assert.deepEqual(await app.script('return trainerState.sessionCards;'), sessionCards);

    // The other seven, the held-back one among them, all right.
    for (let i = 0; i < 7; i += 1) {
      if (i > 0) card = await nextCard();
      assert.equal(card.progress, `${3 + i} / 10 done`);
      await flipAndHear();
      await answer(Key.ENTER);
    }
    assert.equal(await finished(), '🎯 Session finished!');
    await pictures('session-finished');
    doc = readDoc();
    assert.equal(doc[A1_FLASH], undefined, 'a finished session is removed');
    assert.deepEqual(
      sessionCards.map((word) => doc.word_progress[word]?.lvl),
      sessionCards.map(() => 1),
    );
    studied = sessionCards;
  });

  test('writing mode: one answer typed right, one wrong', async () => {
    await clickOn('.finished-box .secondary');
    await deckList();
    await openDeck('a1', 'write');
    const first = await inPageWait(
      'the first writing card with its field focused',
      "return document.activeElement?.id === 'write-input' && trainerState.currentWord;",
    );
    assert.equal(await text('.writing-card .card-label'), 'English \u2192 PT');
    // Typed in lower case: capitals do not count.
    await press(first.toLowerCase(), Key.ENTER);
    assert.equal(
      await inPageWait('the right outcome', "return document.querySelector('#write-result .write-correct')?.textContent;"),
      '\u2713 Correct!',
    );
    // The next card comes by itself once the recording has played.
    const second = await inPageWait(
      'the second card',
      "return document.activeElement?.id === 'write-input' && !document.getElementById('write-input').disabled && document.querySelector('.progress-text').textContent === '1 / 10 done' && trainerState.currentWord;",
    );
    await press('nada disto', Key.ENTER);
    assert.equal(
      await inPageWait('the wrong outcome', "return document.querySelector('.write-next') && document.getElementById('write-result').textContent;"),
      `\u2717 Wrong \u2013 Correct: ${second}`,
    );
    await pictures('writing-wrong');
    const doc = readDoc();
    assert.deepEqual([doc.word_progress_write[first].lvl, doc.word_progress_write[second].lvl], [1, 0]);
    assert.equal(doc.word_progress[first].lvl, 1, 'flashcard progress is apart');
    // Enter brings the next card; the abort button ends the session.
    await press(Key.ENTER);
    await inPageWait('a fresh writing card', "return !document.querySelector('.write-next') && document.activeElement?.id === 'write-input';");
    await clickOn('.trainer-header .abort-btn');
    await deckList();
    assert.equal(readDoc()['vc_session:a1:10:write'], undefined);
  });

  test('a phrase with a verb hint goes to My Words and is studied there', async () => {
    await openDeck('smalltalk', 'flash');
    // Cards come in random order; four of the ten carry a verb hint.
    let card;
    for (let i = 0; i < 10; i += 1) {
      card = await nextCard();
      await flip();
      if (await app.script("return Boolean(document.querySelector('#flashcard .verb-highlight'));")) break;
      await answer(Key.ENTER);
    }
    assert.ok(await app.script("return Boolean(document.querySelector('#flashcard .verb-highlight'));"), 'a card with a verb hint');
    myWord = card.word;
    await clickOn('.card-container .bookmark-btn');
    await inPageWait('the add button to go', "return !document.querySelector('.card-container .bookmark-btn');");
    assert.equal(desktop.readDataFile('user_custom.json'), JSON.stringify([myWord]));

    await clickOn('#flashcard .verb-highlight');
    const popup = await inPageWait(
      'the verb hint',
      `const popup = document.querySelector('.verb-popup');
       return popup && { infinitive: popup.querySelector('.vp-infin').textContent,
         translation: popup.querySelector('.vp-trans').textContent,
         captions: [...popup.querySelectorAll('.vp-table caption')].map((caption) => caption.textContent),
         rows: popup.querySelectorAll('.vp-table tr').length,
         verb: Number(document.querySelector('#flashcard .verb-highlight').dataset.verbIdx) };`,
    );
    const verb = VERBS[popup.verb];
    assert.deepEqual(
      [popup.infinitive, popup.translation, popup.captions, popup.rows],
      [verb.infinitiv, verb.translations.en, ['Presente', 'Pretérito Perfeito'], 10],
    );
    await pictures('verb-hint');
    await clickOn('.verb-popup .vp-close');
    await inPageWait('the hint to close', "return !document.querySelector('.verb-popup-overlay');");
    // The back button quits the session.
    await clickOn('.trainer-header .back-btn');
    await deckList();

    assert.equal(await openDeck('user_custom', 'flash'), '1 cards available');
    card = await nextCard();
    assert.equal(card.word, myWord);
    assert.equal(card.progress, '0 / 1 done');
    assert.equal(await app.script("return document.querySelector('.card-container .bookmark-btn').classList.contains('remove-btn');"), true);
    await flipAndHear();
    assert.equal(await app.script("return Boolean(document.querySelector('#flashcard .verb-highlight'));"), true);
    await pictures('my-words-card');
    await answer(Key.ENTER);
    assert.equal(await finished(), '🎯 Session finished!');
    assert.equal(readDoc().word_progress[myWord].lvl, 1);
  });

  test('statistics of a1 in both modes', async () => {
    await clickOn('.finished-box .secondary');
    await deckList();
    await clickOn('.deck-card[data-deck-id="a1"] .stats-btn');
    const read = (mode) =>
      inPageWait(
        `the ${mode} statistics`,
        `const tab = document.querySelector('.stats-mode-tab.active');
         if (!tab || tab.dataset.mode !== arguments[0]) return null;
         return { boxes: [...document.querySelectorAll('.stat-box .stat-value')].map((value) => Number(value.textContent)),
                  bars: [...document.querySelectorAll('.bar-row .bar-count')].map((count) => Number(count.textContent)) };`,
        { args: [mode] },
      );
    const flash = await read('flash');
    // The ten studied phrases wait one minute, so some may be due again.
    const [total, due, learned, inProgress] = flash.boxes;
    assert.deepEqual([total, learned, inProgress], [200, 0, 10]);
    assert.ok(due >= 190 && due <= 200, `due ${due}`);
    assert.deepEqual(flash.bars, [190, 10, 0, 0, 0, 0]);
    await pictures('stats-flash');

    await clickOn('.stats-mode-tab[data-mode="write"]');
    const write = await read('write');
    assert.deepEqual([write.boxes[0], write.boxes[2], write.boxes[3]], [200, 0, 1]);
    assert.deepEqual(write.bars, [199, 1, 0, 0, 0, 0]);
    await pictures('stats-write', { one: true });
    await clickOn('.stats-header .back-btn');
    await deckList();
  });

  test('settings: sound off, 1280 × 800, the streak set by hand, then a reset', async () => {
    // The account menu opens while the pointer rests on it.
    await actions().move({ origin: await app.find('#account-trigger') }).perform();
    await clickOn('#account-menu .dropdown-item:nth-child(2)');
    await inPageWait('the settings', "return Boolean(document.querySelector('#settings-content .settings-container'));");
    assert.equal(await text('#settings-content h1'), 'Settings');
    const settings = () => app.script('return JSON.parse(localStorage.getItem(STORAGE_KEYS.SETTINGS));');

    await clickOn('.toggle-switch');
    assert.equal(await app.script("return document.getElementById('mute-toggle').checked;"), false);
    assert.deepEqual(await settings(), { muted: true, windowSize: null });

    // Choosing the entry, as the list's own popup does.
    await app.click('#resolution-select option[value="1280x800"]');
    const rect = await waitFor('the window at 1280 × 800', async () => {
      const r = await app.windowRect();
      return r.width === 1280 && r.height === 800 && r;
    });
    assert.deepEqual([rect.width, rect.height], [1280, 800]);
    assert.deepEqual(await app.script('return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];'), [1280, 800]);
    assert.deepEqual(await settings(), { muted: true, windowSize: { w: 1280, h: 800 } });

    await clickOn('#streak-input');
    await actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys('12', Key.TAB).perform();
    await inPageWait('the badge at 12', "return document.querySelector('#streak-badge .streak-num').textContent === '12';");
    const streak = await app.script('return [JSON.parse(localStorage.getItem(STORAGE_KEYS.STREAK)), todayStr()];');
    assert.deepEqual(streak[0], { count: 12, lastDate: streak[1] });
    assert.equal(await app.script("return document.querySelector('#streak-badge .streak-icon').classList.contains('streak-fire');"), true);
    await pictures('settings');

    await clickOn('.reset-link');
    await inPageWait('the confirmation', "return Boolean(document.getElementById('confirm-overlay'));");
    assert.equal(await text('.confirm-message'), 'Delete ALL progress, settings, and streak data? This cannot be undone.');
    await pictures('reset-confirmation');
    await clickOn('#confirm-ok');
    const decks = await deckList();
    assert.ok(decks.every((deck) => deck.pct === '0%'));
    assert.equal((await shell()).streak, '0');
    assert.deepEqual(readDoc(), {});
    assert.equal(desktop.readDataFile('user_custom.json'), JSON.stringify([myWord]), 'My Words stays');
    assert.equal(await settings(), null);
    assert.deepEqual((await shell()).stored, ['en', 'dark']);
    const after = await app.windowRect();
    assert.deepEqual([after.width, after.height], [1280, 800], 'the reset does not resize');
  });

  test('after a quit with Ctrl+Q and a restart: progress, session, theme, language and streak as left', async () => {
    await openDeck('a1', 'flash');
    const card = await nextCard();
    assert.equal(card.progress, '0 / 10 done');
    // With the progress gone the due order is the deck's again.
    assert.deepEqual(await app.script('return trainerState.sessionCards;'), studied);
    await flip();
    await answer(Key.ENTER);
    await nextCard();
    await goHomeThroughLogo();
    await clickOn('#theme-btn');
    assert.deepEqual((await shell()).stored, ['en', 'light']);
    const left = readDoc();

    await desktop.pressKeys('ctrl+q');
    await waitFor('the window to close', async () => {
      try {
        await desktop.xdotool('search', '--onlyvisible', '--name', '^Vocanta$');
        return false;
      } catch {
        return true;
      }
    });
    await app.quit().catch(() => {});
    app = await (await desktop.launch('vocanta')).loaded();

    const decks = await deckList();
    assert.deepEqual(decks.map((deck) => deck.id), SHIPPED_ORDER);
    assert.equal(await text('#decks-title'), 'Flashcard Collections');
    assert.deepEqual(await shell(), {
      lang: 'en',
      theme: 'light',
      themeIcon: '\u2600\uFE0F',
      flag: '\u{1F1EC}\u{1F1E7}',
      stored: ['en', 'light'],
      streak: '1',
    });
    assert.equal((await app.windowRect()).width, SCREEN.width, 'opens maximized again');
    await pictures('after-restart');

    // The data files, compact JSON in the XDG data directory.
    assert.equal(desktop.dataDir, path.join(desktop.env.XDG_DATA_HOME, 'com.vocanta.desktop'));
    const stored = desktop.readDataFile('app_data.json');
    assert.equal(stored, JSON.stringify(JSON.parse(stored)));
    assert.deepEqual(JSON.parse(stored), left);
    assert.deepEqual(Object.values(left.word_progress).map((record) => record.lvl), [1]);
    assert.equal(desktop.readDataFile('user_custom.json'), JSON.stringify([myWord]));

    await openDeck('a1', 'flash');
    const resumed = await nextCard();
    assert.equal(resumed.progress, '1 / 10 done');
    assert.deepEqual(await app.script('return trainerState.history;'), left[A1_FLASH].history);
  });
});
