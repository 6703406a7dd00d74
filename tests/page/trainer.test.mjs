// The trainer in the browser runtime: setup screens, sessions from start to
// finish, the answer guard, the keys, leaving and resuming, and the order of
// an answer's writes. Decks are fixtures; recordings and sounds are the
// shipped ones.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { catalog, deckFile, serveDecks } from './fixtures-decks/decks.mjs';
import { dataFileKey, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');
const LIST_KEY = dataFileKey('user_custom.json');

// Runs before the page's scripts: every play() is noted with the file the
// player's Blob URL was made from, every effect sound started with its file, every write of the data document is kept,
// and the draw can be pinned (window.__random). Effect sounds are muted
// through the settings module's own record.
function instrument() {
  window.__plays = [];
  window.__docWrites = [];
  const blobSource = new Map();
  const blob = Response.prototype.blob;
  Response.prototype.blob = async function () {
    const body = await blob.call(this);
    blobSource.set(body, decodeURIComponent(new URL(this.url).pathname.slice(1)));
    return body;
  };
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (body) => {
    const url = createObjectURL(body);
    blobSource.set(url, blobSource.get(body));
    return url;
  };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    window.__plays.push({ file: blobSource.get(this.src) ?? this.src, id: this.id, rate: this.playbackRate, volume: this.volume });
    return play.call(this);
  };
  // Effect sounds: the fetched bytes, the decoded sound and each start of it.
  const arrayBuffer = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = async function () {
    const bytes = await arrayBuffer.call(this);
    blobSource.set(bytes, decodeURIComponent(new URL(this.url).pathname.slice(1)));
    return bytes;
  };
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = async function (bytes) {
    const file = blobSource.get(bytes);
    const sound = await decode.call(this, bytes);
    blobSource.set(sound, file);
    return sound;
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    window.__plays.push({ file: blobSource.get(this.buffer), id: '', rate: this.playbackRate.value, volume: _effectOutput.gain.value });
    return start.apply(this, args);
  };
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === 'vc_app_app_data.json') window.__docWrites.push(JSON.parse(value));
    return setItem.call(this, key, value);
  };
  const random = Math.random;
  Math.random = () => (typeof window.__random === 'number' ? window.__random : random());
}

const TWO = deckFile({
  titles: { de: 'Zwei', en: 'Two' },
  items: {
    'Bom dia': { de: 'Guten Morgen', en: 'Good morning', lvl: 0, next: 0 },
    Amor: { de: 'Liebe', lvl: 0, next: 0 },
  },
});
const FIVE = deckFile({
  items: Object.fromEntries(['A', 'B', 'C', 'D', 'E'].map((w) => [w, { de: `de ${w}`, en: `en ${w}`, lvl: 0, next: 0 }])),
});
const FILES = {
  'index.json': catalog([['two.json'], ['five.json'], ['user_custom.json']]),
  'two.json': TWO,
  'five.json': FIVE,
  'user_custom.json': deckFile({ titles: { de: 'Meine Wörter', en: 'My Words' } }),
};

let env;
let page;

before(async () => {
  env = await startPageEnv();
  ({ page } = await env.openPage('', { init: instrument, storage: { [STORAGE_KEYS.LANG]: 'en' } }));
  await serveDecks(page, FILES);
});
after(() => env.close());

// A clean store and a clean session state, on the deck list.
async function reset({ doc, list, random = 0 } = {}) {
  await page.evaluate(
    ({ doc, list, random, DOC_KEY, LIST_KEY }) => {
      trainerState = null;
      _lastSubmitAt = -Infinity;
      localStorage.removeItem(DOC_KEY);
      localStorage.removeItem(LIST_KEY);
      if (doc) localStorage.setItem(DOC_KEY, JSON.stringify(doc));
      if (list) localStorage.setItem(LIST_KEY, JSON.stringify(list));
      window.__random = random;
      saveSettings({ ...loadSettings(), muted: false });
      window.__plays = [];
      window.__docWrites = [];
    },
    { doc, list, random, DOC_KEY, LIST_KEY },
  );
  await go('');
}

// Sets the fragment and waits for the routing pass it causes.
async function go(fragment) {
  await page.evaluate((fragment) => {
    if (window.location.hash === '#' + fragment || (fragment === '' && window.location.hash === '')) return undefined;
    return new Promise((resolve) => {
      window.addEventListener('hashchange', () => resolve(), { once: true });
      window.location.hash = '#' + fragment;
    });
  }, fragment);
}

