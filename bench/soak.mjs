// Long-session soak: the shipped program (its own start routine, no
// automation) with a full data document answers N cards of the deck a1 in a
// row, with the recordings and the effect sounds playing, under Xvfb with
// openbox. After the 10th answer and then every 20 answers it prints the PSS
// of each of the program's processes, the web process's thread count (each
// live media pipeline holds threads of its own), the data document's size
// (each answer writes it whole) and the median answer time of that stretch,
// so that growth shows at a glance; at the end the growth
// from the 10th answer and the ratio of the last 20 answers' median to the
// first 20's. The goals: every process within 10 MB, the ratio within 1.10.
//
//   node bench/soak.mjs [--answers N] [--mode flash|write] [--bus private|none|disabled]
//                       [--muted] [--program PATH]
//
// --answers: how many answers (default 300). --mode: flash (default) flips
// each card with a click, so its recording plays, waits the half second the
// answer buttons ask for and answers "right"; the answer time runs from that
// click to the next card painted. write types each phrase and checks it; the
// answer time runs from the click to the recording's block painted, then the
// recording plays to its end and the next card comes.
// --bus: private (default) runs the program under dbus-run-session, as on a
// desktop; none gives it no session bus and no way to start one (a bare
// display: a stand-in dbus-launch that fails comes first on PATH, so no bus
// is ever left behind); disabled sets DBUS_SESSION_BUS_ADDRESS=disabled:.
// --muted: the effect sounds are off, as with the sound switch (recordings
// still play when a card turns): beside a run with sounds, what the sounds
// cost the answer path.
//
// Builds and runs the benchmark build's program (vocanta-bench: the shipped
// start routine, its page carrying the driver of bench/soak-driver.js) in the
// test build $VOCANTA_BUILD (default build/test); --program runs a copy of
// that program from another build instead (an earlier one, to compare), which
// must carry the same collector port.

import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, statSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { startOpenbox, startXvfb, stopAll } from '../tests/e2e/harness.mjs';
import { allProcesses, commandLine, median, pssKiB, withDescendants } from './processes.mjs';
import { fullDocument } from './store-fixture.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(process.env.VOCANTA_BUILD ?? path.join(root, 'build/test'));
const { port } = JSON.parse(readFileSync(path.join(build, 'bench/bench.json'), 'utf8'));
const IDENTIFIER = 'com.vocanta.desktop';
const STRETCH = 20;
const FIRST_SAMPLE = 10;
// Lets the last answer's sounds end before the memory is taken.
const SETTLE_MS = 3000;
const START_TIMEOUT_MS = 120000;
// An answer takes about a second (the recording plays to its end in
// writing mode); a stretch that takes ten times that has stopped.
const ANSWER_LIMIT_MS = 10000;
const MB = 1024;

const { values: options } = parseArgs({
  options: {
    answers: { type: 'string', default: '300' },
    mode: { type: 'string', default: 'flash' },
    muted: { type: 'boolean', default: false },
    bus: { type: 'string', default: 'private' },
    program: { type: 'string' },
  },
});
if (!options.program) {
  const built = spawnSync('cmake', ['--build', build, '--target', 'vocanta-bench'], { stdio: ['ignore', 2, 2] });
  if (built.status !== 0) throw new Error(`cannot build vocanta-bench in ${build}`);
}
const PROGRAM = path.resolve(options.program ?? path.join(build, 'bench/vocanta-bench'));
const ANSWERS = Number(options.answers);
if (!(ANSWERS >= FIRST_SAMPLE + STRETCH)) throw new Error(`--answers wants at least ${FIRST_SAMPLE + STRETCH}`);
if (!['flash', 'write'].includes(options.mode)) throw new Error('--mode wants flash or write');
if (!['private', 'none', 'disabled'].includes(options.bus)) throw new Error('--bus wants private, none or disabled');
const CHECKPOINTS = [FIRST_SAMPLE];
for (let n = STRETCH; n <= ANSWERS; n += STRETCH) CHECKPOINTS.push(n);
if (CHECKPOINTS.at(-1) !== ANSWERS) CHECKPOINTS.push(ANSWERS);

// --- the program's processes and their memory ------------------------------

