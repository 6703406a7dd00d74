// A long session in the real program: forty cards turned, each playing its
// recording, with an effect sound after every answer, then written answers,
// whose recordings play to their end before the next card. What a played card
// leaves behind in the web process must go with the card: the web process
// does not grow with the cards, the page plays every card's recording through
// one player (no media element of an earlier card stays reachable from the
// page) and each effect sound from one decoded copy, without a media element.
// Cards left while their recording is still starting leave the page alive
// and let their files go too.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { allProcesses, commandName, pssKiB, withDescendants } from '../../bench/processes.mjs';
import { startDesktop, withDeadline } from './harness.mjs';

const CARDS = 40;
const BASELINE_CARD = 5;
const LEFT_WHILE_STARTING = 40;
// The cards left while starting take a few seconds; a first playback in a
// fresh HOME builds GStreamer's registry first.
const FREEZE_BOUND_MS = 90000;
// The leak this guards against left ~1.7 MB per played recording (~60 MB
// over these cards); the web process's own swings stay well below this.
const GROWTH_BOUND_MB = 20;

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  app = await (await desktop.launch('vocanta')).loaded();
  await app.driver.manage().setTimeouts({ script: 120000 });
});
after(async () => {
  await app?.quit();
  await desktop?.close();
});

function webProcess() {
  const driver = desktop.children.map(({ child }) => child.pid).find((pid) => commandName(pid) === 'WebKitWebDriver');
  const pids = withDescendants(allProcesses(), [driver]).filter((pid) => commandName(pid).startsWith('WebKitWebProces'));
  assert.equal(pids.length, 1, 'one web process');
  return pids[0];
}

// Runs in the page before the session: every media element that starts to
// play is noted (the recording player, with its source, and any other), and
// so is every decoded effect sound started.
function notePlayers() {
  window.__players = { recording: new Set(), others: new Set(), urls: [], sounds: new Set(), starts: 0 };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    if (this.id === 'tts-player') {
      window.__players.recording.add(this);
      window.__players.urls.push(this.src);
    } else {
      window.__players.others.add(this);
    }
    return play.call(this);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    window.__players.sounds.add(this.buffer);
    window.__players.starts += 1;
    return start.apply(this, args);
  };
}

// Flips the card on screen, waits until its recording really plays, then
// answers "right" once the answer gap has passed and waits for the next card.
async function playAndAnswer(first) {
  await app.inPage(
    `const card = document.getElementById('flashcard');
     card.click();
     const player = document.getElementById('tts-player');
     // The first playback in a fresh HOME builds GStreamer's registry: seconds.
     const deadline = performance.now() + (args[0] ? 60000 : 15000);
     while (!(player.currentTime > 0 && !player.paused)) {
       if (performance.now() > deadline) throw new Error('the recording did not play: ' + JSON.stringify({ src: player.src, error: player.error?.code }));
       await new Promise((resolve) => setTimeout(resolve, 20));
     }
     while (_submitting || performance.now() - _lastSubmitAt < SUBMIT_GAP_MS || !trainerState.isFlipped) {
       await new Promise((resolve) => setTimeout(resolve, 20));
     }
     // Listen a moment, as a learner does: the card goes with its whole
     // pipeline running, which is what used to stay behind.
     await new Promise((resolve) => setTimeout(resolve, 550));
     document.querySelector('.control-btn.right').click();
     while (document.getElementById('flashcard') === card) await new Promise((resolve) => setTimeout(resolve, 20));`,
    first,
  );
}