// Waits until a new card (a #flashcard other than the one on screen now) or
// the finished box is drawn after `action`, and an answer it gave is stored
// (the next card is shown while it is).
async function nextScreen(action) {
  await page.evaluate(() => document.getElementById('flashcard')?.setAttribute('data-seen', ''));
  await action();
  await page.waitForFunction(
    () => (document.querySelector('#flashcard:not([data-seen])') || document.querySelector('.finished-box')) && !_submitting,
  );
}

// Opens a session through the two setup screens and waits for its first card.
async function openSession(deckId, countLabel) {
  await go(`trainer?deck=${deckId}`);
  await page.locator('.setup-box [data-mode="flash"]').click();
  await nextScreen(() => page.locator('.count-btn', { hasText: countLabel }).click());
}

function state() {
  return page.evaluate(() => ({
    current: trainerState?.currentWord ?? null,
    flipped: trainerState?.isFlipped ?? null,
    progress: document.querySelector('.progress-text')?.textContent ?? null,
    controlsHidden: document.getElementById('controls')?.classList.contains('hidden') ?? null,
    backHidden: document.querySelector('.card-back')?.classList.contains('hidden') ?? null,
  }));
}

function storedDoc() {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '{}'), DOC_KEY);
}

// Flips the card by key and answers it; the guard's last time is cleared
// first, as if the learner had paused.
async function answer(correct) {
  await page.keyboard.press('Space');
  await page.evaluate(() => {
    _lastSubmitAt = -Infinity;
  });
  await nextScreen(() => page.keyboard.press(correct ? 'Enter' : '1'));
}

describe('setup screens', () => {
  test('mode choice, then the four counts whatever the deck size, with "All (n)"', async () => {
    await reset();
    await go('trainer?deck=two');
    await page.waitForSelector('.setup-box [data-mode]');
    assert.equal(await page.locator('.setup-box h2').textContent(), 'Two');
    assert.deepEqual(await page.locator('.setup-box .session-btn').allTextContents(), ['Flashcards', 'Writing exercise']);
    await page.locator('[data-mode="flash"]').click();
    assert.deepEqual(await page.locator('.setup-box .setup-line').allTextContents(), ['Flashcards', '2 cards available']);
    assert.deepEqual(await page.locator('.count-btn').allTextContents(), ['10', '20', '30', 'All (2)']);
  });

  test('an empty My Words deck: "All (0)" leads back to the mode choice, "10" finishes at once with the finish sound', async () => {
    await reset({ list: [] });
    await go('trainer?deck=user_custom');
    await page.locator('[data-mode="flash"]').click();
    assert.equal(await page.locator('.setup-line').nth(1).textContent(), '0 cards available');
    await page.locator('.count-btn', { hasText: 'All (0)' }).click();
    await page.waitForSelector('.setup-box [data-mode="flash"]');
    assert.match(await page.evaluate(() => window.location.hash), /limit=0/);
    await page.locator('[data-mode="flash"]').click();
    await page.locator('.count-btn', { hasText: '10' }).click();
    await page.waitForSelector('.finished-box');
    await page.waitForFunction(() => window.__plays.some((p) => p.file === 'sounds/finish.wav'));
    assert.deepEqual(await page.evaluate(() => window.__plays.map((p) => [p.file, p.volume])), [['sounds/finish.wav', 0.5]]);
    assert.equal((await storedDoc())['vc_session:user_custom:10:flash'], undefined);
  });

  test('a deck that cannot be loaded shows the error line and a way back', async () => {
    await reset();
    await go('trainer?deck=missing&limit=10');
    await page.waitForSelector('.trainer-error');
    assert.equal(await page.locator('.trainer-error').textContent(), 'Error loading deck.');
    await page.locator('#trainer-content .session-btn', { hasText: 'Back' }).click();
    await page.waitForFunction(() => !document.getElementById('page-decks').classList.contains('hidden'));
  });
});

