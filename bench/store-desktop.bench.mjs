// One answer's store changes on a full data document, in the real program
// (automation build under Xvfb, real command bridge and data directory).
// Each program runs on a desktop and data directory of its own; their
// rounds take turns, so that the machine's load weighs on all alike. Prints
// the median of every program and its ratio to the first; the goal is 10 ms
// or less. Then where the time of one raw read and one raw write goes.
// Usage: VOCANTA_BUILD=build/<dir> node bench/store-desktop.bench.mjs [--program LABEL=PATH ...]
// (without --program: the build's own program; with it, those programs, for
// a before and after in one run.)
import { statSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { programPath, startDesktop } from '../tests/e2e/harness.mjs';
import { median } from './processes.mjs';
import { PHRASES, fullDocument, timeStoreChanges } from './store-fixture.mjs';

const ROUNDS = 6;
const PER_ROUND = 20;
const GROUP = 5;

const { values } = parseArgs({ options: { program: { type: 'string', multiple: true } } });
const programs = (values.program ?? [`this build=${programPath('vocanta')}`]).map((entry) => {
  const at = entry.indexOf('=');
  if (at < 1) throw new Error(`--program wants LABEL=PATH, got ${entry}`);
  return { label: entry.slice(0, at), binary: path.resolve(entry.slice(at + 1)), durations: [] };
});

async function run(app, runs) {
  const { ok, error } = await app.asyncScript(`return (${timeStoreChanges})(args[0]);`, { runs, count: PHRASES, group: GROUP });
  if (error) throw new Error(String(error));
  return ok;
}

// Where the time of one raw document operation goes: the bridge read, the
// page's parse and serialisation, the bridge write (the host makes each write
// durable before it answers). Means of groups, as the page's clock may count
// in whole milliseconds.
async function breakdown(app, runs) {
  const { ok, error } = await app.asyncScript(`
    const invoke = window.__VOCANTA__.core.invoke;
    const times = { read: [], json: [], write: [] };
    for (let i = 0; i < args[0]; i += 1) {
      let text;
      let start = performance.now();
      for (let j = 0; j < args[1]; j += 1) text = await invoke('read_data_file', { filename: 'app_data.json' });
      times.read.push((performance.now() - start) / args[1]);
      let contents;
      start = performance.now();
      for (let j = 0; j < args[1]; j += 1) contents = JSON.stringify(JSON.parse(text));
      times.json.push((performance.now() - start) / args[1]);
      start = performance.now();
      for (let j = 0; j < args[1]; j += 1) await invoke('write_data_file', { filename: 'app_data.json', contents });
      times.write.push((performance.now() - start) / args[1]);
    }
    return times;
  `, runs, GROUP);
  if (error) throw new Error(String(error));
  return ok;
}

const started = [];
try {
  for (const program of programs) {
    const desktop = await startDesktop();
    started.push({ desktop });
    program.desktop = desktop;
    program.app = await (await desktop.launch(program.binary)).loaded();
    started.at(-1).app = program.app;
    const seeded = await program.app.asyncScript('await saveData(args[0]);', fullDocument());
    if (seeded.error) throw new Error(String(seeded.error));
    await run(program.app, 2);
  }
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const program of programs) program.durations.push(...(await run(program.app, PER_ROUND / GROUP)));
  }
  const bytes = statSync(path.join(programs[0].desktop.dataDir, 'app_data.json')).size;
  console.log(`one answer's store changes (progress + session record), real program, document ${bytes} bytes,`);
  console.log(`${ROUNDS * PER_ROUND} answers each, in rounds taking turns (goal <= 10 ms):`);
  const first = median(programs[0].durations);
  for (const { label, durations } of programs) {
    const sorted = [...durations].sort((a, b) => a - b);
    const p90 = sorted[Math.ceil(0.9 * sorted.length) - 1];
    const ratio = programs.length > 1 ? `, ${(median(durations) / first).toFixed(2)} x ${programs[0].label}` : '';
    console.log(`  ${label.padEnd(12)} median ${median(durations).toFixed(2)} ms, p90 ${p90.toFixed(2)} ms${ratio}`);
  }
  for (const { label, app } of programs) {
    const parts = await breakdown(app, 12);
    const figures = Object.entries(parts).map(([name, values]) => `${name} ${median(values).toFixed(2)} ms`);
    console.log(`  ${label.padEnd(12)} one raw document operation: ${figures.join(', ')}`);
  }
} finally {
  for (const { desktop, app } of started.toReversed()) {
    await app?.quit().catch(() => {});
    await desktop.close().catch(() => {});
  }
}
