// One answer's store change on a full data document, in the browser runtime
// (headless Chromium against vocanta-serve). Prints the median of 100.
// Usage: VOCANTA_BUILD=build/<dir> node bench/store-browser.bench.mjs
import { startPageEnv } from '../tests/page/harness.mjs';
import { median } from './processes.mjs';
import { PHRASES, fullDocument, timeStoreChanges } from './store-fixture.mjs';

const RUNS = 100;

const env = await startPageEnv();
try {
  const doc = fullDocument();
  const { page } = await env.openPage('', { storage: { 'vc_app_app_data.json': JSON.stringify(doc) } });
  const bytes = await page.evaluate(() => new TextEncoder().encode(localStorage.getItem('vc_app_app_data.json')).length);
  await page.evaluate(timeStoreChanges, { runs: 10, count: PHRASES });
  const durations = await page.evaluate(timeStoreChanges, { runs: RUNS, count: PHRASES });
  console.log(`store change (saveWordProgress + saveSession), browser runtime, document ${bytes} bytes`);
  console.log(`  median ${median(durations).toFixed(2)} ms over ${RUNS}, min ${Math.min(...durations).toFixed(2)} ms, max ${Math.max(...durations).toFixed(2)} ms`);
} finally {
  await env.close();
}
