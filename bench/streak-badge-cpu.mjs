// Idle CPU of the program while the header's streak badge shows each
// milestone: the real program under Xvfb with openbox (software rendering),
// the deck list shown, nobody touching it.
//
//   node bench/streak-badge-cpu.mjs [--runs N] [--seconds S] [--compositing]
//
// For every milestone row the badge is drawn with a count of that row; the
// CPU time of the program's processes (read from /proc) is taken while its
// animation cycles run, and then, once the page reports that the icon's
// animation has ended, over a quiet window of S seconds (default 30). Runs go
// through all rows in turn; the figures are medians over N runs (default 3),
// in CPU seconds per minute (1 % of one core is 0.6 s/min): the web process,
// where the page is styled and painted, and all processes together. The load
// average is printed with them, as other work on the machine slows the
// program down.
//
// The automation build ($VOCANTA_BUILD, default build/test) keeps WebKit's
// compositing, which the driver's screenshots need; the shipped program
// paints without it, and so does the window measured here unless
// --compositing is given.

import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { startDesktop } from '../tests/e2e/harness.mjs';
import { TICKS_PER_SECOND, allProcesses, commandName, median, processStat, withDescendants } from './processes.mjs';

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '30' },
    compositing: { type: 'boolean', default: false },
  },
});
const RUNS = Number(options.runs);
const WINDOW_SECONDS = Number(options.seconds);

// A count of every row of the milestone table; 0 has no animation.
const COUNTS = [0, 7, 30, 60, 90, 180];

// No GPU under Xvfb either way; this keeps Mesa on its software rasterizer
// even where a GPU would be found.
process.env.LIBGL_ALWAYS_SOFTWARE = '1';
if (!options.compositing) process.env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';

// Every process below this desktop's driver: the program and its helpers,
// not those of another display on the same machine.
function programProcesses(desktop) {
  const driver = desktop.children.map(({ child }) => child.pid).find((pid) => commandName(pid) === 'WebKitWebDriver');
  return withDescendants(allProcesses(), [driver]).filter((pid) => pid !== driver);
}

function sample(pids) {
  return { at: performance.now(), ticks: new Map(pids.map((pid) => [pid, processStat(pid)?.ticks])) };
}

// CPU seconds per minute between two samples: the web process, and all the
// processes that lived through the interval.
function perMinute(before, after, webPid) {
  const minutes = (after.at - before.at) / 60000;
  const used = (pid) => (after.ticks.get(pid) ?? NaN) - (before.ticks.get(pid) ?? NaN);
  let all = 0;
  for (const pid of before.ticks.keys()) if (!Number.isNaN(used(pid))) all += used(pid);
  return { web: used(webPid) / TICKS_PER_SECOND / minutes, all: all / TICKS_PER_SECOND / minutes };
}

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// Draws the badge with the count as the program does and resolves when the
// icon has no animation left (at once for a row without one).
const DRAW_AND_WAIT = `
  const [count] = args;
  renderStreak({ count, lastDate: null });
  const icon = document.querySelector('#streak-badge .streak-icon');
  const row = icon.className.replace('streak-icon ', '');
  await new Promise((resolve) => {
    if (icon.getAnimations().length === 0) resolve();
    else icon.addEventListener('animationend', resolve, { once: true });
  });
  return { row, running: icon.getAnimations().length };
`;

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
  const pids = programProcesses(desktop);
  const webPid = pids.find((pid) => commandName(pid) === 'WebKitWebProces');
  console.log(
    `processes: ${pids.map(commandName).join(', ')}; ${options.compositing ? 'compositing' : 'no compositing (as shipped)'}; ` +
      `${RUNS} runs, ${WINDOW_SECONDS} s idle per row; load average ${loadAverage()}`,
  );
  const rows = new Map(COUNTS.map((count) => [count, { row: '', animating: [], idle: [] }]));
  for (let run = 0; run < RUNS; run += 1) {
    for (const count of COUNTS) {
      const figures = rows.get(count);
      const drawn = sample(pids);
      const { row, running } = await app.inPage(DRAW_AND_WAIT, count);
      const ended = sample(pids);
      if (running) throw new Error(`the ${row} animation still runs after its end`);
      await sleep(WINDOW_SECONDS * 1000);
      const quiet = sample(pids);
      figures.row = row;
      if (ended.at - drawn.at > 1000) figures.animating.push(perMinute(drawn, ended, webPid));
      figures.idle.push(perMinute(ended, quiet, webPid));
    }
    console.log(`run ${run + 1} done; load average ${loadAverage()}`);
  }
  const show = (list, key) => (list.length ? median(list.map((f) => f[key])).toFixed(2) : '–');
  console.log('\nCPU s/min, medians (1 % of a core = 0.6 s/min)');
  console.log('| count | row | idle: web process | idle: all processes | animating: web process | animating: all |');
  console.log('|---|---|---|---|---|---|');
  for (const [count, { row, animating, idle }] of rows) {
    console.log(
      `| ${count} | ${row} | ${show(idle, 'web')} | ${show(idle, 'all')} | ${show(animating, 'web')} | ${show(animating, 'all')} |`,
    );
  }
  console.log(`\nload average at the end ${loadAverage()}`);
} finally {
  await app?.quit().catch(() => {});
  await desktop.close();
}