describe('a session from start to finish', () => {
  test('a 2-phrase deck with "10": 2 cards stored under 10, counted up to 2 of 2, then finished and cleared', async () => {
    await reset();
    await openSession('two', '10');
    assert.deepEqual((await storedDoc())['vc_session:two:10:flash'], { cardIds: ['Bom dia', 'Amor'], history: [], ignore: [] });
    assert.equal((await state()).progress, '0 / 2 done');
    await answer(true);
    assert.equal((await state()).progress, '1 / 2 done');
    assert.equal(await page.locator('.progress-fill').getAttribute('style'), 'width: 50%');
    await answer(true);
    await page.waitForSelector('.finished-box h2');
    assert.equal(await page.locator('.finished-box h2').textContent(), '🎯 Session finished!');
    const doc = await storedDoc();
    assert.equal(doc['vc_session:two:10:flash'], undefined);
    assert.deepEqual(Object.keys(doc.word_progress).sort(), ['Amor', 'Bom dia']);
    assert.equal(doc.word_progress.Amor.lvl, 1);
  });

  test('"Again" starts a new session although only the stamp of the address differs', async () => {
    await page.locator('.finished-box .again-btn').click();
    await page.waitForSelector('#flashcard');
    assert.equal((await state()).progress, '0 / 2 done');
    assert.deepEqual((await storedDoc())['vc_session:two:10:flash'].history, []);
  });

  test('held back: A and B wrong bring A back; a fourth wrong answer frees the oldest held-back phrase', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    const seen = [(await state()).current];
    for (let i = 0; i < 4; i += 1) {
      await answer(false);
      seen.push((await state()).current);
    }
    assert.deepEqual(seen, ['A', 'B', 'C', 'D', 'A']);
    assert.deepEqual((await storedDoc())['vc_session:five:10:flash'].ignore, ['B', 'C', 'D']);

    await reset({ random: 0.99 });
    await go('trainer?deck=two&limit=10&mode=flash');
    await page.waitForSelector('#flashcard');
    const two = [(await state()).current];
    for (let i = 0; i < 2; i += 1) {
      await answer(false);
      two.push((await state()).current);
    }
    assert.deepEqual(two, ['Amor', 'Bom dia', 'Bom dia']);
  });

  // The session record on disk never counts an answer whose progress record
  // is missing: both land in the same write.
  test('the progress record and the session record of an answer land in one write', async () => {
    await reset();
    await openSession('two', '10');
    await page.evaluate(() => {
      window.__docWrites = [];
    });
    await answer(true);
    const writes = await page.evaluate(() => window.__docWrites);
    assert.equal(writes.length, 1);
    assert.equal(writes[0].word_progress['Bom dia'].lvl, 1);
    assert.deepEqual(writes[0]['vc_session:two:10:flash'].history, ['Bom dia']);
  });

  test('a phrase without the interface language shows German under the interface language\'s label', async () => {
    await reset({ random: 0 });
    await go('trainer?deck=two&limit=10');
    await page.waitForSelector('#flashcard');
    assert.deepEqual(
      [await page.locator('.card-label').textContent(), await page.locator('.card-front').textContent()],
      ['English', 'Good morning'],
    );
    await answer(true);
    assert.deepEqual(
      [await page.locator('.card-label').textContent(), await page.locator('.card-front').textContent()],
      ['English', 'Liebe'],
    );
  });
});

describe('answer guard and keys', () => {
  test('two right-answer keys 200 ms apart record one answer, 600 ms apart two', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    await page.evaluate(() => {
      window.__now = 10000;
      performance.now = () => window.__now;
    });
    const press = async (at) => {
      await page.evaluate((at) => {
        window.__now = at;
      }, at);
      await page.keyboard.press('Enter');
    };
    await page.keyboard.press('Space');
    await nextScreen(() => press(10000));
    await page.keyboard.press('Space');
    await press(10200);
    // An accepted call notes its time and runs until the next card is drawn.
    assert.deepEqual(await page.evaluate(() => [_lastSubmitAt, _submitting]), [10000, false]);
    assert.equal((await state()).progress, '1 / 5 done');
    await nextScreen(() => press(10600));
    assert.equal((await state()).progress, '2 / 5 done');
    assert.deepEqual((await storedDoc())['vc_session:five:10:flash'].history, ['A', 'B']);
  });

  test('← on a flipped card answers wrong, as "1" does', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    await page.keyboard.press('Space');
    await nextScreen(() => page.keyboard.press('ArrowLeft'));
    const session = (await storedDoc())['vc_session:five:10:flash'];
    assert.deepEqual([session.history, session.ignore], [[], ['A']]);
  });

  test('Space on a flipped card and "1" or Enter on an unflipped card change nothing', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    for (const key of ['1', 'ArrowLeft', 'Enter', 'ArrowRight']) await page.keyboard.press(key);
    assert.deepEqual(await state(), { current: 'A', flipped: false, progress: '0 / 5 done', controlsHidden: true, backHidden: true });
    await page.keyboard.press('Space');
    assert.deepEqual(await state(), { current: 'A', flipped: true, progress: '0 / 5 done', controlsHidden: false, backHidden: false });
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await state(), { current: 'A', flipped: true, progress: '0 / 5 done', controlsHidden: false, backHidden: false });
    assert.equal((await storedDoc()).word_progress, undefined);
  });

  test('with the focus in a text field no card key acts', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'probe-field';
      document.body.append(field);
      field.focus();
    });
    await page.keyboard.press('Space');
    assert.equal((await state()).flipped, false);
    await page.locator('#flashcard .card-front').click();
    await page.locator('#probe-field').focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('1');
    assert.equal((await state()).progress, '0 / 5 done');
    assert.equal(await page.locator('#probe-field').inputValue(), ' 1');
    await page.evaluate(() => document.getElementById('probe-field').remove());
  });
});

