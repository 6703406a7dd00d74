// Start benchmark: from the moment the program is asked to start until the
// page's load event, under Xvfb with a window manager. Prints each run and
// the median of five, with the sandbox check and without it
// ("--no-sandbox-check"), the two taking turns in the same run.
// Usage: node bench/start.mjs [vocanta|vocanta-fixture]
// (the automation build in $VOCANTA_BUILD, default build/test).
//
// The start is requested through WebKitWebDriver, which launches the program
// at once; the load event's time comes from the page's own navigation
// timing, on the same wall clock.

import { startDesktop } from '../tests/e2e/harness.mjs';
import { median } from './processes.mjs';

const program = process.argv[2] ?? 'vocanta';
const RUNS = 5;
const VARIANTS = [
  { name: 'with the sandbox check', args: [] },
  { name: 'without the sandbox check', args: ['--no-sandbox-check'] },
];

async function startTime(desktop, args) {
  const requested = Date.now();
  const app = await (await desktop.launch(program, { args })).loaded();
  try {
    const loadEvent = await app.script(
      `const [entry] = performance.getEntriesByType('navigation');
       return performance.timeOrigin + entry.loadEventStart;`,
    );
    return loadEvent - requested;
  } finally {
    await app.quit();
  }
}

const desktop = await startDesktop();
try {
  const figures = VARIANTS.map(() => []);
  for (let run = 0; run < RUNS; run++) {
    // Each variant goes first in every other round, so neither gains from
    // what the other left warm.
    const order = run % 2 ? [...VARIANTS.entries()].reverse() : [...VARIANTS.entries()];
    for (const [index, variant] of order) {
      const ms = await startTime(desktop, variant.args);
      figures[index].push(ms);
      console.log(`run ${run + 1}, ${variant.name}: ${ms.toFixed(0)} ms`);
    }
  }
  for (const [index, variant] of VARIANTS.entries()) {
    console.log(`${program}: start to load event, ${variant.name}, median of ${RUNS}: ${median(figures[index]).toFixed(0)} ms`);
  }
} finally {
  await desktop.close();
}
