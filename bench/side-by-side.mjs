// Side-by-side start benchmark: the program against the engine's floor (a
// minimal window with one web view on an inline page, bench/floor.cc) and
// against Debian's Chromium in app mode on the development server, over the
// same content, under Xvfb with openbox. Each run starts from a fresh
// profile; the sides take turns, run by run (each run starting with the next
// side), and the tables show medians.
//
//   node bench/side-by-side.mjs [--runs N] [--variant 'VAR=VALUE ...']...
//                               [--program LABEL=PATH]... [--no-chromium]
//                               [--mappings] [--look]
//
// Start: from the moment the process is spawned until the page has shown the
// 7 deck cards and two animation frames have passed (the marker of the
// benchmark build takes that time inside the page, on the same wall clock).
// Memory: the PSS of every process of each side (Chromium's with the
// server) 1.5 s after that mark. Each --variant adds a row of the program
// started with those environment variables set; each --program a row of
// another build of the benchmark program (an earlier one, to compare).
// --no-chromium leaves Chromium out (a quicker A/B of the program's builds).
// --mappings adds, for the program against the floor, the PSS of each
// process by what it maps (a library, the heap, anonymous memory), the
// largest differences first: where the memory above the floor goes.
// --look adds rows of the floor showing the program's deck list as painted
// (taken once from the development server in headless Chromium, every script
// taken out, the style sheet and its fonts and images inlined): without and
// with WebKit's sandbox, and in the sandbox without the four font faces.
// They show what the page's look and the sandbox cost the engine before any
// of the program's own work runs.
//
// Start breakdown: the benchmark build of the program and the floor write
// start marks on standard error (main(), configuration made, display open,
// sandbox decided, web context made, load requested, window shown, each
// request on the content origin, each command call); with the start of the
// web and network processes (from /proc) and the page's own timings (time
// origin, document, DOMContentLoaded, load event, first paint, cards
// painted) they make the table of milestones after the process start, and a
// table of every request and call in the order the program received them.
//
// Whether a D-Bus session bus was reachable matters to WebKitGTK's start;
// the header says which (run under dbus-run-session for a desktop's case).
//
// Builds and uses the benchmark build's programs (vocanta-bench,
// vocanta-serve-bench) in the test build $VOCANTA_BUILD (default build/test).

import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { startOpenbox, startXvfb, stopAll } from '../tests/e2e/harness.mjs';
import { launchBrowser } from '../tests/page/harness.mjs';
import { TICKS_PER_SECOND, allProcesses, commandLine, median, pssKiB, withDescendants } from './processes.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const build = path.resolve(process.env.VOCANTA_BUILD ?? path.join(root, 'build/test'));
for (const target of ['vocanta-bench', 'vocanta-serve-bench', 'vocanta-floor']) {
  const built = spawnSync('cmake', ['--build', build, '--target', target], { stdio: ['ignore', 2, 2] });
  if (built.status !== 0) throw new Error(`cannot build ${target} in ${build}`);
}
const { port } = JSON.parse(readFileSync(path.join(build, 'bench/bench.json'), 'utf8'));
const VOCANTA = path.join(build, 'bench/vocanta-bench');
const SERVER = path.join(build, 'bench/vocanta-serve-bench');
const FLOOR = path.join(build, 'bench/vocanta-floor');
const CHROMIUM = '/usr/bin/chromium';
const SETTLE_MS = 1500;
const MARK_TIMEOUT_MS = 60000;

const { values: options } = parseArgs({
  options: {
    runs: { type: 'string', default: '5' },
    variant: { type: 'string', multiple: true, default: [] },
    program: { type: 'string', multiple: true, default: [] },
    'no-chromium': { type: 'boolean', default: false },
    mappings: { type: 'boolean', default: false },
    look: { type: 'boolean', default: false },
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

// One process's PSS in KiB by what it maps: a file's name, or [heap],
// [anon] and the like.
function pssByMapping(pid) {
  const found = {};
  let name = null;
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
      const header = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (header) {
        name = header[1] ? path.basename(header[1]) : '[anon]';
        continue;
      }
      const pss = /^Pss:\s+(\d+) kB/.exec(line);
      if (pss && name) found[name] = (found[name] ?? 0) + Number(pss[1]);
    }
  } catch {
    // ended meanwhile
  }
  return found;
}

function mappings(leader, profile, role) {
  const parts = {};
  for (const pid of processesOf(leader, profile)) {
    const name = role(pid, leader);
    for (const [mapping, kib] of Object.entries(pssByMapping(pid))) {
      const key = `${name}: ${mapping}`;
      parts[key] = (parts[key] ?? 0) + kib;
    }
  }
  return parts;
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

// The start marks a program writes on standard error: "mark NAME WALL_MS
// [DETAIL]", in the order they came.
function collectMarks(child) {
  const marks = [];
  if (!child.stderr) return marks;
  let pending = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      const match = /^mark (\S+) ([\d.]+) ?(.*)$/.exec(line);
      if (match) marks.push({ name: match[1], at: Number(match[2]), detail: match[3] });
    }
  });
  return marks;
}

