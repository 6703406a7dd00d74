// From the click on the right-answer button to the next card painted, in the
// real program (automation build under Xvfb) with a full data document: a
// performance mark at the click, then the first animation frame after the
// new card is in the document. Prints the median and 90th percentile of 50
// answers and where the time goes, once with the recording and the effect
// sounds playing and once without; the goal is one frame (16.7 ms).
// Usage: VOCANTA_BUILD=build/<dir> node bench/trainer-answer.bench.mjs
import os from 'node:os';
import { startDesktop } from '../tests/e2e/harness.mjs';
import { fullDocument } from './store-fixture.mjs';

const ANSWERS = 50;
const BATCH = 10;
const FRAME_MS = 1000 / 60;

// Runs in the page: flips each card (its recording plays), lets the guard's
// half second pass as a learner would, clicks the right-answer button (its
// effect sound plays) and times the way to the next painted card; the end of
// the answer's one store write, which runs beside the next card's drawing, is
// taken from saveAnswerRecords. Silent: no recording on the card and effect
// sounds muted, to show what playback costs the page.
async function answerCards(count, silent) {
  const area = document.getElementById('trainer-content');
  const save = saveAnswerRecords;
  const muted = window.isMuted;
  let noteStored;
  window.saveAnswerRecords = async (...args) => {
    const replaced = await save(...args);
    noteStored(performance.now());
    return replaced;
  };
  if (silent) window.isMuted = () => true;
  const nextCard = (old) =>
    new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        const card = document.getElementById('flashcard');
        if (card && card !== old) {
          observer.disconnect();
          resolve(performance.now());
        }
      });
      observer.observe(area, { childList: true, subtree: true });
    });
  const results = [];
  try {
    for (let i = 0; i < count; i += 1) {
      const card = document.getElementById('flashcard');
      if (silent) document.getElementById('tts-player')?.remove();
      card.click();
      await new Promise((resolve) => setTimeout(resolve, 550));
      const shown = nextCard(card);
      const stored = new Promise((resolve) => {
        noteStored = resolve;
      });
      performance.mark('answer-click');
      const clickAt = performance.now();
      document.querySelector('.control-btn.right').click();
      const inDocument = await shown;
      const painted = await new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
      const storedAt = await stored;
      results.push({ total: painted - clickAt, card: inDocument - clickAt, frame: painted - inDocument, stored: storedAt - clickAt });
    }
  } finally {
    window.saveAnswerRecords = save;
    window.isMuted = muted;
  }
  return results;
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const line = (label, values) =>
  `  ${label.padEnd(34)} median ${percentile(values, 50).toFixed(1)} ms, p90 ${percentile(values, 90).toFixed(1)} ms`;

const desktop = await startDesktop();
let app;
try {
  desktop.writeDataFile('app_data.json', JSON.stringify(fullDocument()));
  app = await (await desktop.launch('vocanta')).loaded();
  // A loaded machine stretches a batch of answers past the driver's default
  // script time.
  await app.driver.manage().setTimeouts({ script: 300000 });
  await app.inPage(`
    navigate('trainer?deck=a1&limit=200&mode=flash&t=' + Date.now());
    for (let i = 0; i < 300 && !document.getElementById('flashcard'); i += 1) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (!document.getElementById('flashcard')) throw new Error('no card');
  `);
  // The first playback builds the media stack (with a fresh HOME, GStreamer's
  // registry too), which takes seconds; a learner's program has it cached.
  await app.inPage(`
    const player = document.getElementById('tts-player');
    const ended = new Promise((resolve) => player.addEventListener('ended', resolve, { once: true }));
    document.getElementById('flashcard').click();
    await ended;
  `);
  for (const silent of [false, true]) {
    const results = [];
    for (let done = 0; done < ANSWERS; done += BATCH) {
      results.push(...(await app.inPage(`return (${answerCards})(args[0], args[1]);`, BATCH, silent)));
    }
    const column = (name) => results.map((r) => r[name]);
    console.log(
      `answer click to next card painted, real program, full data document, ${ANSWERS} answers, ` +
        (silent ? 'no recording, effect sounds muted' : 'recording and effect sounds playing'),
    );
    console.log(line('click to painted (goal one frame)', column('total')));
    console.log(line('  card in the document', column('card')));
    console.log(line('  then next animation frame', column('frame')));
    console.log(line('  (beside it) the answer stored', column('stored')));
    const within = column('total').filter((t) => t <= FRAME_MS).length;
    console.log(`  within one frame (${FRAME_MS.toFixed(1)} ms): ${within} of ${ANSWERS}`);
  }
  console.log(`load average at the end: ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores`);
} finally {
  await app?.quit();
  await desktop.close().catch(() => {});
}