describe('leaving and coming back', () => {
  test('quit, then reopen: a fresh session from the due order', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    await answer(true);
    await page.locator('.abort-btn').click();
    await page.waitForFunction(() => !document.getElementById('page-decks').classList.contains('hidden'));
    assert.equal(await page.evaluate(() => trainerState), null);
    await go('trainer?deck=five&limit=10&mode=flash');
    await page.waitForSelector('#flashcard');
    // A was answered right a moment ago, so the new session's due order puts it last.
    assert.deepEqual((await storedDoc())['vc_session:five:10:flash'], { cardIds: ['B', 'C', 'D', 'E', 'A'], history: [], ignore: [] });
    assert.equal((await state()).progress, '0 / 5 done');
  });

  test('leaving through the logo keeps the session; the keys do not reach its hidden card; reopening resumes', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    await answer(true);
    await answer(false);
    await page.locator('.logo').click();
    await page.waitForFunction(() => !document.getElementById('page-decks').classList.contains('hidden'));
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => trainerState.isFlipped), false);
    const stored = (await storedDoc())['vc_session:five:10:flash'];
    assert.deepEqual(stored, { cardIds: ['A', 'B', 'C', 'D', 'E'], history: ['A'], ignore: ['B'] });
    await go('trainer?deck=five&limit=10&mode=flash');
    await page.waitForSelector('#flashcard');
    assert.equal((await state()).progress, '1 / 5 done');
    assert.equal((await state()).current, 'C');
  });
});