// When each helper process started, in ms after the leader: the kernel
// counts both in clock ticks since boot (10 ms apart).
function processStarts(leader, profile, role) {
  const startTicks = (pid) => {
    try {
      const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
      return Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[19]);
    } catch {
      return NaN;
    }
  };
  const origin = startTicks(leader);
  const starts = {};
  for (const pid of processesOf(leader, profile)) {
    const name = role(pid, leader);
    const at = ((startTicks(pid) - origin) * 1000) / TICKS_PER_SECOND;
    if (!(name in starts) || at < starts[name]) starts[name] = at;
  }
  return starts;
}

async function measure(start, profile, role, extraMemory = () => ({})) {
  const mark = nextMark();
  const spawned = now();
  const child = start();
  const marks = collectMarks(child);
  try {
    const page = await mark;
    const starts = processStarts(child.pid, profile, role);
    await sleep(SETTLE_MS);
    return {
      spawned,
      page,
      marks: [...marks],
      starts,
      memory: memory(child.pid, profile, role, extraMemory()),
      mappings: options.mappings ? mappings(child.pid, profile, role) : {},
    };
  } finally {
    await stopSession(child, profile);
  }
}

function vocantaSide(label, extraEnv, program = VOCANTA, args = []) {
  return {
    label,
    async run(desktop, base) {
      const profile = await freshHome(base);
      try {
        return await measure(
          () =>
            spawn(program, args, {
              env: { ...desktop.env, ...profile.env, ...extraEnv },
              stdio: ['ignore', 'ignore', 'pipe'],
              detached: true,
            }),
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

// The program's deck list as painted, as one document with nothing to fetch
// and no script of its own: the development server's page in headless
// Chromium once its cards are shown, scripts and preload hints taken out,
// each style sheet inlined with its fonts and images as data URLs (the
// floor adds its marker). A second file is the same page without its
// font faces (the fallback faces only).
async function pageAsPainted(file, withoutFaces) {
  const { server, url } = await startServer();
  const { browser, close } = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(`${url}index.html`);
    await page.waitForFunction((cards) => document.querySelectorAll('#deck-list .deck-card').length >= cards, 7);
    const html = await page.evaluate(async () => {
      const dataUrl = async (href) => {
        const bytes = new Uint8Array(await (await fetch(href)).arrayBuffer());
        let binary = '';
        for (const byte of bytes) binary += String.fromCharCode(byte);
        return `data:${href.endsWith('.woff2') ? 'font/woff2' : 'application/octet-stream'};base64,${btoa(binary)}`;
      };
      for (const link of document.querySelectorAll('link[rel="stylesheet"]')) {
        const sheet = new URL(link.href);
        let css = await (await fetch(sheet)).text();
        for (const [whole, , target] of css.matchAll(/url\((['"]?)([^'")]+)\1\)/g)) {
          if (!target.startsWith('data:')) css = css.replace(whole, `url("${await dataUrl(new URL(target, sheet).href)}")`);
        }
        const style = document.createElement('style');
        style.textContent = css;
        link.replaceWith(style);
      }
      for (const node of document.querySelectorAll('script, link')) node.remove();
      return `<!DOCTYPE html>\n${document.documentElement.outerHTML}`;
    });
    await writeFile(file, html);
    await writeFile(withoutFaces, html.replace(/@font-face\s*\{[^}]*\}\s*/g, ''));
  } finally {
    await close();
    server.kill('SIGTERM');
    await once(server, 'exit');
  }
}

// --- the run ---------------------------------------------------------------

const base = await mkdtemp(path.join(os.tmpdir(), 'vocanta-bench-'));
const lookPage = path.join(base, 'deck-list-as-painted.html');
const lookPageWithoutFaces = path.join(base, 'deck-list-as-painted-without-faces.html');
if (options.look) await pageAsPainted(lookPage, lookPageWithoutFaces);

const FLOOR_SIDE = 0;
const OURS = 1;
const THEIRS = options['no-chromium'] ? null : 2;
const sides = [
  vocantaSide('engine floor (bench/floor.cc)', {}, FLOOR),
  vocantaSide('vocanta', {}),
  ...(THEIRS === null ? [] : [chromiumSide]),
  ...(options.look
    ? [
        vocantaSide("engine floor on the program's deck list as painted", {}, FLOOR, ['--page', lookPage]),
        vocantaSide('the same, in the sandbox', {}, FLOOR, ['--page', lookPage, '--sandbox']),
        vocantaSide('the same, in the sandbox, without its font faces', {}, FLOOR, ['--page', lookPageWithoutFaces, '--sandbox']),
      ]
    : []),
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
    // each run starts with the next side, so that none always follows the same one
    const order = sides.map((_, i) => (i + run) % sides.length);
    for (const i of order) {
      const side = sides[i];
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

// --- the tables --------------------------------------------------------------

const MB = (kib) => (kib / 1024).toFixed(0);
const sum = (parts) => Object.values(parts).reduce((a, b) => a + b, 0);

// A run's milestones, each in ms after the process was spawned (NaN when the
// side has no such step): the program's own marks, then the page's.
function milestones(run) {
  const since = (wall) => (wall == null ? NaN : wall - run.spawned);
  const firstMark = (name, detail) => run.marks.find((m) => m.name === name && (detail === undefined || m.detail === detail))?.at;
  const lastMark = (name, detail) => run.marks.findLast((m) => m.name === name && (detail === undefined || m.detail === detail))?.at;
  const resources = run.page.resources ?? [];
  const first = (pattern, key) => {
    const found = resources.filter((r) => pattern.test(r.name)).map((r) => r[key]);
    return found.length ? Math.min(...found) : null;
  };
  const last = (pattern, key) => {
    const found = resources.filter((r) => pattern.test(r.name)).map((r) => r[key]);
    return found.length ? Math.max(...found) : null;
  };
  const deckFile = /^data\/flashcards\/(?!index\.json)[^/]+\.json$/;
  // when a request of the page went out: as the program received it on its
  // content origin, or else (Chromium) by the page's resource timing
  const requested = (pattern, which) => {
    const marks = run.marks.filter((m) => m.name === 'request' && pattern.test(m.detail.replace(/^\//, '')));
    if (marks.length) return marks[which === 'first' ? 0 : marks.length - 1].at;
    return which === 'first' ? first(pattern, 'start') : last(pattern, 'start');
  };
  return {
    'main()': since(firstMark('main')),
    'configuration and content made': since(firstMark('context-made')),
    'display open (gtk_init)': since(firstMark('gtk-ready')),
    'sandbox check decided': since(firstMark('sandbox-decided')),
    'web context made': since(firstMark('web-context-made')),
    'web view made': since(firstMark('web-view-made')),
    'page load requested': since(firstMark('load-requested')),
    'icons loaded': since(firstMark('icons-loaded')),
    'window shown': since(firstMark('window-shown')),
    'web process started (/proc, 10 ms steps)': run.starts?.web ?? run.starts?.renderer ?? NaN,
    'network process started (/proc)': run.starts?.network ?? NaN,
    'first request on the content origin': since(firstMark('request')),
    'page committed': since(firstMark('committed')),
    'time origin': since(run.page.timeOrigin),
    'document received': since(run.page.responseEnd),
    'style sheet requested': since(requested(/\.css$/, 'first')),
    'first module requested': since(requested(/\.js$/, 'first')),
    'last module requested': since(requested(/\.js$/, 'last')),
    'first font requested': since(requested(/^fonts\//, 'first')),
    'last font requested': since(requested(/^fonts\//, 'last')),
    'DOMContentLoaded': since(run.page.domContentLoaded),
    'load event fired': since(run.page.loadEventStart),
    'load event handled': since(run.page.loadEvent),
    'first data read called': since(firstMark('call', 'read_data_file')),
    'last data read answered': since(lastMark('called', 'read_data_file')),
    'catalog requested': since(requested(/^data\/flashcards\/index\.json$/, 'first')),
    'first deck file requested': since(requested(deckFile, 'first')),
    'last deck file requested': since(requested(deckFile, 'last')),
    'first contentful paint': since(run.page.firstContentfulPaint),
    '7 cards in the DOM': since(run.page.cardsSeen),
    '7 cards painted': since(run.page.painted),
  };
}

function summary(runs) {
  const parts = {};
  for (const name of Object.keys(runs[0].memory)) parts[name] = median(runs.map((r) => r.memory[name] ?? 0));
  const each = runs.map(milestones);
  const steps = Object.fromEntries(Object.keys(each[0]).map((name) => [name, median(each.map((m) => m[name]))]));
  // every request on the content origin and every command call, by name, as
  // the program saw it (the page's resource timing leaves custom schemes out)
  const requests = {};
  for (const run of runs) {
    const seen = {};
    for (const m of run.marks) {
      if (m.name !== 'request' && m.name !== 'call') continue;
      const base = `${m.name === 'call' ? 'call ' : ''}${m.detail}`;
      seen[base] = (seen[base] ?? 0) + 1;
      const key = seen[base] > 1 ? `${base} (${seen[base]})` : base;
      (requests[key] ??= []).push(m.at - run.spawned);
    }
  }
  for (const [name, times] of Object.entries(requests)) requests[name] = median(times);
  return {
    start: median(runs.map((r) => r.page.painted - r.spawned)),
    pss: median(runs.map((r) => sum(r.memory))),
    parts,
    steps,
    requests,
  };
}

const summaries = results.map(summary);
const ms = (value) => (value == null || Number.isNaN(value) ? '–' : `${value.toFixed(0)} ms`);
const pssCell = (s) =>
  `${MB(s.pss)} MB (${Object.entries(s.parts).filter(([, kib]) => kib > 0).map(([name, kib]) => `${name} ${MB(kib)}`).join(', ')})`;
const ratio = (a, b) => (a / b).toFixed(2);

const bus = process.env.DBUS_SESSION_BUS_ADDRESS;
const busNote = !bus ? 'no D-Bus session bus' : bus.startsWith('disabled:') ? 'D-Bus session bus disabled' : 'a D-Bus session bus';
const [load1] = os.loadavg();
console.log(
  `\nMedians of ${RUNS} interleaved runs, fresh profiles, ${os.cpus().length} cores, Xvfb + openbox, ${busNote}, load average ${load1.toFixed(1)} at the end\n`,
);
const floor = summaries[FLOOR_SIDE];
const theirs = THEIRS === null ? null : summaries[THEIRS];
console.log(`| | start to deck list painted | PSS of all processes | start / floor | PSS / floor |${theirs ? ' start / Chromium | PSS / Chromium |' : ''}`);
console.log(`|---|---|---|---|---|${theirs ? '---|---|' : ''}`);
for (const [i, s] of summaries.entries()) {
  const toChromium = theirs ? ` ${ratio(s.start, theirs.start)} | ${ratio(s.pss, theirs.pss)} |` : '';
  console.log(`| ${sides[i].label} | ${ms(s.start)} | ${pssCell(s)} | ${ratio(s.start, floor.start)} | ${ratio(s.pss, floor.pss)} |${toChromium}`);
}

console.log('\nStart breakdown: milestones after the process start (medians; – where a side has no such step)\n');
console.log(`| | ${sides.map((side) => side.label).join(' | ')} |`);
console.log(`|---|${sides.map(() => '---').join('|')}|`);
for (const name of Object.keys(summaries[OURS].steps)) {
  if (summaries.every((s) => Number.isNaN(s.steps[name]))) continue;
  console.log(`| ${name} | ${summaries.map((s) => ms(s.steps[name])).join(' | ')} |`);
}

console.log(`\nRequests on the content origin and command calls as ${sides[OURS].label} received them (medians, ms after the process start)\n`);
console.log('| request | received |');
console.log('|---|---|');
for (const [name, at] of Object.entries(summaries[OURS].requests).sort((a, b) => a[1] - b[1])) {
  console.log(`| ${name} | ${at.toFixed(0)} |`);
}

if (options.mappings) {
  const byMapping = (runs) => {
    const names = new Set(runs.flatMap((r) => Object.keys(r.mappings)));
    return Object.fromEntries([...names].map((name) => [name, median(runs.map((r) => r.mappings[name] ?? 0))]));
  };
  const ours = byMapping(results[OURS]);
  const floorMaps = byMapping(results[FLOOR_SIDE]);
  const rows = [...new Set([...Object.keys(ours), ...Object.keys(floorMaps)])]
    .map((name) => [name, (ours[name] ?? 0) - (floorMaps[name] ?? 0), ours[name] ?? 0, floorMaps[name] ?? 0])
    .filter(([, diff]) => Math.abs(diff) >= 256)
    .sort((a, b) => Math.abs(b[1]) - Math.abs(a[1]));
  console.log(`\nPSS by mapping, ${sides[OURS].label} against the floor (medians, differences of 256 KiB or more)\n`);
  console.log('| process: mapping | difference | vocanta | floor |');
  console.log('|---|---|---|---|');
  const kib = (v) => `${(v / 1024).toFixed(1)} MB`;
  for (const [name, diff, a, b] of rows) console.log(`| ${name} | ${diff > 0 ? '+' : ''}${kib(diff)} | ${kib(a)} | ${kib(b)} |`);
}
