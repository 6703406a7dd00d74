// Side-by-side start benchmark: the program against Debian's Chromium in
// app mode on the development server, over the same content, under Xvfb with
// openbox. Each run starts from a fresh profile; the sides take turns, run
// by run, and the table shows medians.
//
//   node bench/side-by-side.mjs [--runs N] [--variant 'VAR=VALUE ...']...
//                               [--program LABEL=PATH]...
//
// Start: from the moment the process is spawned until the page has shown the
// 7 deck cards and two animation frames have passed (the marker of the
// benchmark build takes that time inside the page, on the same wall clock).
// Memory: the PSS of every process of each side (Chromium's with the
// server) 1.5 s after that mark. Each --variant adds a row of the program
// started with those environment variables set; each --program a row of
// another build of the benchmark program (an earlier one, to compare).
//
// Builds and uses the benchmark build's programs (vocanta-bench,
// vocanta-serve-bench) in the test build $VOCANTA_BUILD (default build/test).

import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { startOpenbox, startXvfb, stopAll } from '../tests/e2e/harness.mjs';
import { allProcesses, commandLine, median, pssKiB, withDescendants } from './processes.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(process.env.VOCANTA_BUILD ?? path.join(root, 'build/test'));
for (const target of ['vocanta-bench', 'vocanta-serve-bench']) {
  const built = spawnSync('cmake', ['--build', build, '--target', target], { stdio: ['ignore', 2, 2] });
  if (built.status !== 0) throw new Error(`cannot build ${target} in ${build}`);
}
const { port } = JSON.parse(readFileSync(path.join(build, 'bench/bench.json'), 'utf8'));
const VOCANTA = path.join(build, 'bench/vocanta-bench');
const SERVER = path.join(build, 'bench/vocanta-serve-bench');
const CHROMIUM = '/usr/bin/chromium';
const SETTLE_MS = 1500;
const MARK_TIMEOUT_MS = 60000;

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    variant: { type: 'string', multiple: true, default: [] },
    program: { type: 'string', multiple: true, default: [] },
  },
});
const RUNS = Number(options.runs);

const now = () => performance.timeOrigin + performance.now();

// --- the collector of the page's marks ------------------------------------

let awaitingMark = null;
const collector = http.createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => (body += chunk));
  request.on('end', () => {
    response.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
    if (request.url === '/mark' && awaitingMark) awaitingMark(JSON.parse(body));
  });
});
collector.listen(port, '127.0.0.1');
await once(collector, 'listening');

function nextMark() {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no mark from the page within a minute')), MARK_TIMEOUT_MS);
    awaitingMark = (mark) => {
      clearTimeout(timer);
      awaitingMark = null;
      resolve(mark);
    };
  });
}

// --- processes and their memory -------------------------------------------

// Every process started by `leader` (spawned in a session of its own):
// those of its session, those whose command line names `profile` (Chromium's
// crash handler leaves both the session and the tree) and all their
// descendants.
function processesOf(leader, profile) {
  const all = allProcesses();
  const roots = all.filter((p) => p.session === leader || (profile && commandLine(p.pid).some((arg) => arg.includes(profile))));
  return withDescendants(all, roots.map((p) => p.pid));
}

function vocantaRole(pid, leader) {
  if (pid === leader) return 'UI';
  const exe = path.basename(commandLine(pid)[0] ?? '');
  if (exe.includes('WebProcess')) return 'web';
  if (exe.includes('NetworkProcess')) return 'network';
  return 'other';
}

function chromiumRole(pid) {
  const args = commandLine(pid);
  if (path.basename(args[0] ?? '') === 'chrome_crashpad_handler') return 'crash handler';
  const type = args.find((arg) => arg.startsWith('--type='));
  if (!type) return 'browser';
  if (type === '--type=renderer') return 'renderer';
  if (type === '--type=gpu-process') return 'GPU';
  return 'other';
}

function memory(leader, profile, role, extra = {}) {
  const parts = { ...extra };
  for (const pid of processesOf(leader, profile)) {
    const name = role(pid, leader);
    parts[name] = (parts[name] ?? 0) + pssKiB(pid);
  }
  return parts;
}

async function stopSession(child, profile) {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = once(child, 'exit');
    process.kill(-child.pid, 'SIGTERM');
    await exited;
  }
  // helpers that outlive the leader briefly would count towards the next run
  for (let i = 0; i < 100 && processesOf(child.pid, profile).length > 0; i += 1) await sleep(50);
  for (const pid of processesOf(child.pid, profile)) process.kill(pid, 'SIGKILL');
}

// --- the two sides ---------------------------------------------------------

async function freshHome(base) {
  const dir = await mkdtemp(path.join(base, 'run-'));
  const home = path.join(dir, 'home');
  await mkdir(home);
  return {
    dir,
    env: {
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
    },
  };
}

async function measure(start, profile, role, extraMemory = () => ({})) {
  const mark = nextMark();
  const spawned = now();
  const child = start();
  try {
    const page = await mark;
    await sleep(SETTLE_MS);
    return { spawned, page, memory: memory(child.pid, profile, role, extraMemory()) };
  } finally {
    await stopSession(child, profile);
  }
}

function vocantaSide(label, extraEnv, program = VOCANTA) {
  return {
    label,
    async run(desktop, base) {
      const profile = await freshHome(base);
      try {
        return await measure(
          () => spawn(program, [], { env: { ...desktop.env, ...profile.env, ...extraEnv }, stdio: 'ignore', detached: true }),
          null,
          vocantaRole,
        );
      } finally {
        await rm(profile.dir, { recursive: true, force: true });
      }
    },
  };
}

