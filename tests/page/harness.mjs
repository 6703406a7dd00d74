// Page tests run the page in its browser runtime: Debian's Chromium, driven by
// playwright-core, against vocanta-serve, which answers with the same compiled-in
// content and lookup rules as the program.
//
//   import { startPageEnv } from './harness.mjs';
//   let env;
//   before(async () => { env = await startPageEnv(); });
//   after(() => env.close());
//   const { page, consoleLines, pageErrors } = await env.openPage('#settings', {
//     storage: { [STORAGE_KEYS.LANG]: 'en' },  // local storage before the first load
//     init: () => { window.X = 1; },       // runs before the page's own scripts, on every load
//     replace: { 'js/decks.js': '' },      // serve these paths with this script text instead
//     motion: true,                        // keep transitions and animations (off by default)
//     scale: 0.5,                          // device pixels per CSS pixel (1 by default)
//     locale: 'fr-CH', colorScheme: 'light', // the system's language and colours (pt-PT, dark)
//   });
//   await readStorage(page)                  // { key: value } of local storage
//
// STORAGE_KEYS is the page's own table (web/js/storage.js), so tests name the
// keys as the page does; inside page.evaluate the page's global is at hand.
//
// close() never waits without limit: Chromium gets a few seconds to close,
// then its process group is killed; vocanta-serve gets SIGTERM, then SIGKILL.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';
import { stopProcess } from '../stop-process.mjs';
import { loadPage, pageValue, plain } from '../unit/load-page.mjs';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD_DIR = process.env.VOCANTA_BUILD
  ? path.resolve(process.env.VOCANTA_BUILD)
  : path.join(REPO_ROOT, 'build/test');
export const SERVE_BIN = path.join(BUILD_DIR, 'host/tools/vocanta-serve');
export const SCREENSHOT_DIR = path.join(BUILD_DIR, 'screenshots');
export const VIEWPORT = { width: 1200, height: 900 };
const CLOSE_DEADLINE_MS = 10000;

export const STORAGE_KEYS = plain(pageValue(loadPage(['storage.js']), 'STORAGE_KEYS'));

// The local-storage key of a data file in the browser runtime.
export function dataFileKey(filename) {
  return STORAGE_KEYS.DATA_FILE_PREFIX + filename;
}

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// `replace` value that serves the views, the streak and the update check as
// empty scripts: the shell alone, with no start-up activity of its own.
export const WITHOUT_VIEWS = Object.fromEntries(
  ['decks', 'trainer', 'stats', 'settings', 'streak', 'updater'].map((m) => [`js/${m}.js`, '']),
);

// Starts vocanta-serve on a free loopback port; resolves once it has printed
// "listening on http://127.0.0.1:PORT/".
export async function startServer() {
  const child = spawn(SERVE_BIN, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const firstLine = new Promise((resolve, reject) => {
    child.once('error', reject);
    exited.then((code) => reject(new Error(`vocanta-serve exited early (${code})`)));
    const lines = createInterface({ input: child.stdout });
    lines.once('line', resolve);
  });
  const line = await firstLine;
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line.trim());
  if (!match) {
    child.kill();
    throw new Error(`unexpected first line from vocanta-serve: ${line}`);
  }
  child.stdout.resume();
  return {
    url: match[1],
    stop: () => stopProcess(child),
  };
}

// Resolves with the work's result, or rejects once `ms` have passed.
async function withDeadline(what, work, ms) {
  const controller = new AbortController();
  const deadline = sleep(ms, null, { signal: controller.signal }).then(() => {
    throw new Error(`${what} took more than ${ms} ms`);
  });
  try {
    return await Promise.race([work, deadline]);
  } finally {
    controller.abort();
    deadline.catch(() => {});
  }
}

// Transitions and animations end at once, so a test reads the final state of
// a change without waiting for it. Added before the load event, so the start
// sequence's theme already applies without a fade.
function stillPage() {
  document.addEventListener('DOMContentLoaded', () => {
    const style = document.createElement('style');
    style.textContent = '*, *::before, *::after { transition: none !important; animation: none !important; }';
    document.head.append(style);
  }, { once: true });
}

