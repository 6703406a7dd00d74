// Writing mode in the page: the card, what a typed answer leads to (right:
// countdown or recording, then the next card by itself; wrong: the phrase,
// the next-word button and its Enter binding), what is stored, and failures.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { catalog, deckFile, serveDecks } from './fixtures-decks/decks.mjs';
import { dataFileKey, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');

// Phrases with no shipped recording, and one that has one ("Bom dia").
const WORDS = {
  'Estou à procura de...': { de: 'Ich suche …', en: 'I am looking for …', lvl: 0, next: 0 },
  'Pequeno-almoço': { de: 'Frühstück', lvl: 0, next: 0 },
  'Xícara azul': { de: 'Blaue Tasse', lvl: 2, next: 5 },
};
const FILES = {
  'index.json': catalog([['words.json'], ['other.json'], ['spoken.json']]),
  'words.json': deckFile({ titles: { de: 'Wörter' }, items: WORDS }),
  'other.json': deckFile({ titles: { de: 'Andere' }, items: { 'Outra coisa': { de: 'Etwas anderes' } } }),
  'spoken.json': deckFile({ titles: { de: 'Gesprochen' }, items: { 'Bom dia': { de: 'Guten Morgen' } } }),
};

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

// A page showing the deck list in German with the fixture decks, the clock
// under the test's control when `clock` is set.
async function openDecks({ clock = false } = {}) {
  const opened = await env.openPage('', { storage: { [STORAGE_KEYS.LANG]: 'de' } });
  await serveDecks(opened.page, FILES);
  if (clock) {
    // Installed for the next load, so every timer of the page is under it,
    // then stopped: time moves only by runFor.
    await opened.page.clock.install();
    await opened.page.reload({ waitUntil: 'load' });
    await opened.page.clock.pauseAt((await opened.page.evaluate(() => Date.now())) + 1000);
  }
  return opened;
}

async function startWriting(page, deck = 'words', limit = 10) {
  await page.evaluate(({ deck, limit }) => startSession(deck, limit, 'write'), { deck, limit });
  await page.waitForSelector('.writing-card #write-input');
  return page.evaluate(() => trainerState.currentWord);
}

function readDoc(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) || '{}'), DOC_KEY);
}

function readCard(page) {
  return page.evaluate(() => {
    const input = document.getElementById('write-input');
    const area = document.getElementById('trainer-content');
    return {
      word: trainerState?.currentWord ?? null,
      label: area.querySelector('.writing-card .card-label')?.textContent ?? null,
      front: area.querySelector('.writing-card .card-front')?.textContent ?? null,
      result: document.getElementById('write-result')?.innerHTML ?? null,
      resultText: document.getElementById('write-result')?.textContent ?? null,
      inputClass: input?.className ?? null,
      disabled: input?.disabled ?? null,
      checkButton: Boolean(area.querySelector('.write-submit')),
      nextButton: Boolean(area.querySelector('.write-next')),
      // Children of the card after the writing area, by class.
      after: [...(area.querySelector('.writing-card')?.children ?? [])].slice(3).map((el) => el.className),
      progress: area.querySelector('.progress-text')?.textContent ?? null,
    };
  });
}

// The phrase of the current card, typed key by key, then Enter.
async function answer(page, text) {
  await page.waitForFunction(() => document.activeElement?.id === 'write-input');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

describe('the card', () => {
  test('label, front text, a bare field focused after 50 ms, an empty result area', async () => {
    const { page } = await openDecks({ clock: true });
    await page.evaluate(() => startSession('words', 10, 'write'));
    await page.waitForSelector('#write-input');
    const card = await readCard(page);
    assert.equal(card.label, 'Deutsch \u2192 PT');
    assert.equal(card.front, WORDS[card.word].de);
    assert.equal(card.progress, '0 / 3 erledigt');
    assert.equal(card.result, '');
    const field = await page.evaluate(() => {
      const input = document.getElementById('write-input');
      return {
        attrs: ['type', 'autocomplete', 'autocorrect', 'autocapitalize', 'spellcheck', 'placeholder'].map((a) => input.getAttribute(a)),
        focused: document.activeElement === input,
        button: document.querySelector('.write-area .write-submit').className,
        cardClass: document.querySelector('.card-container > div').className,
        cardId: document.querySelector('.card-container > div').id,
        extras: document.querySelectorAll('.writing-card .bookmark-btn, .writing-card .verb-highlight, .writing-card audio').length,
      };
    });
    assert.deepEqual(field.attrs, ['text', 'off', 'off', 'off', 'false', 'Portugiesisches Wort eingeben…']);
    assert.equal(field.focused, false);
    assert.equal(field.button, 'session-btn write-submit');
    assert.equal(field.cardClass, 'flashcard writing-card');
    assert.equal(field.cardId, '');
    assert.equal(field.extras, 0);
    await page.clock.runFor(49);
    assert.equal(await page.evaluate(() => document.activeElement.id), '');
    await page.clock.runFor(1);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'write-input');
    await page.evaluate(() => document.activeElement.blur());
    await page.click('.writing-card .card-front');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'write-input');
  });
});