describe('recordings and effect sounds', () => {
  const BOM_DIA = 'data/audio/bom_dia_a30cbd54e2.mp3';

  test('the probe says yes for a recording, no for a phrase without one and for an unknown name', async () => {
    const answers = await page.evaluate(async () => {
      const paths = [recordingPath('Bom dia'), recordingPath('Amor'), 'data/audio/nothing_here_0000000000.mp3'];
      return { paths, found: await Promise.all(paths.map((p) => audioFileExists(p))) };
    });
    assert.equal(answers.paths[0], BOM_DIA);
    assert.deepEqual(answers.found, [true, false, false]);
  });

  test('a flip plays the recording at rate 1; muted, answers play no effect sound while recordings still play', async () => {
    await reset({ random: 0 });
    await openSession('two', '10');
    assert.equal(await page.locator('.card-back .audio-container-back #tts-player').count(), 1);
    assert.equal(await page.locator('#tts-player').getAttribute('src'), null, 'not loaded ahead');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.__plays.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__plays), [{ file: BOM_DIA, id: 'tts-player', rate: 1, volume: 1 }]);
    await page.evaluate(() => {
      saveSettings({ ...loadSettings(), muted: true });
      _lastSubmitAt = -Infinity;
    });
    await nextScreen(() => page.keyboard.press('Enter'));
    // "Amor" has no recording: no block, and a flip plays nothing.
    assert.equal(await page.locator('.audio-container-back').count(), 0);
    await page.locator('#flashcard').click();
    await page.evaluate(() => {
      saveSettings({ ...loadSettings(), muted: false });
      _lastSubmitAt = -Infinity;
    });
    await nextScreen(() => page.locator('.control-btn.wrong').click());
    await page.waitForFunction(() => window.__plays.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__plays.map((p) => [p.file, p.volume])), [
      [BOM_DIA, 1],
      ['sounds/wrong.wav', 0.5],
    ]);
  });

  test('turning plays the recording with `autoplay` absent or true, not with false; the play button plays it then', async () => {
    const cases = [
      { autoplay: undefined, onTurn: true },
      { autoplay: true, onTurn: true },
      { autoplay: false, onTurn: false },
    ];
    for (const { autoplay, onTurn } of cases) {
      await reset({ random: 0 });
      await page.evaluate((autoplay) => {
        const { autoplay: _, ...settings } = loadSettings();
        saveSettings(autoplay === undefined ? settings : { ...settings, autoplay });
      }, autoplay);
      await openSession('two', '10');
      await page.keyboard.press('Space');
      if (!onTurn) {
        // Any play the turn started is noted before the button's, which waits
        // for the same fetch of the recording.
        assert.equal((await state()).flipped, true);
        await page.locator('#play-btn').click();
      }
      await page.waitForFunction(() => window.__plays.length > 0);
      assert.deepEqual(await page.evaluate(() => window.__plays.map((p) => [p.file, p.rate])), [[BOM_DIA, 1]], `autoplay ${autoplay}`);
    }
    await page.evaluate(() => {
      const { autoplay: _, ...settings } = loadSettings();
      saveSettings(settings);
    });
  });

  test('the slow button plays at 0.75 and pauses; the play button toggles its label; neither flips the card', async () => {
    await reset({ random: 0 });
    await openSession('two', '10');
    await page.evaluate(() => document.querySelector('.card-back').classList.remove('hidden'));
    await page.locator('#slow-btn').click();
    await page.waitForFunction(() => !document.getElementById('tts-player').paused);
    assert.deepEqual(await page.evaluate(() => window.__plays.map((p) => [p.id, p.rate])), [['tts-player', 0.75]]);
    assert.equal((await state()).flipped, false);
    await page.locator('#slow-btn').click();
    assert.equal(await page.evaluate(() => document.getElementById('tts-player').paused), true);
    await page.locator('#slow-btn').click();
    await page.waitForFunction(() => !document.getElementById('tts-player').paused);
    assert.equal(await page.evaluate(() => document.getElementById('tts-player').playbackRate), 0.75);
    await page.locator('#play-btn').click();
    assert.equal(await page.locator('#play-btn').textContent(), '▶');
    await page.locator('#play-btn').click();
    assert.equal(await page.locator('#play-btn').textContent(), '⏸');
    await page.waitForFunction(() => !document.getElementById('tts-player').paused);
    assert.equal(await page.evaluate(() => document.getElementById('tts-player').playbackRate), 1);
    assert.equal(await page.locator('#slow-btn').textContent(), '🐢');
    assert.equal((await state()).flipped, false);
  });
});

// The next card's recording probe (a HEAD request under data/audio/) is held
// back, as a loaded machine holds it, until the test lets it go: the old card
// stays on screen while the next one loads. `pending` resolves once a probe
// waits.
async function holdProbes() {
  let release;
  const gate = new Promise((resolve) => {
    release = resolve;
  });
  let arrived;
  const pending = new Promise((resolve) => {
    arrived = resolve;
  });
  const handler = async (route) => {
    if (route.request().method() !== 'HEAD') return route.fallback();
    arrived();
    await gate;
    return route.fallback();
  };
  await page.route('**/data/audio/**', handler);
  return {
    pending,
    async release() {
      release();
      await page.unroute('**/data/audio/**', handler);
    },
  };
}

function storedList() {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? '[]'), LIST_KEY);
}

