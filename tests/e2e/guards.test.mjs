// The program's guards, over the fixture page: only the app's own top
// document reaches the native commands, the window never leaves the app,
// and the window's own keys.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { SCREEN, startDesktop } from './harness.mjs';

let desktop;
let app;
let server;
let origin;

// A loopback web server: "/frame" is a page that tries the bridge, any
// other path a plain page.
function startServer() {
  const frame = `<!doctype html><script>${attempt('http')}</script>`;
  server = http.createServer((request, response) => {
    response.setHeader('content-type', 'text/html');
    response.end(request.url === '/frame' ? frame : '<!doctype html><title>outside</title><p>outside');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}`)));
}

// A frame's attempt to write a data file through the message handler that
// WebKit puts in every frame; it reports the answer to the top document.
function attempt(frame) {
  return `(async () => {
    let result;
    try {
      await window.webkit.messageHandlers.vocanta.postMessage(JSON.stringify(
        { cmd: 'write_data_file', args: { filename: 'frame-${frame}.json', contents: 'written' } }));
      result = 'answered';
    } catch (e) {
      result = String((e && e.message) || e);
    }
    parent.postMessage({ frame: '${frame}', result }, '*');
  })();`;
}

before(async () => {
  origin = await startServer();
  desktop = await startDesktop();
  app = await (await desktop.launch()).loaded();
});

after(async () => {
  await app?.quit().catch(() => {});
  await desktop?.close();
  server?.close();
});

function opened() {
  return existsSync(desktop.openerLog) ? readFileSync(desktop.openerLog, 'utf8') : '';
}

async function openerGot(url) {
  await app.driver.wait(async () => opened().includes(`1\n${url}\n`), 10000).catch(() => {});
  return opened();
}

describe('command bridge', () => {
  test('frames inside the page cannot call the native commands', async () => {
    const results = await app.inPage(
      `const [origin, frames] = args;
       const results = {};
       const all = new Promise((resolve) => {
         addEventListener('message', ({ data }) => {
           results[data.frame] = data.result;
           if (Object.keys(results).length === 3) resolve();
         });
       });
       const add = (setup) => {
         const frame = document.createElement('iframe');
         setup(frame);
         document.body.append(frame);
       };
       add((f) => { f.src = origin + '/frame'; });
       add((f) => { f.src = 'data:text/html,' + encodeURIComponent('<script>' + frames.data + '</script>'); });
       add((f) => { f.sandbox = 'allow-scripts'; f.srcdoc = '<script>' + frames.srcdoc + '</script>'; });
       await all;
       return results;`,
      origin,
      { data: attempt('data'), srcdoc: attempt('srcdoc') },
    );
    const refused = 'not allowed: page outside the app';
    assert.deepEqual(results, { http: refused, data: refused, srcdoc: refused });
    const written = existsSync(desktop.dataDir) ? readdirSync(desktop.dataDir).filter((name) => name.startsWith('frame-')) : [];
    assert.deepEqual(written, []);
    // The top document itself is still answered.
    assert.deepEqual(await app.invoke('write_data_file', { filename: 'top.json', contents: 'ok' }), { ok: null });
    await app.script("document.querySelectorAll('iframe').forEach((frame) => frame.remove());");
  });
});

describe('navigation', () => {
  const stays = async () => {
    assert.equal(await app.script('return location.href'), 'vocanta://localhost/index.html');
    assert.equal(await app.script('return window.stayed'), true, 'the document was replaced');
  };

  before(() => app.script('window.stayed = true;'));

  test('a link to a web address opens in the browser and the app stays', async () => {
    const url = 'https://www.vocanta.example/elsewhere?a=1';
    await app.script(
      `const link = document.createElement('a');
       link.id = 'outside-link'; link.href = arguments[0]; link.textContent = 'outside';
       document.body.append(link);`,
      url,
    );
    await app.click('#outside-link');
    assert.ok((await openerGot(url)).includes(`1\n${url}\n`), opened());
    await stays();
  });

  test('a link to a new window opens in the browser', async () => {
    const url = 'https://www.vocanta.example/new-window';
    await app.script(
      `const link = document.createElement('a');
       link.id = 'new-window-link'; link.href = arguments[0]; link.target = '_blank'; link.textContent = 'new';
       document.body.append(link);`,
      url,
    );
    await app.click('#new-window-link');
    assert.ok((await openerGot(url)).includes(`1\n${url}\n`), opened());
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    await stays();
  });

  test('window.open of a web address opens in the browser and no second window', async () => {
    const url = 'https://www.vocanta.example/popup';
    await app.script(
      `const button = document.createElement('button');
       button.id = 'popup'; button.textContent = 'popup';
       button.addEventListener('click', () => { window.popup = window.open(arguments[0]); });
       document.body.append(button);`,
      url,
    );
    await app.click('#popup');
    assert.ok((await openerGot(url)).includes(`1\n${url}\n`), opened());
    assert.equal(await app.script('return window.popup'), null);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    await stays();
  });

  test('a script navigation of the main frame away from the app is refused', async () => {
    const url = `${origin}/moved`;
    await app.script('location.href = arguments[0];', url);
    assert.ok((await openerGot(url)).includes(`1\n${url}\n`), opened());
    await stays();
  });
});

describe('window keys', () => {
  test('F11 switches full screen on and off, and other keys reach the page', async () => {
    await app.script(
      "window.keys = []; addEventListener('keydown', (event) => window.keys.push(event.key));",
    );
    const innerHeight = () => app.script('return innerHeight');
    await desktop.pressKeys('F11');
    await app.driver.wait(async () => (await innerHeight()) === SCREEN.height, 5000);
    await desktop.pressKeys('F11');
    await app.driver.wait(async () => (await innerHeight()) < SCREEN.height, 5000);
    await desktop.pressKeys('Escape', 'ctrl+s', 'q');
    await app.driver.wait(async () => (await app.script('return window.keys.length')) >= 4, 5000).catch(() => {});
    assert.deepEqual(await app.script('return window.keys'), ['Escape', 'Control', 's', 'q']);
  });

  for (const keys of ['ctrl+w', 'ctrl+q']) {
    test(`${keys} closes the program`, async () => {
      await desktop.pressKeys(keys);
      await app.driver.wait(async () => {
        try {
          await desktop.xdotool('search', '--onlyvisible', '--name', '^Vocanta$');
          return false;
        } catch {
          return true;
        }
      }, 10000);
      // The program is gone; ending the driver's session may still fail, and
      // the harness bounds how long it may take.
      await app.quit().catch(() => {});
      app = await (await desktop.launch()).loaded();
    });
  }
});
