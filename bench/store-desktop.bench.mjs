// One answer's store change on a full data document, in the real program
// (automation build under Xvfb, real command bridge and data directory).
// Prints the median of 100; the goal is 10 ms or less.
// Usage: VOCANTA_BUILD=build/<dir> node bench/store-desktop.bench.mjs
import { statSync } from 'node:fs';
import path from 'node:path';
import { startDesktop } from '../tests/e2e/harness.mjs';
import { PHRASES, fullDocument, median, timeStoreChanges } from './store-fixture.mjs';

const RUNS = 100;

async function run(app, runs) {
  const { ok, error } = await app.asyncScript(`return (${timeStoreChanges})(args[0]);`, { runs, count: PHRASES });
  if (error) throw new Error(String(error));
  return ok;
}

// Where the time of one document operation goes: the bridge read, the
// page's parse and serialisation, the bridge write (the host makes each write
// durable before it answers).
async function breakdown(app, runs) {
  const { ok, error } = await app.asyncScript(`
    const invoke = window.__VOCANTA__.core.invoke;
    const times = { read: [], json: [], write: [] };
    for (let i = 0; i < args[0]; i += 1) {
      let start = performance.now();
      const text = await invoke('read_data_file', { filename: 'app_data.json' });
      times.read.push(performance.now() - start);
      start = performance.now();
      const contents = JSON.stringify(JSON.parse(text));
      times.json.push(performance.now() - start);
      start = performance.now();
      await invoke('write_data_file', { filename: 'app_data.json', contents });
      times.write.push(performance.now() - start);
    }
    return times;
  `, runs);
  if (error) throw new Error(String(error));
  return ok;
}

const desktop = await startDesktop();
let app;
try {
  app = await (await desktop.launch('vocanta')).loaded();
  const seeded = await app.asyncScript('await saveData(args[0]);', fullDocument());
  if (seeded.error) throw new Error(String(seeded.error));
  await run(app, 10);
  const durations = await run(app, RUNS);
  const bytes = statSync(path.join(desktop.dataDir, 'app_data.json')).size;
  console.log(`store change (saveWordProgress + saveSession), real program, document ${bytes} bytes`);
  console.log(`  median ${median(durations).toFixed(2)} ms over ${RUNS}, min ${Math.min(...durations).toFixed(2)} ms, max ${Math.max(...durations).toFixed(2)} ms (goal <= 10 ms)`);
  const parts = await breakdown(app, 30);
  console.log('one document operation, medians of 30 (a change makes two):');
  for (const [name, values] of Object.entries(parts)) console.log(`  ${name.padEnd(5)} ${median(values).toFixed(2)} ms`);
} finally {
  await app?.quit();
  await desktop.close().catch(() => {});
}