describe('the card on screen is the card that acts', () => {
  // Each case: the session, then what the learner does to the card on screen
  // while the next card loads; the list and the session record afterwards.
  const cases = [
    {
      name: 'Space held through an answer',
      open: () => openSession('five', '10'),
      before: () => page.keyboard.down(' '),
      answer: () => page.keyboard.press('Enter'),
      meanwhile: async () => {
        for (let i = 0; i < 5; i += 1) await page.keyboard.down(' ');
      },
      after: () => page.keyboard.up(' '),
      next: 'B',
      list: [],
      session: { cardIds: ['A', 'B', 'C', 'D', 'E'], history: ['A'], ignore: [] },
    },
    {
      name: 'a click on the old card while the next loads',
      open: () => openSession('five', '10'),
      before: () => page.locator('#flashcard .card-front').click(),
      answer: () => page.locator('.control-btn.right').click(),
      meanwhile: () => page.locator('#flashcard .card-label').click(),
      next: 'B',
      list: [],
      session: { cardIds: ['A', 'B', 'C', 'D', 'E'], history: ['A'], ignore: [] },
    },
    {
      name: 'a double click on 🗑, its second click while the next card loads',
      list: ['A', 'B', 'C'],
      open: () => openSession('user_custom', '10'),
      answer: () => page.locator('.remove-btn').click(),
      meanwhile: () => page.locator('.remove-btn').click(),
      next: 'B',
      expectList: ['B', 'C'],
      session: { cardIds: ['B', 'C'], history: ['A'], ignore: [] },
    },
    {
      name: 'a double click on ⭐ of the old card while the next loads',
      open: () => openSession('five', '10'),
      before: () => page.keyboard.press('Space'),
      answer: () => page.keyboard.press('Enter'),
      meanwhile: () => page.locator('.bookmark-btn').dblclick(),
      next: 'B',
      list: [],
      session: { cardIds: ['A', 'B', 'C', 'D', 'E'], history: ['A'], ignore: [] },
    },
  ];

  for (const { name, list, open, before = async () => {}, answer, meanwhile, after = async () => {}, next, expectList, session } of cases) {
    test(`${name}: the next card turns with one Space, and only the phrase on screen changed`, async () => {
      await reset({ random: 0, list: list ?? [] });
      await open();
      const deck = await page.evaluate(() => trainerState.deckId);
      await before();
      const probes = await holdProbes();
      try {
        await page.evaluate(() => document.getElementById('flashcard').setAttribute('data-seen', ''));
        await answer();
        await probes.pending;
        await meanwhile();
      } finally {
        await probes.release();
      }
      await page.waitForSelector('#flashcard:not([data-seen])');
      await page.waitForFunction(() => !_submitting);
      await after();
      // Whatever arrived for the old card is over once its queue of list
      // changes has run.
      await page.evaluate(() => _customListQueue);
      const { current, flipped, controlsHidden, backHidden } = await state();
      assert.deepEqual({ current, flipped, controlsHidden, backHidden }, { current: next, flipped: false, controlsHidden: true, backHidden: true });
      assert.deepEqual(await storedList(), expectList ?? list);
      assert.deepEqual((await storedDoc())[`vc_session:${deck}:10:flash`], session);
      await page.keyboard.press('Space');
      assert.deepEqual(await page.evaluate(() => [trainerState.isFlipped, document.querySelector('.card-back').classList.contains('hidden')]), [true, false]);
    });
  }

  test('⭐ twice on the card on screen adds that phrase once and leaves it face down', async () => {
    await reset({ random: 0, list: [] });
    await openSession('five', '10');
    await page.locator('.bookmark-btn').dblclick();
    await page.waitForSelector('.bookmark-btn', { state: 'detached' });
    await page.evaluate(() => _customListQueue);
    assert.deepEqual(await storedList(), ['A']);
    assert.equal((await state()).flipped, false);
    await page.keyboard.press('Space');
    assert.equal((await state()).flipped, true);
  });

  test('a quit while the answer is stored: the day counts, nothing is drawn, nothing is logged', async () => {
    await reset({ random: 0 });
    await page.evaluate(() => localStorage.removeItem(STORAGE_KEYS.STREAK));
    await openSession('five', '10');
    await page.keyboard.press('Space');
    // The data document's write is held until the session has been quit.
    await page.evaluate(() => {
      window.__holdWrite = new Promise((resolve) => {
        window.__letWrite = resolve;
      });
      const write = fsWriteText;
      window.__fsWriteText = write;
      window.fsWriteText = async (...args) => {
        const held = window.__holdWrite;
        window.__holdWrite = null;
        window.__writeHeld = Boolean(held);
        if (held) await held;
        return write(...args);
      };
    });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__writeHeld);
    await page.locator('.abort-btn').click();
    await page.waitForFunction(() => !document.getElementById('page-decks').classList.contains('hidden'));
    const errors = [];
    page.on('console', (msg) => {
      if (/failed/.test(msg.text())) errors.push(msg.text());
    });
    await page.evaluate(() => {
      window.__letWrite();
    });
    await page.waitForFunction(() => !_submitting);
    assert.equal(await page.evaluate(() => loadStreak().count), 1);
    assert.equal(await page.locator('#trainer-content #flashcard').count(), 1, 'no card is drawn after the quit: the one shown stays where it was, hidden');
    assert.deepEqual(errors, []);
    await page.evaluate(() => {
      window.fsWriteText = window.__fsWriteText;
    });
  });
});