describe('a right answer', () => {
  test('typed without capitals and dots: stored once with mode write, countdown 0.4 … 0.0, the next card at the sixth step', async () => {
    const { page } = await openDecks({ clock: true });
    await page.evaluate(() => {
      window.sounds = [];
      window.playSound = (name) => window.sounds.push(name);
      // The first phrase, which has no recording.
      Math.random = () => 0;
      // The countdown starts in the same task as the probe's answer.
      const probe = audioFileExists;
      window.audioFileExists = async (path) => {
        const found = await probe(path);
        window.probed = true;
        return found;
      };
    });
    await page.evaluate(() => startSession('words', 10, 'write'));
    await page.waitForSelector('#write-input');
    await page.clock.runFor(50);
    await page.waitForSelector('#write-input:focus');
    const word = await page.evaluate(() => trainerState.currentWord);
    await page.keyboard.type(word.toLowerCase().replace(/\./g, ''));
    const before = await page.evaluate(() => Date.now());
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.probed);
    let card = await readCard(page);
    assert.equal(card.result, '<span class="write-correct">✓ Richtig!</span>');
    assert.equal(card.inputClass, 'write-input write-input-disabled write-input-correct');
    assert.equal(card.disabled, true);
    assert.deepEqual(card.after, ['write-result', 'write-countdown']);
    // A second check by button and by Enter changes nothing.
    await page.click('.write-submit', { force: true });
    await page.evaluate(() => checkWritingAnswer());
    const doc = await readDoc(page);
    assert.equal(doc.word_progress_write[word].lvl, (WORDS[word].lvl || 0) + 1);
    assert.equal(doc.word_progress, undefined);
    assert.deepEqual(doc['vc_session:words:10:write'].history, [word]);
    assert.ok(doc.word_progress_write[word].next >= Math.floor(before / 1000));
    assert.deepEqual(await page.evaluate(() => window.sounds), ['correct']);

    const steps = [];
    for (let step = 1; step <= 6; step += 1) {
      await page.clock.runFor(100);
      steps.push(await page.evaluate(() => document.querySelector('.write-countdown')?.textContent ?? 'next card'));
    }
    assert.deepEqual(steps, ['⏳ 0.4s', '⏳ 0.3s', '⏳ 0.2s', '⏳ 0.1s', '⏳ 0.0s', 'next card']);
    card = await readCard(page);
    assert.notEqual(card.word, word);
    assert.equal(card.result, '');
    assert.equal(card.progress, '1 / 3 erledigt');
  });

  test('with a recording: the block before the result, the time left while it plays, the next card when it ends', async () => {
    const { page } = await openDecks();
    await page.evaluate(() => {
      window.countdowns = [];
      window.lineWrites = 0;
      new MutationObserver((records) => {
        const line = document.querySelector('.write-countdown');
        window.lineWrites += records.filter((record) => record.target === line).length;
        if (line && line.textContent !== window.countdowns.at(-1)) window.countdowns.push(line.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await startWriting(page, 'spoken');
    await answer(page, 'bom dia');
    await page.waitForSelector('.audio-container-write #tts-player', { state: 'attached' });
    const block = await page.evaluate(() => ({
      order: [...document.querySelector('.writing-card').children].map((el) => el.className),
      play: document.getElementById('play-btn').textContent,
      slow: document.getElementById('slow-btn').textContent,
    }));
    assert.deepEqual(block.order, ['card-label', 'card-front', 'write-area', 'audio-container-write', 'write-result', 'write-countdown']);
    assert.equal(block.play, '\u23F8');
    assert.equal(block.slow, '\u{1F422}');
    // One phrase in the session: the end of playback leads to the finished screen.
    await page.waitForSelector('.finished-box', { timeout: 15000 });
    const { countdowns, lineWrites } = await page.evaluate(() => ({ countdowns: window.countdowns, lineWrites: window.lineWrites }));
    assert.ok(countdowns.length >= 2, JSON.stringify(countdowns));
    // The line is written only when the shown time changes, not on every frame.
    assert.ok(lineWrites <= countdowns.length, `${lineWrites} writes for ${JSON.stringify(countdowns)}`);
    const seconds = countdowns.filter((text) => text !== '').map((text) => Number(/^⏳ (\d+\.\d)s$/.exec(text)[1]));
    assert.ok(seconds[0] > 0.3, JSON.stringify(countdowns));
    assert.deepEqual([...seconds].sort((a, b) => b - a), seconds);
  });

  test('a recording that cannot play: the next card half a second later', async () => {
    const { page } = await openDecks({ clock: true });
    await page.evaluate(() => {
      HTMLMediaElement.prototype.play = () => Promise.reject(new Error('no output'));
    });
    await page.evaluate(() => startSession('spoken', 10, 'write'));
    await page.waitForSelector('#write-input');
    await page.clock.runFor(50);
    await page.waitForSelector('#write-input:focus');
    await page.keyboard.type('Bom dia');
    const refused = page.waitForEvent('console', (msg) => msg.text().startsWith('recording not played:'));
    await page.keyboard.press('Enter');
    await refused;
    await page.clock.runFor(499);
    assert.equal(await page.evaluate(() => Boolean(document.querySelector('.finished-box'))), false);
    await page.clock.runFor(1);
    await page.waitForSelector('.finished-box');
  });
});

describe('a wrong answer', () => {
  test('the phrase in bold, no check button, the phrase moved to the end, level 0, then Enter anywhere draws the next card', async () => {
    const { page } = await openDecks();
    await page.evaluate(() => {
      window.sounds = [];
      window.playSound = (name) => window.sounds.push(name);
      // The same phrase again and again, so the draw cannot hide which card is shown.
      Math.random = () => 0;
    });
    const word = await startWriting(page);
    assert.equal(word, 'Estou à procura de...');
    await answer(page, 'estou a procura de');
    await page.waitForSelector('.write-next');
    const card = await readCard(page);
    assert.equal(card.result, '<span class="write-wrong">✗ Falsch – Richtig: <b lang="pt-PT">Estou à procura de...</b></span>');
    assert.equal(card.inputClass, 'write-input write-input-disabled');
    assert.equal(card.disabled, true);
    assert.equal(card.checkButton, false);
    assert.deepEqual(card.after, ['write-result', 'write-diff', 'session-btn write-next']);
    // Below the phrase, the answer corrected letter by letter, and the note
    // that only an accent was missing.
    assert.deepEqual(
      await page.evaluate(() => [...document.querySelectorAll('.write-diff > *')].map((el) => el.outerHTML)),
      [
        '<p class="write-diff-caption">Deine Antwort, korrigiert:</p>',
        '<p class="write-diff-text" lang="pt-PT">Estou <del>a</del><ins>à</ins> procura de...</p>',
        '<p class="write-almost">Fast — achte auf die Akzente</p>',
      ],
    );
    assert.deepEqual(await page.evaluate(() => window.sounds), ['wrong']);
    const doc = await readDoc(page);
    assert.equal(doc.word_progress_write[word].lvl, 0);
    assert.deepEqual(doc['vc_session:words:10:write'].cardIds, ['Pequeno-almoço', 'Xícara azul', word]);
    assert.deepEqual(doc['vc_session:words:10:write'].history, []);
    assert.equal(card.progress, '0 / 3 erledigt');

    // Enter with the focus on nothing in particular presses the button once.
    await page.evaluate(() => {
      window.drawn = 0;
      const draw = renderWritingView;
      window.renderWritingView = (area) => {
        window.drawn++;
        return draw(area);
      };
    });
    await page.keyboard.press('Enter');
    await page.waitForSelector('#write-input:not([disabled])');
    assert.equal(await page.evaluate(() => window.drawn), 1);
    // The wrong phrase may come again at once: writing mode holds nothing back.
    assert.equal((await readCard(page)).word, 'Pequeno-almoço');
  });

  test('the next-word button by click; the Enter binding ends with it', async () => {
    const { page } = await openDecks();
    await startWriting(page);
    await answer(page, '');
    await page.waitForSelector('.write-next');
    assert.match((await readCard(page)).resultText, /^✗ Falsch – Richtig: /);
    await page.click('.write-next');
    await page.waitForSelector('#write-input:not([disabled])');
    const word = (await readCard(page)).word;
    // The new field takes the focus 50 ms after it is drawn; the key must
    // come after that, with the focus taken away again.
    await page.waitForFunction(() => document.activeElement?.id === 'write-input');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Enter');
    const card = await readCard(page);
    assert.equal(card.word, word);
    assert.equal(card.result, '');
  });

  test('an Enter that the engine still sends to the disabled field presses the next-word button', async () => {
    const { page } = await openDecks();
    await startWriting(page);
    await answer(page, 'nada');
    await page.waitForSelector('.write-next');
    // WebKit keeps the disabled field as the keys' target; Chromium does not,
    // so the key is sent to it here.
    await page.evaluate(() => {
      document.getElementById('write-input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await page.waitForSelector('#write-input:not([disabled])');
    assert.equal((await readCard(page)).nextButton, false);
  });

  test('after quitting and starting another session, a later Enter acts only on the new view', async () => {
    const { page } = await openDecks();
    await startWriting(page);
    await answer(page, 'nada');
    await page.waitForSelector('.write-next');
    await page.click('.abort-btn');
    await page.waitForSelector('#page-decks:not(.hidden)');
    await page.keyboard.press('Enter');

    // A writing session of another deck: Enter outside its field draws nothing.
    const word = await startWriting(page, 'other');
    // The field takes the focus 50 ms after it is drawn; taken away before
    // that, the focus would come back for the key.
    await page.waitForFunction(() => document.activeElement?.id === 'write-input');
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Enter');
    let card = await readCard(page);
    assert.equal(card.word, word);
    assert.equal(card.result, '');
    assert.equal(card.checkButton, true);

    // A flashcard session: Enter records nothing until the card is flipped.
    await page.evaluate(() => startSession('other', 10, 'flash'));
    await page.waitForSelector('#flashcard');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.querySelector('#controls').classList.contains('hidden')), true);
    await page.keyboard.press(' ');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.finished-box');
    const doc = await readDoc(page);
    assert.deepEqual(doc.word_progress['Outra coisa'].lvl, 1);
    assert.equal(doc.word_progress_write['Outra coisa'], undefined);
    assert.equal(doc['vc_session:words:10:write'], undefined);
  });
});

describe('failures', () => {
  test('progress that cannot be stored: the outcome stays, with no countdown and no next step', async () => {
    const { page, consoleLines } = await openDecks();
    await page.evaluate(() => {
      window.saveAnswerRecords = () => Promise.reject(new Error('write: disk full'));
    });
    const word = await startWriting(page);
    const failed = page.waitForEvent('console', (msg) => msg.text().startsWith('checkWritingAnswer failed:'));
    await answer(page, word);
    await failed;
    let card = await readCard(page);
    assert.equal(card.resultText, '✓ Richtig!');
    assert.deepEqual(card.after, ['write-result']);
    assert.ok(consoleLines.some((line) => line.includes('write: disk full')));

    await page.evaluate(() => renderWritingView(document.getElementById('trainer-content')));
    const failedAgain = page.waitForEvent('console', (msg) => msg.text().startsWith('checkWritingAnswer failed:'));
    await answer(page, 'x');
    await failedAgain;
    card = await readCard(page);
    assert.match(card.resultText, /^✗ Falsch/);
    assert.equal(card.nextButton, false);
    // Quitting still works.
    await page.click('.abort-btn');
    await page.waitForSelector('#page-decks:not(.hidden)');
  });
});
