// Start benchmark: from the moment the program is asked to start until the
// page's load event, under Xvfb with a window manager. Prints each run and
// the median of five. Usage: node bench/start.mjs [vocanta|vocanta-fixture]
// (the automation build in $VOCANTA_BUILD, default build/test).
//
// The start is requested through WebKitWebDriver, which launches the program
// at once; the load event's time comes from the page's own navigation
// timing, on the same wall clock.

import { startDesktop } from '../tests/e2e/harness.mjs';

const program = process.argv[2] ?? 'vocanta';
const RUNS = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const desktop = await startDesktop();
try {
  const figures = [];
  for (let run = 0; run < RUNS; run++) {
    const requested = Date.now();
    const app = await (await desktop.launch(program)).loaded();
    const loadEvent = await app.script(
      `const [entry] = performance.getEntriesByType('navigation');
       return performance.timeOrigin + entry.loadEventStart;`,
    );
    figures.push(loadEvent - requested);
    await app.quit();
    console.log(`run ${run + 1}: ${(loadEvent - requested).toFixed(0)} ms`);
  }
  console.log(`${program}: start to load event, median of ${RUNS}: ${median(figures).toFixed(0)} ms`);
} finally {
  await desktop.close();
}