function threads(pid) {
  try {
    return Number(/^Threads:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

function role(pid) {
  const exe = path.basename(commandLine(pid)[0] ?? '');
  if (exe === path.basename(PROGRAM)) return 'UI';
  if (exe.includes('WebProcess')) return 'web';
  if (exe.includes('NetworkProcess')) return 'network';
  return null; // the private bus and its launcher are not the program's
}

const ROLES = ['UI', 'web', 'network'];

// The data document's size in KB: every answer writes it whole, and the
// session adds a progress record for each phrase answered the first time.
function dataKiB() {
  try {
    return statSync(dataFile).size / 1024;
  } catch {
    return NaN;
  }
}

function sample(leader) {
  const all = allProcesses();
  const pids = withDescendants(all, all.filter((p) => p.session === leader).map((p) => p.pid));
  const pss = Object.fromEntries(ROLES.map((name) => [name, 0]));
  let webThreads = 0;
  for (const pid of pids) {
    const name = role(pid);
    if (!name) continue;
    pss[name] += pssKiB(pid);
    if (name === 'web') webThreads += threads(pid);
  }
  return { pss, webThreads, dataKiB: dataKiB() };
}

// Under the private bus, the sandboxed web view starts the document portal,
// which mounts itself in the profile's cache (FUSE). Ended with the bus, it
// leaves that mount behind unanswered, and removing the profile would wait on
// it for ever: take such mounts off first (lazily, as nothing serves them).
function unmountPortals(under) {
  const mounts = readFileSync('/proc/mounts', 'utf8')
    .split('\n')
    .map((line) => line.split(' ')[1])
    .filter((point) => point?.startsWith(`${under}/`));
  for (const point of mounts) spawnSync('fusermount3', ['-u', '-z', point], { stdio: 'ignore' });
}

// --- the collector ----------------------------------------------------------

const rows = [];
let leader = 0;
let dataFile = null;
let finish;
const finished = new Promise((resolve, reject) => {
  finish = { resolve, reject };
});
// Fails the run when the next checkpoint does not come in time: a page whose
// driver stopped, or a program that hangs, ends the soak at once.
let watchdog = null;
function expectCheckpointWithin(ms, what) {
  clearTimeout(watchdog);
  watchdog = setTimeout(() => finish.reject(new Error(typeof what === 'function' ? what() : what)), ms);
}
// When the page asked for its job: a start that never asks never showed its
// deck list, or could not reach the collector.
let jobAskedAt = null;
const job = JSON.stringify({ answers: ANSWERS, mode: options.mode, muted: options.muted, checkpoints: CHECKPOINTS });

const collector = http.createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => (body += chunk));
  request.on('end', async () => {
    const headers = { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/json' };
    if (request.url === '/soak') {
      jobAskedAt = performance.now();
      response.writeHead(200, headers).end(job);
      return;
    }
    if (request.url === '/checkpoint') {
      const { answers, times, inDocument } = JSON.parse(body);
      await sleep(SETTLE_MS);
      rows.push({ answers, times, inDocument, ...sample(leader) });
      printRow(rows.at(-1));
      expectCheckpointWithin(STRETCH * ANSWER_LIMIT_MS + SETTLE_MS, `no answers came after answer ${answers}`);
      response.writeHead(200, headers).end('{}');
      return;
    }
    response.writeHead(204, headers).end();
    if (request.url === '/done') finish.resolve();
    if (request.url === '/failed') finish.reject(new Error(`the page's driver failed: ${JSON.parse(body).message}`));
  });
});
collector.listen(port, '127.0.0.1');
await Promise.race([
  once(collector, 'listening'),
  once(collector, 'error').then(([error]) => {
    throw new Error(`the collector cannot listen on port ${port} (another benchmark running?): ${error.message}`);
  }),
]);

// --- the table --------------------------------------------------------------

const mb = (kib) => (kib / MB).toFixed(1).padStart(8);
const total = (row) => ROLES.reduce((sum, name) => sum + row.pss[name], 0);

function printHead() {
  console.log(
    `soak: shipped program, full data document, deck a1, ${options.mode === 'write' ? 'writing' : 'flashcard'} mode, ` +
      `${ANSWERS} answers "right", recordings${options.muted ? ' playing, effect sounds muted' : ' and effect sounds playing'}, session bus: ${options.bus}`,
  );
  console.log(
    'answers' + ROLES.map((name) => `${name} MB`.padStart(11)).join('') + '   all MB' + '  web threads' + '  data KB' +
      '  answer median ms (p90) of the stretch',
  );
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function printRow(row) {
  const times = `${median(row.times).toFixed(1).padStart(8)} (${percentile(row.times, 90).toFixed(1)})`;
  console.log(
    String(row.answers).padStart(7) +
      ROLES.map((name) => `   ${mb(row.pss[name])}`).join('') +
      ` ${mb(total(row))}` +
      String(row.webThreads).padStart(13) +
      row.dataKiB.toFixed(1).padStart(9) +
      `  ${times}`,
  );
}

function printSummary() {
  const first = rows[0];
  const last = rows.at(-1);
  const times = rows.flatMap((row) => row.times);
  const head = median(times.slice(0, STRETCH));
  const tail = median(times.slice(-STRETCH));
  console.log(`growth from answer ${first.answers} to answer ${last.answers} (goal: each process within 10 MB):`);
  for (const name of ROLES) console.log(`  ${name.padEnd(8)} ${((last.pss[name] - first.pss[name]) / MB).toFixed(1).padStart(7)} MB`);
  console.log(`  ${'all'.padEnd(8)} ${((total(last) - total(first)) / MB).toFixed(1).padStart(7)} MB`);
  console.log(`  web process threads ${first.webThreads} -> ${last.webThreads}`);
  console.log(
    `answer time: median of the first ${STRETCH} ${head.toFixed(1)} ms, of the last ${STRETCH} ${tail.toFixed(1)} ms, ` +
      `ratio ${(tail / head).toFixed(2)} (goal: 1.10 or less)`,
  );
  const inDocument = rows.flatMap((row) => row.inDocument);
  console.log(
    `to the card in the document (the frame's wait left out): median of the first ${STRETCH} ` +
      `${median(inDocument.slice(0, STRETCH)).toFixed(1)} ms, of the last ${STRETCH} ${median(inDocument.slice(-STRETCH)).toFixed(1)} ms`,
  );
  console.log(`load average at the end: ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')} on ${os.cpus().length} cores`);
}

// --- the run ----------------------------------------------------------------

const dir = await mkdtemp(path.join(os.tmpdir(), 'vocanta-soak-'));
const children = [];
let program;
try {
  const home = path.join(dir, 'home');
  const dataDir = path.join(home, '.local/share', IDENTIFIER);
  await mkdir(dataDir, { recursive: true });
  dataFile = path.join(dataDir, 'app_data.json');
  await writeFile(dataFile, JSON.stringify(fullDocument()));
  const display = await startXvfb(children);
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  await startOpenbox(children, env, dir);
  let command = [PROGRAM];
  if (options.bus === 'private') {
    command = ['dbus-run-session', '--', PROGRAM];
  } else if (options.bus === 'disabled') {
    env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
  } else {
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const bin = path.join(dir, 'bin');
    await mkdir(bin);
    await writeFile(path.join(bin, 'dbus-launch'), '#!/bin/sh\nexit 1\n');
    await chmod(path.join(bin, 'dbus-launch'), 0o755);
    env.PATH = `${bin}:${env.PATH}`;
  }
  printHead();
  program = spawn(command[0], command.slice(1), { env, stdio: 'ignore', detached: true });
  children.push({ child: program, group: true });
  leader = program.pid;
  program.on('exit', (code, signal) => finish.reject(new Error(`the program ended before the soak (${signal ?? code})`)));
  const spawnedAt = performance.now();
  expectCheckpointWithin(START_TIMEOUT_MS + FIRST_SAMPLE * ANSWER_LIMIT_MS, () =>
    jobAskedAt === null
      ? 'the first answers did not come: the page never asked for its job (no deck list shown, or the collector out of its reach)'
      : `the first answers did not come: the page asked for its job ${((jobAskedAt - spawnedAt) / 1000).toFixed(1)} s after the start`,
  );
  try {
    await finished;
  } finally {
    clearTimeout(watchdog);
  }
  printSummary();
} finally {
  await stopAll(children);
  collector.close();
  unmountPortals(dir);
  await rm(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
