// Data files in the three runtimes the page can find itself in: the browser
// (local storage), a mobile web-app shell and the desktop program, both
// replaced here by stand-in globals that record every call.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { readStorage, startPageEnv, STORAGE_KEYS, WITHOUT_VIEWS } from './harness.mjs';

const NON_ASCII_DOC = { 'Olá': { lvl: 2, next: 100 }, 'Não': { lvl: 0, next: 0 }, list: ['é', '€'] };
const NON_ASCII_TEXT = '{"Olá":{"lvl":2,"next":100},"Não":{"lvl":0,"next":0},"list":["é","€"]}';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

// Runs `body` in the page with a fresh console record; resolves with its
// result (or { error } when it rejects) and the console lines it produced.
async function run(opened, body, arg) {
  opened.consoleLines.length = 0;
  const result = await opened.page.evaluate(
    async ([source, arg]) => {
      try {
        return { value: await (0, eval)(source)(arg) };
      } catch (err) {
        return { error: String(err?.message ?? err) };
      }
    },
    [body.toString(), arg],
  );
  return { ...result, lines: [...opened.consoleLines] };
}

describe('browser runtime', () => {
  let opened;
  before(async () => {
    opened = await env.openPage('', { replace: WITHOUT_VIEWS });
  });

  test('a first start reads the defaults and writes no data file', async () => {
    const { value } = await run(opened, async () => [
      await loadData(),
      await fsReadJSON('user_custom.json', []),
      getRuntime(),
    ]);
    assert.deepEqual(value, [{}, [], 'browser']);
    const keys = Object.keys(await readStorage(opened.page));
    assert.deepEqual(keys.filter((k) => k.startsWith(STORAGE_KEYS.DATA_FILE_PREFIX)), []);
  });

  test('a first start with every module loaded writes no data file', async () => {
    const { page } = await env.openPage('');
    await page.waitForLoadState('networkidle');
    const keys = Object.keys(await readStorage(page));
    assert.deepEqual(keys.filter((k) => k.startsWith(STORAGE_KEYS.DATA_FILE_PREFIX)), []);
  });

  test('non-ASCII keys are stored as compact UTF-8 text and read back unchanged', async () => {
    const { value } = await run(opened, async (doc) => {
      await saveData(doc);
      return [localStorage.getItem(STORAGE_KEYS.DATA_FILE_PREFIX + DATA_FILE), await loadData()];
    }, NON_ASCII_DOC);
    assert.equal(value[0], NON_ASCII_TEXT);
    assert.deepEqual(value[1], NON_ASCII_DOC);
  });

  const unreadable = [
    { name: 'an empty string', stored: '' },
    { name: 'invalid JSON', stored: '{"Olá": ' },
    { name: 'no key at all', stored: null },
  ];
  for (const { name, stored } of unreadable) {
    test(`${name} reads as the default, with only the runtime line`, async () => {
      const { value, lines } = await run(opened, async (stored) => {
        if (stored === null) localStorage.removeItem(STORAGE_KEYS.DATA_FILE_PREFIX + 'user_custom.json');
        else localStorage.setItem(STORAGE_KEYS.DATA_FILE_PREFIX + 'user_custom.json', stored);
        return fsReadJSON('user_custom.json', ['default']);
      }, stored);
      assert.deepEqual(value, ['default']);
      assert.deepEqual(lines, ['fs: detected Browser runtime']);
    });
  }

  test('a parsed value is returned whatever its type', async () => {
    const { value } = await run(opened, async () => {
      localStorage.setItem(STORAGE_KEYS.DATA_FILE_PREFIX + DATA_FILE, '[1,"two"]');
      return loadData();
    });
    assert.deepEqual(value, [1, 'two']);
  });

  const operations = [
    { name: 'getRuntime', body: async () => getRuntime() },
    { name: 'fsReadJSON', body: async () => fsReadJSON('app_data.json', {}) },
    { name: 'fsWriteJSON', body: async () => fsWriteJSON('user_custom.json', ['Olá']) },
    { name: 'loadData', body: async () => loadData() },
    { name: 'saveData', body: async () => saveData({}) },
  ];
  for (const { name, body } of operations) {
    test(`${name} writes exactly one console line`, async () => {
      const { lines } = await run(opened, body);
      assert.deepEqual(lines, ['fs: detected Browser runtime']);
    });
  }

  test('a refused write rejects with the store error', async () => {
    const { error } = await run(opened, async () => {
      const original = Storage.prototype.setItem;
      Storage.prototype.setItem = () => {
        throw new Error('quota exceeded');
      };
      try {
        return await fsWriteJSON('app_data.json', { a: 1 });
      } finally {
        Storage.prototype.setItem = original;
      }
    });
    assert.equal(error, 'quota exceeded');
  });
});

// A mobile shell's file API: files in memory, every call recorded.
function installMobileStandIn() {
  const files = new Map([['broken.json', '{nope'], ['app_data.json', '{"Olá":1}']]);
  window.__mobileCalls = [];
  window.VocantaMobileFiles = {
    async readFile(options) {
      window.__mobileCalls.push(['readFile', options]);
      if (!files.has(options.path)) throw new Error('File does not exist.');
      return { data: files.get(options.path) };
    },
    async writeFile(options) {
      window.__mobileCalls.push(['writeFile', options]);
      if (options.path === 'readonly.json') throw new Error('Permission denied');
      files.set(options.path, options.data);
    },
  };
}

