// Idle CPU of the program while the header's streak badge animates: the real
// program under Xvfb (software rendering), the deck list shown, nobody
// touching it. For each milestone row the badge is drawn with a count of that
// row, and once its cycles after the drawing are over (the pointer is not on
// the badge), the CPU time of each of the program's processes is read from
// /proc over a quiet window; figures are CPU seconds per minute (1 % of a core
// is 0.6 s/min). Usage: node bench/streak-badge-cpu.mjs [seconds per row]
// (the automation build in $VOCANTA_BUILD, default build/test).

import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDesktop } from '../tests/e2e/harness.mjs';

const WINDOW_SECONDS = Number(process.argv[2] ?? 30);
// the longest row animates 3 cycles of 3 s after it is drawn
const SETTLE_MS = 12000;
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

// A count of every row of the milestone table; 0 is the one without
// animation, measured first and last to bracket the rest.
const COUNTS = [0, 7, 30, 60, 90, 180, 0];

// No GPU under Xvfb either way; this keeps Mesa on its software rasterizer
// even where a GPU would be found.
process.env.LIBGL_ALWAYS_SOFTWARE = '1';

function procStat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  // after the name: state, ppid, ... utime is field 14 and stime 15 of the whole line
  return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}

function descendants(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), procStat(entry).ppid);
    } catch {
      // the process ended while the table was read
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, parent] of parents) {
      if (parent === pid) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(root);
  return found;
}

function cpuTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      ticks.set(pid, { name, ticks: procStat(pid).ticks });
    } catch {
      // ended
    }
  }
  return ticks;
}

const desktop = await startDesktop();
let app;
try {
  app = await (await desktop.launch('vocanta')).loaded();
  const driverPid = desktop.children[0].pid;
  const pids = descendants(driverPid);
  console.log(`processes: ${[...cpuTicks(pids).values()].map((p) => p.name).join(', ')}; ${WINDOW_SECONDS} s per row`);
  for (const count of COUNTS) {
    const row = await app.script(
      `renderStreak({ count: arguments[0], lastDate: null });
       return document.querySelector('.streak-icon').className.replace('streak-icon ', '');`,
      count,
    );
    await sleep(SETTLE_MS);
    const start = cpuTicks(pids);
    await sleep(WINDOW_SECONDS * 1000);
    const end = cpuTicks(pids);
    const figures = [];
    for (const [pid, { name, ticks }] of end) {
      const before = start.get(pid);
      if (!before) continue;
      const perMinute = ((ticks - before.ticks) / TICKS_PER_SECOND) * (60 / WINDOW_SECONDS);
      figures.push(`${name} ${perMinute.toFixed(2)} s/min`);
    }
    console.log(`count ${count} (${row}): ${figures.join(', ')}`);
  }
} finally {
  await app?.quit().catch(() => {});
  await desktop.close();
}
