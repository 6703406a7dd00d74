// The real program, automation build, over the fixture page
// (host/tests/fixtures/e2e-page): window, content origin, command bridge,
// persistent storage and media playback. The fixture sounds were made with
//   sox -n -r 22050 -c 1 -b 16 tone.wav synth 0.6 sine 440
//   sox -n -r 44100 -c 1 -b 16 t.wav synth 0.6 sine 660 && lame -b 64 t.wav tone.mp3

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { SCREEN, startDesktop } from './harness.mjs';

const fixture = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  '../../host/tests/fixtures/e2e-page',
);

let desktop;
let app;

before(async () => {
  desktop = await startDesktop();
  app = await (await desktop.launch()).loaded();
});

after(async () => {
  await app?.quit().catch(() => {});
  await desktop?.close();
});

// The window rect once `wanted` holds for it, or the last one seen.
async function waitForRect(wanted) {
  let rect;
  await app.driver.wait(async () => wanted((rect = await app.windowRect())), 5000).catch(() => {});
  return rect;
}

const sized = (width, height) => (rect) => rect.width === width && rect.height === height;

describe('window', () => {
  test('shows the page from the content origin, titled Vocanta', async () => {
    assert.equal(await app.title(), 'Vocanta');
    assert.equal(await app.driver.getCurrentUrl(), 'vocanta://localhost/index.html');
  });

  test('starts maximized on the screen', async () => {
    const rect = await app.windowRect();
    assert.equal(rect.width, SCREEN.width);
    // the window manager's title bar takes a few pixels of the height
    assert.ok(rect.height > SCREEN.height - 60 && rect.height <= SCREEN.height, `${rect.height}`);
  });

  test('restored from maximized, the window is 1200 by 900, and maximizes again', async () => {
    await app.toggleMaximized();
    const restored = await waitForRect(sized(1200, 900));
    assert.deepEqual([restored.width, restored.height], [1200, 900]);
    await app.toggleMaximized();
    const maximized = await waitForRect((rect) => rect.width === SCREEN.width);
    assert.equal(maximized.width, SCREEN.width);
  });

  test('carries the program icons', async () => {
    const [id] = (await desktop.xdotool('search', '--onlyvisible', '--name', '^Vocanta$')).split('\n');
    const { stdout } = await promisify(execFile)(
      'xprop',
      ['-id', id, '-notype', '-len', '16777216', '-f', '_NET_WM_ICON', '32c', '=$0+', '_NET_WM_ICON'],
      { env: desktop.env, maxBuffer: 64 * 1024 * 1024 },
    );
    // width, height and the pixels of one image after another (xprop would
    // cut the property short without -len)
    const values = stdout.slice(stdout.indexOf('=') + 1).split(',').map(Number);
    const sizes = [];
    for (let at = 0; at + 1 < values.length; at += 2 + values[at] * values[at + 1]) {
      sizes.push(`${values[at]}x${values[at + 1]}`);
    }
    assert.deepEqual(sizes.sort(), ['128x128', '256x256', '32x32']);
  });

  test('a click reaches the page', async () => {
    await app.click('#counter');
    assert.equal(await (await app.find('#counter')).getText(), 'clicked 1');
  });

  test('Ctrl with +, - and 0 reaches the page and leaves its zoom alone', async () => {
    await app.script("window.keysSeen = []; addEventListener('keydown', (e) => keysSeen.push(e.key))");
    const before = await app.script('return [innerWidth, innerHeight, devicePixelRatio]');
    await desktop.pressKeys('ctrl+plus', 'ctrl+plus', 'ctrl+minus', 'ctrl+0');
    await app.driver.wait(async () => (await app.script('return keysSeen.length')) >= 8, 5000);
    assert.deepEqual(await app.script('return [innerWidth, innerHeight, devicePixelRatio]'), before);
    assert.deepEqual(
      await app.script("return keysSeen.filter((k) => k !== 'Control' && k !== 'Shift')"),
      ['+', '+', '-', '0'],
    );
  });
});