describe('mobile shell runtime (stand-in)', () => {
  let opened;
  before(async () => {
    opened = await env.openPage('', { init: installMobileStandIn, replace: WITHOUT_VIEWS });
  });

  test('is detected and named in the console line', async () => {
    const { value, lines } = await run(opened, async () => getRuntime());
    assert.equal(value, 'mobile-shell');
    assert.deepEqual(lines, ['fs: detected Mobile shell runtime']);
  });

  test('writes and reads a UTF-8 text file by bare name in the data directory', async () => {
    const { value, lines } = await run(opened, async (doc) => {
      window.__mobileCalls.length = 0;
      await fsWriteJSON('user_custom.json', doc);
      const back = await fsReadJSON('user_custom.json', null);
      return { back, calls: window.__mobileCalls, keys: Object.keys(localStorage) };
    }, NON_ASCII_DOC);
    assert.deepEqual(value.calls, [
      ['writeFile', { path: 'user_custom.json', data: NON_ASCII_TEXT, directory: 'DATA', encoding: 'utf8' }],
      ['readFile', { path: 'user_custom.json', directory: 'DATA', encoding: 'utf8' }],
    ]);
    assert.deepEqual(value.back, NON_ASCII_DOC);
    assert.deepEqual(value.keys.filter((k) => k.startsWith(STORAGE_KEYS.DATA_FILE_PREFIX)), []);
    assert.deepEqual(lines, ['fs: detected Mobile shell runtime', 'fs: detected Mobile shell runtime']);
  });

  const reads = [
    { name: 'the data document', file: 'app_data.json', expected: { 'Olá': 1 } },
    { name: 'a missing file', file: 'absent.json', expected: 'default' },
    { name: 'invalid JSON', file: 'broken.json', expected: 'default' },
  ];
  for (const { name, file, expected } of reads) {
    test(`reading ${name}`, async () => {
      const { value } = await run(opened, async (file) => fsReadJSON(file, 'default'), file);
      assert.deepEqual(value, expected);
    });
  }

  test('a refused write rejects with the file API error', async () => {
    const { error } = await run(opened, async () => fsWriteJSON('readonly.json', []));
    assert.equal(error, 'Permission denied');
  });
});

// The desktop program's command bridge: files in memory, every call recorded,
// errors as the host's error texts.
function installDesktopStandIn() {
  const files = new Map([['app_data.json', '{"Olá":1}'], ['broken.json', '[1,']]);
  window.__invokeCalls = [];
  window.VocantaMobileFiles = { readFile() {}, writeFile() {} };
  window.__VOCANTA__ = {
    core: {
      async invoke(cmd, args) {
        window.__invokeCalls.push([cmd, args]);
        if (cmd === 'read_data_file') {
          if (!files.has(args.filename)) throw 'read: No such file or directory (os error 2)';
          return files.get(args.filename);
        }
        if (cmd === 'write_data_file') {
          if (args.filename.includes('/')) throw 'path: not a plain file name';
          files.set(args.filename, args.contents);
          return null;
        }
        throw `unknown command ${cmd}`;
      },
    },
  };
}

describe('desktop shell runtime (stand-in bridge)', () => {
  let opened;
  before(async () => {
    opened = await env.openPage('', { init: installDesktopStandIn, replace: WITHOUT_VIEWS });
  });

  test('wins over a mobile shell and is named in the console line', async () => {
    const { value, lines } = await run(opened, async () => getRuntime());
    assert.equal(value, 'desktop-shell');
    assert.deepEqual(lines, ['fs: detected Desktop shell runtime']);
  });

  test('writes and reads through the file commands', async () => {
    const { value } = await run(opened, async (doc) => {
      window.__invokeCalls.length = 0;
      await saveData(doc);
      const back = await loadData();
      return { back, calls: window.__invokeCalls };
    }, NON_ASCII_DOC);
    assert.deepEqual(value.calls, [
      ['write_data_file', { filename: 'app_data.json', contents: NON_ASCII_TEXT }],
      ['read_data_file', { filename: 'app_data.json' }],
    ]);
    assert.deepEqual(value.back, NON_ASCII_DOC);
  });

  const reads = [
    { name: 'a missing file', file: 'user_custom.json', expected: [] },
    { name: 'invalid JSON', file: 'broken.json', expected: [] },
  ];
  for (const { name, file, expected } of reads) {
    test(`reading ${name} gives the default`, async () => {
      const { value, lines } = await run(opened, async (file) => fsReadJSON(file, []), file);
      assert.deepEqual(value, expected);
      assert.deepEqual(lines, ['fs: detected Desktop shell runtime']);
    });
  }

  test('a failed write rejects with exactly the host error text', async () => {
    const { error } = await run(opened, async () => fsWriteJSON('../escape.json', {}));
    assert.equal(error, 'path: not a plain file name');
  });
});