async function startServer() {
  const server = spawn(SERVER, ['--port', '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  for await (const chunk of server.stdout) {
    text += chunk;
    if (text.includes('\n')) break;
  }
  const url = /listening on (\S+)/.exec(text)?.[1];
  if (!url) throw new Error('vocanta-serve-bench did not report its address');
  return { server, url };
}

const chromiumSide = {
  label: "Debian's Chromium `--app` on vocanta-serve",
  async run(desktop, base) {
    const profile = await freshHome(base);
    const { server, url } = await startServer();
    try {
      return await measure(
        () =>
          spawn(
            CHROMIUM,
            [
              `--app=${url}index.html`,
              `--user-data-dir=${path.join(profile.dir, 'chromium')}`,
              '--start-maximized',
              '--no-first-run',
              '--no-default-browser-check',
              '--password-store=basic',
              // the benchmark runs as root in CI containers, where Chromium
              // refuses to start with its sandbox
              ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
            ],
            { env: { ...desktop.env, ...profile.env }, stdio: 'ignore', detached: true },
          ),
        profile.dir,
        chromiumRole,
        () => ({ server: pssKiB(server.pid) }),
      );
    } finally {
      server.kill('SIGTERM');
      await once(server, 'exit');
      await rm(profile.dir, { recursive: true, force: true });
    }
  },
};

// --- the run ---------------------------------------------------------------

const sides = [
  vocantaSide('vocanta', {}),
  chromiumSide,
  ...options.variant.map((pairs) => vocantaSide(`vocanta with \`${pairs}\``, Object.fromEntries(pairs.split(/\s+/).map((pair) => split(pair, '--variant'))))),
  ...options.program.map((labelled) => {
    const [label, program] = split(labelled, '--program');
    return vocantaSide(label, {}, path.resolve(program));
  }),
];

function split(text, option) {
  const at = text.indexOf('=');
  if (at < 1) throw new Error(`${option} wants NAME=VALUE, not ${text}`);
  return [text.slice(0, at), text.slice(at + 1)];
}

const base = await mkdtemp(path.join(os.tmpdir(), 'vocanta-bench-'));
const displayChildren = [];
const display = await startXvfb(displayChildren);
const desktopEnv = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' };
delete desktopEnv.WAYLAND_DISPLAY;
await startOpenbox(displayChildren, desktopEnv, base);
const desktop = { env: desktopEnv };

const results = sides.map(() => []);
try {
  // one unmeasured start each brings the programs and files into the page cache
  for (const side of sides) await side.run(desktop, base);
  for (let run = 0; run < RUNS; run += 1) {
    for (const [i, side] of sides.entries()) {
      const result = await side.run(desktop, base);
      results[i].push(result);
      const total = Object.values(result.memory).reduce((a, b) => a + b, 0);
      console.error(`run ${run + 1} ${side.label}: ${(result.page.painted - result.spawned).toFixed(0)} ms, ${(total / 1024).toFixed(0)} MB`);
    }
  }
} finally {
  await stopAll(displayChildren);
  collector.close();
  await rm(base, { recursive: true, force: true });
}

// --- the table ---------------------------------------------------------------

const MB = (kib) => (kib / 1024).toFixed(0);
function summary(runs) {
  const since = (key) => median(runs.map((r) => (r.page[key] == null ? NaN : r.page[key] - r.spawned)));
  const parts = {};
  for (const name of Object.keys(runs[0].memory)) parts[name] = median(runs.map((r) => r.memory[name] ?? 0));
  return {
    start: since('painted'),
    pss: median(runs.map((r) => Object.values(r.memory).reduce((a, b) => a + b, 0))),
    parts,
    milestones: {
      'time origin': since('timeOrigin'),
      'document received': since('responseEnd'),
      'DOMContentLoaded': since('domContentLoaded'),
      'load event': since('loadEvent'),
      'first contentful paint': since('firstContentfulPaint'),
      '7 cards in the DOM': since('cardsSeen'),
      '7 cards painted': since('painted'),
    },
  };
}

const summaries = results.map(summary);
const [ours, theirs] = summaries;
const ms = (value) => (Number.isNaN(value) ? '–' : `${value.toFixed(0)} ms`);
const pssCell = (s) =>
  `${MB(s.pss)} MB (${Object.entries(s.parts).filter(([, kib]) => kib > 0).map(([name, kib]) => `${name} ${MB(kib)}`).join(', ')})`;

console.log(`\nMedians of ${RUNS} interleaved runs, fresh profiles, ${os.cpus().length} cores, Xvfb + openbox\n`);
console.log('| | start to deck list painted | PSS of all processes |');
console.log('|---|---|---|');
console.log(`| ${sides[0].label} | ${ms(ours.start)} | ${pssCell(ours)} |`);
console.log(`| ${sides[1].label} | ${ms(theirs.start)} | ${pssCell(theirs)} |`);
console.log(`| ratio | ${(ours.start / theirs.start).toFixed(2)} | ${(ours.pss / theirs.pss).toFixed(2)} |`);
for (const [i, s] of summaries.entries()) {
  if (i < 2) continue;
  console.log(`| ${sides[i].label} | ${ms(s.start)} (ratio ${(s.start / theirs.start).toFixed(2)}) | ${pssCell(s)} (ratio ${(s.pss / theirs.pss).toFixed(2)}) |`);
}

console.log('\nMilestones after the process start (medians)\n');
console.log(`| | ${sides.map((side) => side.label).join(' | ')} |`);
console.log(`|---|${sides.map(() => '---').join('|')}|`);
for (const name of Object.keys(ours.milestones)) {
  console.log(`| ${name} | ${summaries.map((s) => ms(s.milestones[name])).join(' | ')} |`);
}
