// Runs the page's classic scripts under Node, for rules that need no browser
// engine. The scripts share one vm context, as they share one global namespace
// in the document; the context is the page's `window`.
//
//   import { loadPage, pageValue } from './load-page.mjs';
//   const page = loadPage(['storage.js', 'trainer.js'], {
//     hash: '#trainer?deck=a1',         // window.location.hash
//     storage: { vc_lang: 'en' },      // local storage before the scripts run
//     globals: { fetch: async () => … }, // anything else the scripts reach for
//   });
//   page.answerRule(0, true, 100);              // function declarations are window properties
//   pageValue(page, 'STORAGE_KEYS');            // top-level const and let are not: read them here
//   page.consoleLines                           // what the scripts logged
//
// The document stand-in finds no elements and drops listeners: anything that
// needs a real DOM, layout or events is a page test in Chromium.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

export const WEB_JS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/js');

// Every script of the page in the document's order.
export const PAGE_SCRIPTS = ['fs.js', 'storage.js', 'theme.js', 'i18n.js', 'decks.js', 'vendor/md5.js', 'trainer.js', 'stats.js', 'settings.js', 'transfer.js', 'streak.js', 'updater.js', 'router.js'];

const _sources = new Map();

function source(name) {
  if (!_sources.has(name)) _sources.set(name, readFileSync(path.join(WEB_JS, name), 'utf8'));
  return _sources.get(name);
}

// The local-storage interface over a Map: strings in, strings or null out.
export function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial).map(([key, value]) => [key, String(value)]));
  return {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => (items.has(String(key)) ? items.get(String(key)) : null),
    setItem: (key, value) => void items.set(String(key), String(value)),
    removeItem: (key) => void items.delete(String(key)),
    clear: () => items.clear(),
    entries: () => Object.fromEntries(items),
  };
}

function stubDocument() {
  const attributes = new Map();
  return {
    documentElement: {
      setAttribute: (name, value) => void attributes.set(name, String(value)),
      getAttribute: (name) => attributes.get(name) ?? null,
    },
    getElementById: () => null,
    querySelector: () => null,
    querySelectorAll: () => [],
    addEventListener() {},
    removeEventListener() {},
  };
}

// Loads `scripts` (names under web/js, in the order given) into a fresh
// context and returns the context.
export function loadPage(scripts, { hash = '', storage = {}, globals = {} } = {}) {
  const consoleLines = [];
  const record = (...args) => void consoleLines.push(args.map(String).join(' '));
  const context = vm.createContext({
    console: { log: record, info: record, warn: record, error: record, debug: record },
    document: stubDocument(),
    localStorage: memoryStorage(storage),
    location: { hash },
    addEventListener() {},
    removeEventListener() {},
    URL,
    URLSearchParams,
    setTimeout,
    clearTimeout,
    queueMicrotask,
    structuredClone,
    TextEncoder,
    consoleLines,
    ...globals,
  });
  vm.runInContext('var window = globalThis;', context);
  for (const name of scripts) {
    vm.runInContext(source(name), context, { filename: path.join(WEB_JS, name) });
  }
  return context;
}

// Any top-level binding of the loaded scripts by name, including const and let.
export function pageValue(context, name) {
  return vm.runInContext(name, context);
}

// A value made in the context, as an object of this realm: deepStrictEqual
// compares prototypes, and the context has its own Object and Array.
export function plain(value) {
  return structuredClone(value);
}
