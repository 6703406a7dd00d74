// The only layer that stores and fetches the page's JSON data files. The
// backing store is chosen anew on every call, so the same page works inside
// the desktop program, inside a mobile web-app shell and in a plain browser.
//
// Desktop shell: the program's command bridge, window.__VOCANTA__.core.invoke
// (name, args) -> Promise, rejecting with the command's error text.
//
// Mobile shell: a build for a mobile web-app shell provides this page-global
// object before the page's scripts run; both calls address a UTF-8 text file
// by its bare name in the app's private data directory:
//   window.VocantaMobileFiles = {
//     readFile({ path, directory: 'DATA', encoding: 'utf8' }) -> Promise<{ data }>,
//     writeFile({ path, data, directory: 'DATA', encoding: 'utf8' }) -> Promise,
//   };
// readFile rejects when the file is missing or unreadable.
//
// Browser: each file's text lives in local storage under "vc_app_" + name
// (STORAGE_KEYS.DATA_FILE_PREFIX; storage.js is evaluated after this module,
// before any call).

const DATA_FILE = 'app_data.json';

const _RUNTIME_NAMES = {
  'desktop-shell': 'Desktop shell',
  'mobile-shell': 'Mobile shell',
  browser: 'Browser',
};

function _detectRuntime() {
  if (typeof window.__VOCANTA__?.core?.invoke === 'function') return 'desktop-shell';
  const mobile = window.VocantaMobileFiles;
  if (typeof mobile?.readFile === 'function' && typeof mobile.writeFile === 'function') {
    return 'mobile-shell';
  }
  return 'browser';
}

function getRuntime() {
  const runtime = _detectRuntime();
  console.log(`fs: detected ${_RUNTIME_NAMES[runtime]} runtime`);
  return runtime;
}

function _browserKey(filename) {
  return STORAGE_KEYS.DATA_FILE_PREFIX + filename;
}

function _mobileFile(filename) {
  return { path: filename, directory: 'DATA', encoding: 'utf8' };
}

// The desktop host remembers what this page last read from or wrote to each
// data file and refuses, with this error, to write over content that has
// changed since (another program wrote the file meanwhile).
const FS_CHANGED_ON_DISK = 'write: the file changed on disk since it was last read';

// The same memory on this side: the text last exchanged with the host for
// each data file. A copy of a file made from that text is current for as
// long as the text stays the same; a write from an older copy is refused.
const _exchanged = new Map();

// The text this page last read from or wrote to a data file through the
// desktop host, or null (another runtime, or nothing usable exchanged).
function fsLastExchanged(filename) {
  return _exchanged.get(filename) ?? null;
}

// Stores `contents` as the whole text of a data file, as it is. The JSON
// writer below and the store's copies of unreadable files go through here.
async function fsWriteText(filename, contents) {
  const runtime = getRuntime();
  if (runtime === 'desktop-shell') {
    _exchanged.delete(filename);
    await window.__VOCANTA__.core.invoke('write_data_file', { filename, contents });
    _exchanged.set(filename, contents);
  } else if (runtime === 'mobile-shell') {
    await window.VocantaMobileFiles.writeFile({ ..._mobileFile(filename), data: contents });
  } else {
    localStorage.setItem(_browserKey(filename), contents);
  }
}

// JSON.stringify writes compact text and leaves characters outside ASCII as
// they are; the stores above all keep text as UTF-8.
async function fsWriteJSON(filename, data) {
  await fsWriteText(filename, JSON.stringify(data));
}

// The stored text of a data file, or null when there is none or it cannot be
// read. Never fails; lets the store look at content that does not parse.
async function fsReadText(filename) {
  try {
    const runtime = getRuntime();
    if (runtime === 'desktop-shell') {
      _exchanged.delete(filename);
      const text = await window.__VOCANTA__.core.invoke('read_data_file', { filename });
      _exchanged.set(filename, text);
      return text;
    }
    if (runtime === 'mobile-shell') {
      const { data } = await window.VocantaMobileFiles.readFile(_mobileFile(filename));
      return data;
    }
    return localStorage.getItem(_browserKey(filename));
  } catch {
    return null;
  }
}

async function fsReadJSON(filename, defaultValue) {
  const text = await fsReadText(filename);
  if (typeof text !== 'string' || text === '') return defaultValue;
  try {
    return JSON.parse(text);
  } catch {
    return defaultValue;
  }
}

function loadData() {
  return fsReadJSON(DATA_FILE, {});
}

function saveData(data) {
  return fsWriteJSON(DATA_FILE, data);
}