describe('command bridge', () => {
  test('publishes the internal entry and the global page API with the update plug-in', async () => {
    assert.deepEqual(
      await app.script(`return [typeof window.__VOCANTA_INTERNALS__.invoke,
        Object.keys(window.__VOCANTA__), window.__VOCANTA__.core.invoke === window.__VOCANTA_INTERNALS__.invoke,
        typeof window.__VOCANTA__.core.Channel, Object.keys(window.__VOCANTA__.updater)]`),
      ['function', ['core', 'updater'], true, 'function', ['check', 'downloadAndInstall']],
    );
  });

  test('the update check of a program outside a portable installation offers nothing', async () => {
    assert.deepEqual(await app.invoke('plugin:updater|check'), { ok: null });
  });

  test('a data file written by the page is read back and lies in the data directory', async () => {
    // Latin-1 and beyond (the page's strings take two forms in the engine).
    const contents = JSON.stringify({ 'Olá': { lvl: 2, next: 1700000000 }, 'cœur … 🙂': { lvl: 1, next: 0 } });
    assert.deepEqual(await app.invoke('write_data_file', { filename: 'app_data.json', contents }), {
      ok: null,
    });
    assert.deepEqual(await app.invoke('read_data_file', { filename: 'app_data.json' }), {
      ok: contents,
    });
    assert.equal(desktop.readDataFile('app_data.json'), contents);
  });

  test('failures reject with exactly the error text', async () => {
    const missing = await app.invoke('read_data_file', { filename: 'absent.json' });
    assert.equal(typeof missing.error, 'string');
    assert.ok(missing.error.startsWith('read: '), missing.error);
    const escape = await app.invoke('read_data_file', { filename: '../escape.json' });
    assert.ok(escape.error.startsWith('path: '), escape.error);
    assert.ok(!existsSync(desktop.dataFile('absent.json')));
  });

  test('a mistyped argument is refused before the command runs', async () => {
    for (const width of [-1, 1.5, '1024', 2 ** 32]) {
      const { error } = await app.invoke('resize_window', { width, height: 768 });
      assert.ok(error.startsWith('invalid args `width` for command `resize_window`'), error);
    }
    const { error } = await app.invoke('write_data_file', { filename: 'x.json' });
    assert.ok(error.startsWith('invalid args `contents` for command `write_data_file`'), error);
    assert.ok(!existsSync(desktop.dataFile('x.json')));
  });

  test('an unknown command rejects', async () => {
    assert.deepEqual(await app.invoke('Read_Data_File', { filename: 'a' }), {
      error: 'unknown command: Read_Data_File',
    });
    assert.deepEqual(await app.invoke('plugin:nothing|run'), {
      error: 'unknown command: plugin:nothing|run',
    });
  });

  test('calls answer in the order the page made them', async () => {
    const texts = await app.asyncScript(`
      const { invoke } = window.__VOCANTA__.core;
      const writes = [];
      for (let i = 0; i < 20; i++) {
        writes.push(invoke('write_data_file', { filename: 'order.json', contents: String(i) }));
      }
      await Promise.all(writes);
      return invoke('read_data_file', { filename: 'order.json' });`);
    assert.deepEqual(texts, { ok: '19' });
  });

  test('open_url hands the address to the system opener and holds up no data file', async () => {
    const url = 'https://www.vocanta.example/help?lang=pt&q=a b;$(id)';
    await writeFile(desktop.openerHold, '');
    const { ok } = await app.asyncScript(
      `const { invoke } = window.__VOCANTA__.core;
       let opened = false;
       window.opening = invoke('open_url', { url: args[0] }).then((value) => {
         opened = true;
         return value;
       });
       await invoke('write_data_file', { filename: 'while-open.json', contents: 'saved' });
       return [await invoke('read_data_file', { filename: 'while-open.json' }), opened];`,
      url,
    );
    assert.deepEqual(ok, ['saved', false], 'the data file waited for the opener');
    await rm(desktop.openerHold);
    assert.deepEqual(await app.asyncScript('return window.opening'), { ok: null });
    const refused = await app.invoke('open_url', { url: 'file:///etc/passwd' });
    assert.ok(refused.error.startsWith('open: '), refused.error);
    assert.equal(readFileSync(desktop.openerLog, 'utf8'), `1\n${url}\n`);
  });

  test('resize_window un-maximizes and sets the inner size', async () => {
    assert.equal((await app.windowRect()).width, SCREEN.width, 'starts maximized');
    assert.deepEqual(await app.invoke('resize_window', { width: 1024, height: 768 }), { ok: null });
    const rect = await waitForRect(sized(1024, 768));
    assert.deepEqual([rect.width, rect.height], [1024, 768]);
    assert.deepEqual(await app.script('return [innerWidth, innerHeight]'), [1024, 768]);
  });
});

// The web processes started for this desktop, each as its environment.
function webProcessEnvironments(home) {
  const environments = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
      if (!path.basename(command).startsWith('WebKitWebProcess')) continue;
      const environment = new Map(
        readFileSync(`/proc/${pid}/environ`, 'utf8')
          .split('\0')
          .filter(Boolean)
          .map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]),
      );
      if (environment.get('HOME') === home) environments.push(environment);
    } catch {
      // gone meanwhile, or another user's
    }
  }
  return environments;
}

describe('web process', () => {
  test("runs the page without the script engine's optimizing compilers", () => {
    const environments = webProcessEnvironments(desktop.env.HOME);
    assert.ok(environments.length > 0, 'no web process of this desktop found');
    for (const environment of environments) assert.equal(environment.get('JSC_useDFGJIT'), '0');
  });
});