describe('an answer\'s speed', () => {
  // Holds every write of a data file until `letWrite` runs; `writeHeld` is
  // true once one waits.
  async function holdWrites() {
    await page.evaluate(() => {
      let release;
      const gate = new Promise((resolve) => {
        release = resolve;
      });
      window.__letWrite = release;
      window.__writeHeld = false;
      const write = fsWriteText;
      window.__fsWriteText = write;
      window.fsWriteText = async (...args) => {
        window.__writeHeld = true;
        await gate;
        return write(...args);
      };
    });
  }

  async function letWrites() {
    await page.evaluate(() => {
      window.__letWrite();
      window.fsWriteText = window.__fsWriteText;
    });
  }

  async function probed(phrase) {
    const target = await page.evaluate((phrase) => encodeURI(recordingPath(phrase)), phrase);
    return { request: page.waitForRequest((request) => request.method() === 'HEAD' && request.url().endsWith(target)) };
  }

  const cases = [
    {
      name: 'flashcard: the next card is shown, its recording looked up, the undo offered once stored',
      open: () => openSession('two', '10'),
      answer: async () => {
        await page.keyboard.press('Space');
        await page.keyboard.press('Enter');
      },
      looked: 'Amor',
      waiting: async () => {
        await page.waitForFunction(() => trainerState.currentWord === 'Amor' && !trainerState.isFlipped);
        assert.equal(await page.locator('.card-back #tts-player').count(), 0, 'Amor has no recording');
        assert.equal(await page.locator('.trainer-header .undo-btn').count(), 0, 'nothing stored to take back yet');
        assert.equal((await storedDoc()).word_progress?.['Bom dia'], undefined);
      },
      shown: async () => {
        await page.waitForSelector('.trainer-header .undo-btn');
        assert.equal((await storedDoc()).word_progress['Bom dia'].lvl, 1);
      },
    },
    {
      name: 'writing: the typed phrase\'s recording is looked up, its block shown once stored',
      open: async () => {
        await go('trainer?deck=two&limit=10&mode=write');
        await page.waitForSelector('#write-input:focus');
      },
      answer: async () => {
        await page.keyboard.type('Bom dia');
        await page.keyboard.press('Enter');
      },
      looked: 'Bom dia',
      waiting: async () => assert.equal(await page.locator('.write-countdown, .audio-container-write').count(), 0),
      shown: () => page.waitForSelector('.audio-container-write #tts-player', { state: 'attached' }),
    },
  ];

  for (const { name, open, answer, looked, waiting, shown } of cases) {
    test(`${name}: the look-up runs while the answer is stored`, async () => {
      await reset({ random: 0 });
      await open();
      await holdWrites();
      const lookup = await probed(looked);
      try {
        await answer();
        await page.waitForFunction(() => window.__writeHeld);
        await lookup.request;
        await waiting();
      } finally {
        await letWrites();
      }
      await shown();
    });
  }

  test('an answer that cannot be stored brings its card back, face down, and the next try is stored', async () => {
    await reset({ random: 0 });
    await openSession('two', '10');
    await page.evaluate(() => {
      window.__saveAnswerRecords = saveAnswerRecords;
      window.saveAnswerRecords = () => Promise.reject(new Error('write: disk full'));
    });
    const failed = page.waitForEvent('console', (msg) => msg.text().startsWith('submitAnswer failed:'));
    try {
      await page.keyboard.press('Space');
      await page.keyboard.press('Enter');
      await failed;
    } finally {
      await page.evaluate(() => {
        window.saveAnswerRecords = window.__saveAnswerRecords;
      });
    }
    await page.waitForFunction(() => !_submitting);
    assert.deepEqual(await page.evaluate(() => [trainerState.currentWord, trainerState.isFlipped, trainerState.answers.length]), ['Bom dia', false, 0]);
    assert.equal((await storedDoc()).word_progress?.['Bom dia'], undefined);
    await answer(true);
    assert.equal((await state()).current, 'Amor');
    assert.equal((await storedDoc()).word_progress['Bom dia'].lvl, 1);
  });

  test('the sounds\' output keeps running from one answer to the next and rests once none has played for a while', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    // The rest is made as long or as short as the test needs.
    await page.evaluate(() => {
      const wait = setTimeout;
      window.__setTimeout = wait;
      window.__rest = 10 * 60 * 1000;
      window.setTimeout = (run, ms, ...args) => wait(run, ms === EFFECT_REST_MS ? window.__rest : ms, ...args);
    });
    try {
      await answer(true);
      await page.waitForFunction(() => _effectContext && _effectsPlaying === 0);
      await page.evaluate(() => {
        window.__calls = [];
        for (const name of ['suspend', 'resume']) {
          const call = _effectContext[name].bind(_effectContext);
          _effectContext[name] = () => {
            window.__calls.push(name);
            return call();
          };
        }
      });
      await answer(true);
      await page.waitForFunction(() => _effectsPlaying === 0);
      assert.deepEqual(await page.evaluate(() => [window.__calls, _effectContext.state]), [[], 'running']);
      await page.evaluate(() => {
        window.__rest = 0;
      });
      await answer(true);
      await page.waitForFunction(() => _effectContext.state === 'suspended');
      assert.deepEqual(await page.evaluate(() => window.__calls), ['suspend']);
    } finally {
      await page.evaluate(() => {
        window.setTimeout = window.__setTimeout;
      });
    }
  });
});

