// A flashcard session in the real program: the deck list opens a1, a flip
// really plays the phrase's recording through a Blob URL, the answer lands in
// the data directory, and after a restart the same deck, mode and count resume
// the session.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startDesktop, waitFor } from './harness.mjs';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  await app?.quit();
  await desktop?.close();
});

// From the deck list through the mode and count choice to the first card.
async function openA1() {
  await app.driver.wait(async () => (await app.script("return document.querySelectorAll('.deck-card .deck-title').length;")) > 0, 15000);
  await app.click('.deck-card[data-deck-id="a1"] .deck-title');
  await app.driver.wait(async () => app.script("return Boolean(document.querySelector('.setup-box [data-mode=\"flash\"]'));"), 15000);
  await app.click('.setup-box [data-mode="flash"]');
  await app.click('.count-btn[data-limit="10"]');
  await app.driver.wait(async () => app.script("return Boolean(document.getElementById('flashcard'));"), 15000);
}

function progressText() {
  return app.script("return document.querySelector('.progress-text').textContent;");
}

describe('a flashcard session in the program', () => {
  let answered;

  test('a flip plays the recording from a Blob URL to its end; a right answer plays its sound and is on disk', async () => {
    await openA1();
    assert.equal(await progressText(), '0 / 10 erledigt');
    await app.script(`
      window.__audio = { events: [] };
      const player = document.getElementById('tts-player');
      for (const name of ['playing', 'ended', 'error']) {
        player.addEventListener(name, () => window.__audio.events.push(name));
      }
    `);
    answered = await app.script('return trainerState.currentWord;');
    // The first playback in a fresh HOME builds GStreamer's registry: seconds.
    await app.click('#flashcard .card-front');
    await app.driver.wait(async () => app.script("return window.__audio.events.includes('ended') || window.__audio.events.includes('error');"), 60000);
    const audio = await app.script(`
      const player = document.getElementById('tts-player');
      return { events: window.__audio.events, src: player.src, rate: player.playbackRate, label: document.getElementById('play-btn').textContent };
    `);
    assert.deepEqual(audio.events, ['playing', 'ended']);
    assert.match(audio.src, /^blob:/);
    assert.equal(audio.label, '▶');
    await app.screenshot('trainer-flipped');

    // The effect sound's source is made inside playSound; its end is caught
    // where it starts, with the volume of the sounds' output.
    await app.script(`
      window.__effects = [];
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (...args) {
        this.addEventListener('ended', () => window.__effects.push(['ended', _effectOutput.gain.value]));
        return start.apply(this, args);
      };
    `);
    await app.click('.control-btn.right');
    await app.driver.wait(async () => (await progressText()) === '1 / 10 erledigt', 15000);
    await app.driver.wait(async () => (await app.script('return window.__effects.length;')) > 0, 15000);
    assert.deepEqual(await app.script('return window.__effects;'), [['ended', 0.5]]);
    // The next card is shown while the answer is stored.
    await answersStored();
    const doc = JSON.parse(desktop.readDataFile('app_data.json'));
    assert.equal(doc.word_progress[answered].lvl, 1);
    assert.deepEqual(doc['vc_session:a1:10:flash'].history, [answered]);
  });

  test('after a restart the same deck, mode and count resume the session', async () => {
    app = await (await app.restart('vocanta')).loaded();
    await openA1();
    assert.equal(await progressText(), '1 / 10 erledigt');
    assert.deepEqual(await app.script('return trainerState.history;'), [answered]);
    assert.notEqual(await app.script('return trainerState.currentWord;'), answered);
  });
});

// Resolves once every answer given so far is in the data file: a read
// through the store's line is answered after every write sent before it.
function answersStored() {
  return app.inPage("await loadAllWordProgress('flash');");
}

// Keys from the X keyboard (XTEST, as xdotool sends them), into the window
// the window manager has activated.
async function activate() {
  await desktop.xdotool('search', '--onlyvisible', '--name', '^Vocanta$', 'windowactivate', '--sync');
}

function cardState() {
  return app.script(`return {
    word: trainerState?.currentWord ?? null,
    flipped: trainerState?.isFlipped ?? null,
    backShown: document.querySelector('#flashcard .card-back')?.classList.contains('hidden') === false,
    progress: document.querySelector('.progress-text')?.textContent ?? null,
  };`);
}

describe('keys held and taken back in the program', () => {
  test('Space held down across five answers: every new card turns by the key\'s repeats', async () => {
    await app.script("navigate('trainer?deck=a1&limit=20&mode=flash&t=1');");
    await waitFor('the first card', async () => (await cardState()).word);
    await activate();
    await desktop.xdotool('keydown', 'space');
    try {
      for (let answered = 0; answered < 5; answered += 1) {
        const turned = await waitFor(`card ${answered + 1} turned`, async () => {
          const card = await cardState();
          return card.flipped && card.backShown && card.progress === `${answered} / 20 erledigt` && card;
        });
        // As if the learner had paused: the answer guard's half second is over.
        await app.script('_lastSubmitAt = -Infinity;');
        await app.click('.control-btn.right');
        await waitFor(`the card after ${turned.word}`, async () => (await cardState()).word !== turned.word);
      }
      await waitFor('the sixth card turned', async () => {
        const card = await cardState();
        return card.flipped && card.backShown && card.progress === '5 / 20 erledigt';
      });
    } finally {
      await desktop.xdotool('keyup', 'space');
    }
    await answersStored();
    const doc = JSON.parse(desktop.readDataFile('app_data.json'));
    assert.equal(doc['vc_session:a1:20:flash'].history.length, 5);
  });

  test('Ctrl+Z after a wrong answer puts the level back in app_data.json', async () => {
    const session = { cardIds: ['Bom dia', 'Boa noite'], history: [], ignore: [] };
    const stored = {
      word_progress: { 'Bom dia': { lvl: 3, next: 1000 }, 'Boa noite': { lvl: 3, next: 1000 } },
      'vc_session:a1:2:flash': session,
    };
    await app.quit();
    desktop.writeDataFile('app_data.json', JSON.stringify(stored));
    app = await (await desktop.launch('vocanta')).loaded();
    await app.script("navigate('trainer?deck=a1&limit=2&mode=flash&t=1');");
    const word = await waitFor('the card', async () => (await cardState()).word);
    await activate();
    await desktop.xdotool('key', 'space');
    await waitFor('the card turned', async () => (await cardState()).flipped);
    await desktop.xdotool('key', '1');
    await waitFor('the wrong answer on disk', () => JSON.parse(desktop.readDataFile('app_data.json')).word_progress[word].lvl === 0);
    await waitFor('the undo button', () => app.script("return Boolean(document.querySelector('.undo-btn'));"));
    for (const theme of ['light', 'dark']) {
      await app.script(`setTheme('${theme}');`);
      await app.screenshot(`trainer-undo-${theme}`);
    }
    await desktop.xdotool('key', 'ctrl+z');
    await waitFor('the level back on disk', () => JSON.parse(desktop.readDataFile('app_data.json')).word_progress[word].lvl === 3);
    assert.deepEqual(JSON.parse(desktop.readDataFile('app_data.json')), stored);
    await waitFor('the same card face down', async () => {
      const card = await cardState();
      return card.word === word && card.flipped === false && !card.backShown;
    });
  });
});
