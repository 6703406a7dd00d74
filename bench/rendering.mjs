// Rendering benchmark: what the window costs while the learner looks at it
// and how smoothly it changes. In the real program (automation build under
// Xvfb with openbox):
//  - idle CPU of all the program's processes, as % of one core over 10 s,
//    with the deck list at rest and with each endless streak-badge animation;
//  - frames of the theme fade and of the switches between the deck list and
//    the trainer: the switch's latency (until its second frame), the longest
//    frame gap and the frames slower than 25 ms, medians of 5.
//
//   node bench/rendering.mjs [--compositing]
//
// The automation build keeps WebKit's compositing, which the driver's
// screenshots need; the shipped program paints without it, and so does the
// window measured here unless --compositing is given.

import { setTimeout as sleep } from 'node:timers/promises';

import { startDesktop } from '../tests/e2e/harness.mjs';
import { TICKS_PER_SECOND, allProcesses, commandLine, median, processStat, withDescendants } from './processes.mjs';

const IDLE_MS = 10000;
const SWITCHES = 5;

// The program started by the driver and every process below it.
function programProcesses() {
  const all = allProcesses();
  return withDescendants(all, all.filter((p) => (commandLine(p.pid)[0] ?? '').endsWith('/vocanta')).map((p) => p.pid));
}

// CPU time of the processes that lived through the whole interval (a helper
// that ends within it takes its ticks along).
async function idleCpu() {
  const before = new Map(programProcesses().map((pid) => [pid, processStat(pid)?.ticks]));
  const start = performance.now();
  await sleep(IDLE_MS);
  const seconds = (performance.now() - start) / 1000;
  let used = 0;
  for (const [pid, ticks] of before) {
    const after = processStat(pid)?.ticks;
    if (ticks !== undefined && after !== undefined) used += after - ticks;
  }
  return (used / TICKS_PER_SECOND / seconds) * 100;
}

// Runs in the page: performs `change` and records every frame for 800 ms.
const FRAMES = `
  const [change] = args;
  const frames = [];
  const started = performance.now();
  let last = started;
  let latency = null;
  await new Promise((resolve) => {
    const tick = (now) => {
      frames.push(now - last);
      last = now;
      if (frames.length === 2) latency = now - started;
      if (now - started < 800) requestAnimationFrame(tick);
      else resolve();
    };
    requestAnimationFrame(tick);
    eval(change);
  });
  frames.shift();
  return { latency, longest: Math.max(...frames), slow: frames.filter((gap) => gap > 25).length };
`;

if (!process.argv.includes('--compositing')) process.env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
const desktop = await startDesktop();
let app;
try {
  app = await (await desktop.launch('vocanta')).loaded();
  await app.inPage(`
    await new Promise((resolve) => {
      const check = () => (document.querySelectorAll('#deck-list .deck-card').length >= 7 ? resolve() : requestAnimationFrame(check));
      check();
    });
  `);
  const deckId = await app.script(`return document.querySelector('#deck-list .deck-card').dataset.deckId;`);
  await sleep(2000); // the start's own work (caches, fonts) settles before idling is measured

  const rows = [['deck list at rest', await idleCpu()]];
  for (const level of ['fire', 'master', 'elite', 'king', 'legend']) {
    await app.script(
      `const badge = document.getElementById('streak-badge');
       badge.style.display = '';
       badge.innerHTML = '<span class="streak-icon streak-${level}">\u{1F525}</span><span class="streak-num">42</span>';`,
    );
    rows.push([`streak badge "${level}"`, await idleCpu()]);
  }
  console.log('| idle | CPU, % of one core |');
  console.log('|---|---|');
  for (const [name, percent] of rows) console.log(`| ${name} | ${percent.toFixed(1)} |`);

  const changes = {
    'theme fade': ['toggleTheme()', 'toggleTheme()'],
    'deck list to trainer and back': [`navigate('trainer?deck=${deckId}&limit=20&mode=flash')`, `navigate('')`],
  };
  console.log('\n| change | latency to 2nd frame | longest frame gap | frames > 25 ms |');
  console.log('|---|---|---|---|');
  for (const [name, [there, back]] of Object.entries(changes)) {
    const results = [];
    for (let i = 0; i < SWITCHES; i += 1) {
      results.push(await app.inPage(FRAMES, there));
      results.push(await app.inPage(FRAMES, back));
    }
    const m = (key) => median(results.map((r) => r[key]));
    console.log(`| ${name} | ${m('latency').toFixed(0)} ms | ${m('longest').toFixed(0)} ms | ${m('slow')} |`);
  }
} finally {
  await app?.quit().catch(() => {});
  await desktop.close();
}