describe('undo', () => {
  const SESSION = 'vc_session:five:10:flash';

  function undoButton() {
    return page.evaluate(() => {
      const button = document.querySelector('.trainer-header .undo-btn');
      return button && { text: button.textContent, title: button.title };
    });
  }

  test('at the session\'s first card there is nothing to take back: no button, and Ctrl+Z writes nothing', async () => {
    await reset({ random: 0 });
    await openSession('five', '10');
    assert.equal(await undoButton(), null);
    await page.evaluate(() => {
      window.__docWrites = [];
    });
    await page.keyboard.press('Control+z');
    await answer(true);
    // The one write is the answer's.
    assert.equal((await page.evaluate(() => window.__docWrites)).length, 1);
  });

  test('after a right and a wrong answer: twice back, answer by answer, each the document as before and one write', async () => {
    const doc = { word_progress: { B: { lvl: 2, next: 0 } }, other: 'kept' };
    await reset({ random: 0, doc });
    await page.evaluate(() => localStorage.removeItem(STORAGE_KEYS.STREAK));
    await openSession('five', '10');
    const beforeA = await storedDoc();
    await answer(true);
    assert.deepEqual(await undoButton(), { text: '↶ Undo', title: 'Take back the last answer (Ctrl+Z)' });
    const beforeB = await storedDoc();
    assert.equal((await state()).current, 'B');
    await answer(false);
    assert.equal((await state()).current, 'C');

    await page.evaluate(() => {
      window.__docWrites = [];
    });
    await nextScreen(() => page.keyboard.press('Control+z'));
    assert.deepEqual(await state(), { current: 'B', flipped: false, progress: '1 / 5 done', controlsHidden: true, backHidden: true });
    assert.deepEqual(await storedDoc(), beforeB);
    assert.equal((await page.evaluate(() => window.__docWrites)).length, 1);
    assert.deepEqual(await page.evaluate(() => trainerState.items.B.lvl), 2);

    await nextScreen(() => page.locator('.undo-btn').click());
    assert.deepEqual(await state(), { current: 'A', flipped: false, progress: '0 / 5 done', controlsHidden: true, backHidden: true });
    assert.deepEqual(await storedDoc(), beforeA);
    assert.equal((await page.evaluate(() => window.__docWrites)).length, 2);
    assert.equal(await undoButton(), null);
    // The day stays counted.
    assert.equal(await page.evaluate(() => loadStreak().count), 1);

    // Back at the first answer, nothing more to take back; answering goes on as before.
    await page.keyboard.press('Control+z');
    await answer(true);
    assert.deepEqual((await storedDoc())[SESSION].history, ['A']);
    assert.equal((await page.evaluate(() => window.__docWrites)).length, 3);
  });

  test('writing mode: a wrong and a right typed answer are taken back, the card comes back empty', async () => {
    await reset({ random: 0 });
    await go('trainer?deck=five&limit=10&mode=write');
    await page.waitForSelector('#write-input:focus');
    const before = await storedDoc();
    await page.keyboard.type('nada');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.write-next');
    assert.notEqual(await undoButton(), null);
    await page.keyboard.press('Control+z');
    await page.waitForSelector('#write-input:not([disabled]):focus');
    assert.deepEqual(await storedDoc(), before);
    assert.deepEqual(await page.evaluate(() => [trainerState.currentWord, document.getElementById('write-input').value, document.getElementById('write-result').textContent]), ['A', '', '']);
    assert.equal(await undoButton(), null);

    // A field holding typing keeps Ctrl+Z for itself.
    await page.keyboard.type('A');
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => trainerState.currentWord), 'A');
    await page.fill('#write-input', 'a');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.write-countdown');
    await page.locator('.undo-btn').click();
    await page.waitForSelector('#write-input:not([disabled])');
    assert.deepEqual(await storedDoc(), before);
    assert.deepEqual(await page.evaluate(() => [trainerState.currentWord, trainerState.history]), ['A', []]);
  });
});