// Launches headless Chromium. Playwright starts it with a fresh, empty
// user-data directory of its own and removes it on close. It runs as
// Playwright's browser server, which starts it in a process group of its own
// and can kill that group: close() ends it within a deadline, whatever state
// it is in.
export async function launchBrowser() {
  const server = await chromium.launchServer({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  let browser;
  try {
    browser = await chromium.connect(server.wsEndpoint());
  } catch (error) {
    await server.kill();
    throw error;
  }
  return {
    browser,
    // A close that outlasts the deadline (a loaded machine) is cut short by
    // killing the browser's process group: teardown is no test's subject, so
    // it is noted on standard error rather than failing the file's tests.
    async close(before = async () => {}) {
      try {
        await withDeadline('closing Chromium', (async () => {
          await before();
          await browser.close();
          await server.close();
        })(), CLOSE_DEADLINE_MS);
      } catch (error) {
        process.stderr.write(`${error.message}; its process group is killed\n`);
      } finally {
        await server.kill();
      }
    },
  };
}

// Collects the page's console lines and uncaught errors from the first load on.
function watch(page) {
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', (msg) => consoleLines.push(msg.text()));
  page.on('pageerror', (err) => pageErrors.push(err));
  return { consoleLines, pageErrors };
}

export async function startPageEnv() {
  const server = await startServer();
  let chromiumRun;
  try {
    chromiumRun = await launchBrowser();
  } catch (err) {
    await server.stop();
    throw err;
  }
  const { browser } = chromiumRun;
  const origin = new URL(server.url).origin;
  const contexts = [];

  return {
    baseUrl: server.url,

    // Opens the document at `hash` ('' or '#settings', ...) in a fresh context
    // whose local storage holds `storage` and nothing else.
    // `init` (with `initArg`) runs before the page's own scripts on every load;
    // `replace` maps asset paths to the script text served in their place;
    // `motion` keeps the style sheet's transitions and animations; `scale`
    // draws the same layout with fewer pixels, for small pictures.
    // `locale` and `colorScheme` are the system's language and colour
    // preference; by default a language the interface does not speak and
    // dark, so a first start shows the page's own defaults, German and dark.
    async openPage(hash = '', {
      storage = {}, init, initArg, replace = {}, motion = false, scale = 1, locale = 'pt-PT', colorScheme = 'dark',
    } = {}) {
      const localStorage = Object.entries(storage).map(([name, value]) => ({ name, value }));
      const context = await browser.newContext({
        viewport: VIEWPORT,
        deviceScaleFactor: scale,
        locale,
        colorScheme,
        storageState: { cookies: [], origins: localStorage.length ? [{ origin, localStorage }] : [] },
      });
      contexts.push(context);
      if (!motion) await context.addInitScript(stillPage);
      if (init) await context.addInitScript(init, initArg);
      for (const [asset, body] of Object.entries(replace)) {
        await context.route(server.url + asset, (route) =>
          route.fulfill({ status: 200, contentType: 'text/javascript', body }));
      }
      const page = await context.newPage();
      const watched = watch(page);
      await page.goto(server.url + hash, { waitUntil: 'load' });
      return { page, context, ...watched };
    },

    async close() {
      try {
        // All at once: a file that opened many contexts must still close
        // within the deadline on a loaded machine.
        await chromiumRun.close(async () => {
          await Promise.all(contexts.map((context) => context.close().catch(() => {})));
        });
      } finally {
        await server.stop();
      }
    },
  };
}

// The page's local storage as a plain object.
export function readStorage(page) {
  return page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
}

// The accessibility engine's findings on the page as it stands: one entry per
// rule broken at the given impacts, each with the elements that break it.
const AXE_SCRIPT = path.join(REPO_ROOT, 'node_modules/axe-core/axe.min.js');

export async function axeViolations(page, impacts = ['serious', 'critical']) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.addScriptTag({ path: AXE_SCRIPT });
  }
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map(({ id, impact, nodes }) => ({
      id,
      impact,
      nodes: nodes.map((node) => `${node.target.join(' ')}: ${node.failureSummary.replace(/\s+/g, ' ')}`),
    }));
  });
  return violations.filter((violation) => impacts.includes(violation.impact));
}