describe('content origin', () => {
  test('fetch sees type, length and the asset found, for GET and HEAD', async () => {
    const size = statSync(path.join(fixture, 'audio/tone.mp3')).size;
    const { ok } = await app.asyncScript(`
      const pick = (r) => [r.status, r.headers.get('content-type'),
        r.headers.get('content-length'), r.headers.get('x-vocanta-asset')];
      const head = await fetch('audio/tone.mp3', { method: 'HEAD' });
      const get = await fetch('audio/tone.mp3');
      const bytes = (await get.arrayBuffer()).byteLength;
      const fallback = await fetch('audio/not-there.mp3', { method: 'HEAD' });
      return [pick(head), pick(get), bytes, pick(fallback)];`);
    const indexSize = statSync(path.join(fixture, 'index.html')).size;
    assert.deepEqual(ok, [
      [200, 'audio/mpeg', String(size), '/audio/tone.mp3'],
      [200, 'audio/mpeg', String(size), '/audio/tone.mp3'],
      size,
      [200, 'text/html', String(indexSize), '/index.html'],
    ]);
  });

  test('a page outside the origin cannot call the bridge', async () => {
    await app.driver.get('about:blank');
    const { ok } = await app.asyncScript(`
      try {
        await window.webkit.messageHandlers.vocanta.postMessage(
          JSON.stringify({ cmd: 'read_data_file', args: { filename: 'app_data.json' } }));
        return 'answered';
      } catch (e) {
        return [typeof window.__VOCANTA_INTERNALS__, String(e.message ?? e)];
      }`);
    assert.deepEqual(ok, ['undefined', 'not allowed: page outside the app']);
    await app.driver.get('vocanta://localhost/index.html');
    await app.loaded();
  });
});

describe('media', () => {
  for (const file of ['audio/tone.wav', 'audio/tone.mp3']) {
    for (const rate of [1, 0.75]) {
      test(`${file} plays from a Blob URL at rate ${rate}`, async () => {
        const { ok, error } = await app.asyncScript(
          `const [file, rate] = args;
           const blob = await (await fetch(file)).blob();
           const audio = new Audio(URL.createObjectURL(blob));
           audio.playbackRate = rate;
           const ended = new Promise((resolve, reject) => {
             audio.addEventListener('ended', () => resolve(true));
             audio.addEventListener('error', () => reject('media error ' + audio.error?.code));
             setTimeout(() => resolve(false), 5000);
           });
           await audio.play();
           const done = await ended;
           return { done, time: audio.currentTime, rate: audio.playbackRate };`,
          file,
          rate,
        );
        assert.equal(error, undefined, String(error));
        assert.equal(ok.done, true, `no ended event: ${JSON.stringify(ok)}`);
        assert.ok(ok.time > 0.5, `currentTime ${ok.time}`);
        assert.equal(ok.rate, rate);
      });
    }
  }
});

describe('restart', () => {
  test('local storage written in one run is read in the next', async () => {
    await app.script("localStorage.setItem('vc_probe', 'kept across runs')");
    app = await (await app.restart()).loaded();
    assert.equal(await app.script("return localStorage.getItem('vc_probe')"), 'kept across runs');
    assert.ok(existsSync(desktop.dataFile('webview')));
  });
});

async function fileText(file, wanted) {
  let text;
  for (let attempt = 0; attempt < 600 && text !== wanted; attempt++) {
    text = existsSync(file) ? readFileSync(file, 'utf8') : undefined;
    if (text !== wanted) await sleep(50);
  }
  return text;
}

describe('end', () => {
  test('a named pipe in the data directory holds up neither the file commands nor the end', async () => {
    await promisify(execFile)('mkfifo', [desktop.dataFile('pipe.json')]);
    const answers = await app.asyncScript(
      `const { invoke } = window.__VOCANTA__.core;
       const read = await invoke('read_data_file', { filename: 'pipe.json' }).catch((e) => e);
       const write = await invoke('write_data_file', { filename: 'pipe.json', contents: '{}' }).catch((e) => e);
       return [read, write];`,
    );
    assert.deepEqual(answers, { ok: ['read: not a regular file', 'write: not a regular file'] });
  });

  test('closing the window still carries out the data-file calls the page made', async () => {
    // Nothing outside can hold the file commands any more; large writes,
    // each flushed to disk, keep them busy, so the last calls are still
    // queued when the window closes.
    await app.script(
      `const { invoke } = window.__VOCANTA__.core;
       const big = 'x'.repeat(8 * 1024 * 1024);
       for (let i = 0; i < 20; i++) invoke('write_data_file', { filename: 'big.json', contents: big });
       for (let i = 0; i < 20; i++) {
         invoke('write_data_file', { filename: 'last.json', contents: String(i) });
       }`,
    );
    await desktop.pressKeys('alt+F4');
    assert.equal(await fileText(desktop.dataFile('last.json'), '19'), '19');
  });
});