describe('a long flashcard session in the program', () => {
  test(`${CARDS} played recordings: the web process stays flat, one player serves every card, each sound is decoded once`, async () => {
    await app.inPage(`
      (${notePlayers})();
      navigate('trainer?deck=a1&limit=200&mode=flash&t=' + Date.now());
      while (!document.getElementById('flashcard')) await new Promise((resolve) => setTimeout(resolve, 50));
    `);
    const web = webProcess();
    let baseline = 0;
    for (let card = 1; card <= CARDS; card += 1) {
      await playAndAnswer(card === 1);
      if (card === BASELINE_CARD) baseline = pssKiB(web);
    }
    const growthMb = (pssKiB(web) - baseline) / 1024;
    assert.ok(growthMb < GROWTH_BOUND_MB, `the web process grew by ${growthMb.toFixed(1)} MB from card ${BASELINE_CARD} to ${CARDS}`);

    const players = await app.script(`
      const { recording, others, urls, sounds, starts } = window.__players;
      return {
        recording: recording.size,
        others: others.size,
        inDocument: document.querySelectorAll('audio, video').length,
        urls: new Set(urls).size,
        sounds: sounds.size,
        starts,
      };
    `);
    // The right answers' sound: decoded once, started once per answer.
    assert.deepEqual(players, { recording: 1, others: 0, inDocument: 1, urls: CARDS, sounds: 1, starts: CARDS });
    // Every earlier card's file has been let go of: its Blob URL no longer loads.
    const earlier = await app.inPage(`
      const urls = window.__players.urls.slice(0, -1);
      const loads = await Promise.all(urls.map((url) => fetch(url).then(() => true, () => false)));
      return loads.filter(Boolean).length;
    `);
    assert.equal(earlier, 0, 'Blob URLs of earlier cards that still load');
  });

  test('written answers: each recording plays through the same player, and its end brings the next card', async () => {
    const written = await app.inPage(`
      window.__players.recording.clear();
      window.__players.urls = [];
      navigate('trainer?deck=a1&limit=10&mode=write&t=' + Date.now());
      const wait = async (what, check) => {
        const deadline = performance.now() + 20000;
        for (let found = check(); !found; found = check()) {
          if (performance.now() > deadline) throw new Error('no ' + what);
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
      };
      const words = [];
      for (let i = 0; i < args[0]; i += 1) {
        await wait('writing card', () => document.getElementById('write-input') && !document.getElementById('write-input').disabled);
        const input = document.getElementById('write-input');
        words.push(trainerState.currentWord);
        input.value = trainerState.currentWord;
        document.querySelector('.write-submit').click();
        await wait('next card', () => document.getElementById('write-input') !== input || document.querySelector('.finished-box'));
      }
      return { words, players: window.__players.recording.size, urls: new Set(window.__players.urls).size,
               inDocument: document.querySelectorAll('audio, video').length };
    `, 4);
    assert.equal(new Set(written.words).size, 4, 'four different cards');
    assert.deepEqual({ players: written.players, urls: written.urls, inDocument: written.inDocument }, { players: 1, urls: 4, inDocument: 0 });
  });

  // A pipeline torn down while it starts can deadlock the web process's main
  // thread (the page freezes for good). Last of the file, as a frozen page
  // would hold up every test after it. Each card here goes the moment its
  // file is given to the player, so every release falls in that window.
  test(`${LEFT_WHILE_STARTING} cards left while their recording starts: the page keeps answering and lets every file go`, async () => {
    const cards = app.inPage(`
      navigate('trainer?deck=a1&limit=200&mode=flash&t=' + Date.now());
      await new Promise((resolve) => {
        const shown = () => document.getElementById('flashcard') && (watch.disconnect(), resolve());
        const watch = new MutationObserver(shown);
        watch.observe(document.body, { childList: true, subtree: true });
        shown();
      });
      const urls = [];
      for (let i = 0; i < args[0]; i += 1) {
        const deadline = performance.now() + 15000;
        while (!_recordingUrl || _recordingUrl === urls.at(-1)) {
          if (performance.now() > deadline) throw String('no file given to the player of card ' + i);
          // The card is turned again if the page drew it anew meanwhile.
          if (!trainerState.isFlipped) document.getElementById('flashcard').click();
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
        urls.push(_recordingUrl);
        await _renderCard(_trainerArea());
      }
      return urls;
    `, LEFT_WHILE_STARTING);
    // A frozen page never answers the driver, whose own bound then never ends.
    const urls = await withDeadline('the page to answer (frozen?)', cards, FREEZE_BOUND_MS);
    assert.equal(new Set(urls).size, LEFT_WHILE_STARTING);
    // Each file goes once its pipeline has started: after the last start,
    // every release's frame and turn have come.
    const held = await app.inPage(`
      await Promise.all(_recordingStarts.values());
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
      const loads = await Promise.all(args[0].map((url) => fetch(url).then(() => true, () => false)));
      return loads.filter(Boolean).length;
    `, urls);
    assert.equal(held, 0, 'Blob URLs of cards left that still load');
  });
});
