// End-to-end harness: the real program under Xvfb (with openbox as window
// manager, so maximizing and resizing behave as on a desktop), driven by
// WebKitWebDriver through selenium-webdriver's generic W3C client.
//
// Each test file calls startDesktop() once; it owns a display, a driver on a
// free loopback port and a fresh HOME, so the program's data directory and
// web storage start empty and are removed afterwards.
//
// Nothing here waits without limit: a session that does not open fails after
// its deadline, and close() stops every child (the driver together with the
// programs it started, and programs started directly) with SIGTERM, then
// SIGKILL after a few seconds. A test file ends with
//   after(async () => { try { await app?.quit(); } finally { await desktop?.close(); } });

import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { stopProcess } from '../stop-process.mjs';
import webdriver from 'selenium-webdriver';
import http from 'selenium-webdriver/http/index.js';

export const { By, until } = webdriver;

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SCREEN = { width: 1600, height: 1000 };
const IDENTIFIER = 'com.vocanta.desktop';

// A program of the automation build: "vocanta", or a fixture program
// ("vocanta-fixture", "vocanta-update-fixture", "run-without-namespaces",
// "web-process-crash.so"); an absolute path names a copy elsewhere.
export function programPath(name) {
  if (path.isAbsolute(name)) return name;
  return path.join(buildDir(), name === 'vocanta' ? 'host/src/app' : 'host/tests', name);
}

function buildDir() {
  return process.env.VOCANTA_BUILD ?? path.join(root, 'build/test');
}

// Pictures of the program go to the build folder, beside the page tests'.
export function screenshotDir() {
  return path.join(buildDir(), 'screenshots', 'e2e');
}

export async function waitFor(what, check, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// WebKitWebDriver waits without limit for a program that never shows its
// view (one that crashed at start), so a session gets a deadline of its own
// instead of hanging the whole run.
export const SESSION_DEADLINE_MS = 60000;

export async function withDeadline(what, promise, timeoutMs) {
  const controller = new AbortController();
  const deadline = sleep(timeoutMs, null, { signal: controller.signal }).then(() => {
    throw new Error(`timed out waiting for ${what}`);
  });
  try {
    return await Promise.race([promise, deadline]);
  } finally {
    controller.abort();
    deadline.catch(() => {});
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A child the desktop owns, stopped with it; `group` ones lead a process
// group of their own, which is stopped as a whole.
function own(children, child, group = false) {
  children.push({ child, group });
  return child;
}

// Xvfb picks a free display itself and reports its number on fd 3.
export async function startXvfb(children) {
  const xvfb = own(
    children,
    spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
    ),
  );
  const reported = (async () => {
    let text = '';
    for await (const chunk of xvfb.stdio[3]) {
      text += chunk;
      if (text.includes('\n')) break;
    }
    return text.trim();
  })();
  const number = await withDeadline('Xvfb to report a display', reported, 15000);
  if (!/^\d+$/.test(number)) throw new Error('Xvfb did not report a display');
  return `:${number}`;
}

export async function startOpenbox(children, env, dir) {
  const ready = path.join(dir, 'openbox-ready');
  own(
    children,
    spawn('openbox', ['--sm-disable', '--startup', `touch ${ready}`], {
      env,
      stdio: 'ignore',
      detached: true,
    }),
    true,
  );
  await waitFor('openbox', () => existsSync(ready));
}

// The driver leads a process group: the programs it starts belong to it and
// go with it, even those it leaves behind itself.
async function startDriver(children, env) {
  const port = await freePort();
  own(
    children,
    spawn('WebKitWebDriver', [`--port=${port}`, '--host=local'], {
      env,
      stdio: 'ignore',
      detached: true,
    }),
    true,
  );
  const url = `http://127.0.0.1:${port}`;
  await waitFor('WebKitWebDriver', async () => {
    try {
      return (await fetch(`${url}/status`)).ok;
    } catch {
      return false;
    }
  });
  return url;
}

// Stops the children, the last started first.
export async function stopAll(children) {
  for (const { child, group } of children.toReversed()) await stopProcess(child, { group });
}

// Stands in for the system opener found on PATH, so that no test starts a
// real browser: it records its arguments (count, then one per line) and
// waits while the test holds it (at most 20 s).
async function writeOpener(dir) {
  const bin = path.join(dir, 'bin');
  await mkdir(bin);
  const quoted = (file) => `'${path.join(dir, file)}'`;
  await writeFile(
    path.join(bin, 'xdg-open'),
    `#!/bin/sh
printf '%s\\n' "$#" "$@" >> ${quoted('opened')}
i=0
while [ -e ${quoted('hold-opener')} ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
`,
    { mode: 0o755 },
  );
  return bin;
}

// The desktop's language and colours, which a first start follows. By default
// Latin, which neither the program nor the system's message catalogs speak
// (so the host's error texts stay English), through LANGUAGE, which outranks
// LANG; C.UTF-8 is installed everywhere, so GTK finds its locale. And a dark
// desktop: a first start shows the program's own German and dark, whatever
// the machine's locale.
const DEFAULT_LOCALE = { LANG: 'C.UTF-8', LANGUAGE: 'la' };
const LOCALE_VARIABLES = ['LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG'];

// One display, window manager and driver, with a fresh HOME for the program
// and the stand-in opener first on its PATH. `sharingHomeWith` another
// desktop: the same HOME (data directory, web storage) as that one's, for a
// second program beside the first (the driver drives one program at a time).
// `locale` replaces every locale variable ({ LANG: 'fr_FR.UTF-8' }); `dark`
// is GTK's prefer-dark setting in the fresh HOME.
export async function startDesktop({ sharingHomeWith, locale = DEFAULT_LOCALE, dark = true } = {}) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'vocanta-e2e-'));
  const children = [];
  try {
    return await setUpDesktop(dir, children, sharingHomeWith?.env.HOME, { locale, dark });
  } catch (error) {
    await stopAll(children);
    await rm(dir, { recursive: true, force: true });
    throw error;
  }
}

async function setUpDesktop(dir, children, sharedHome, { locale, dark }) {
  const home = sharedHome ?? path.join(dir, 'home');
  if (!sharedHome) {
    await mkdir(path.join(home, '.config/gtk-3.0'), { recursive: true });
    await writeFile(path.join(home, '.config/gtk-3.0/settings.ini'),
      `[Settings]\ngtk-application-prefer-dark-theme=${dark}\n`);
  }
  const bin = await writeOpener(dir);
  const display = await startXvfb(children);
  const systemEnv = { ...process.env };
  for (const name of LOCALE_VARIABLES) delete systemEnv[name];
  const env = {
    ...systemEnv,
    ...locale,
    PATH: `${bin}:${process.env.PATH}`,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  // No session bus, so no desktop portal: GTK's settings alone give the
  // colour preference.
  delete env.DBUS_SESSION_BUS_ADDRESS;
  await startOpenbox(children, env, dir);
  const url = await startDriver(children, env);
  return new Desktop({ dir, env, url, children });
}

// xdotool's search asks the server about every window of the tree; one
// destroyed between listing and asking (a closing program's window, a
// tooltip) makes Xlib end xdotool with BadWindow, although nothing is wrong
// with the window searched for.
function windowVanished(error) {
  return /BadWindow/.test(`${error.stderr ?? ''}${error.message ?? ''}`);
}

class Desktop {
  constructor({ dir, env, url, children }) {
    this.dir = dir;
    this.env = env;
    this.url = url;
    this.children = children;
    // The program's per-user data directory under the fresh HOME.
    this.dataDir = path.join(env.XDG_DATA_HOME, IDENTIFIER);
    // What the stand-in opener was given, and the file that holds it.
    this.openerLog = path.join(dir, 'opened');
    this.openerHold = path.join(dir, 'hold-opener');
  }

  // The path of a data file, by its name in the data directory.
  dataFile(name) {
    return path.join(this.dataDir, name);
  }

  // The stored text of a data file, or null when there is none.
  readDataFile(name) {
    const file = this.dataFile(name);
    return existsSync(file) ? readFileSync(file, 'utf8') : null;
  }

  // Puts raw text in place of a data file, as another program or a damaged
  // disk might leave it.
  writeDataFile(name, text) {
    mkdirSync(this.dataDir, { recursive: true });
    writeFileSync(this.dataFile(name), text);
  }

  // Starts the program and a driver session on its window. `program` is a
  // program of the build by name, or a path. `wrap` is a command (argv) that
  // the program is started through; `args` follow "--automation".
  async launch(program = 'vocanta-fixture', { wrap = [], args = [], deadlineMs = SESSION_DEADLINE_MS } = {}) {
    const binary = program.includes('/') ? program : programPath(program);
    for (const file of [binary, ...wrap.slice(0, 1)]) {
      if (!existsSync(file)) throw new Error(`${file} is missing: build with VOCANTA_AUTOMATION=ON`);
    }
    const command = [...wrap, binary, '--automation', ...args];
    const capabilities = new webdriver.Capabilities({
      'webkitgtk:browserOptions': { binary: command[0], args: command.slice(1) },
    });
    const executor = new http.Executor(new http.HttpClient(this.url));
    // createSession() gives the client at once; the session behind it opens
    // when the program has shown its view.
    const driver = webdriver.WebDriver.createSession(executor, capabilities);
    await withDeadline(`a session on ${program}`, driver.getSession(), deadlineMs);
    return new App(driver, this);
  }

  // Starts a command on the display without a driver, for what only the
  // process itself shows: its standard error and how it ended. It is stopped
  // with the desktop if it is still running then. `env` adds variables.
  run(command, { env = {} } = {}) {
    const child = spawn(command[0], command.slice(1), {
      env: { ...this.env, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
    own(this.children, child, true);
    let standardError = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (text) => {
      standardError += text;
    });
    const ended = new Promise((resolve, reject) => {
      child.once('error', reject);
      child.once('close', (code, signal) => resolve({ code, signal, standardError }));
    });
    return { child, ended, standardError: () => standardError };
  }

  // Waits until a window whose whole title is `title` is shown; gives its id.
  async waitForWindow(title, timeoutMs = 30000) {
    const found = await this.#runXdotool(['search', '--sync', '--onlyvisible', '--name', `^${title}$`], timeoutMs).catch(
      (error) => {
        throw new Error(`no window "${title}" within ${timeoutMs} ms (${error.message})`);
      },
    );
    return found.trim().split('\n')[0];
  }

  // Closes a window as a user does, through the window manager (Alt+F4).
  async closeWindow(id) {
    await this.xdotool('windowactivate', '--sync', id);
    await this.xdotool('key', '--clearmodifiers', 'alt+F4');
  }

  // Runs xdotool on the display: real X input, as a user's keyboard and
  // mouse send it, through the window manager and the window's own handling.
  async xdotool(...args) {
    return this.#runXdotool(args, 30000);
  }

  // A search is repeated, within `timeoutMs` in all, when a window vanished
  // while it walked the tree; nothing else is, since sent input must not be
  // sent twice.
  async #runXdotool(args, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const left = deadline - Date.now();
      try {
        return (await promisify(execFile)('xdotool', args, { env: this.env, timeout: Math.max(left, 1) })).stdout;
      } catch (error) {
        if (args[0] !== 'search' || !windowVanished(error) || left <= 0) throw error;
      }
    }
  }

  async pressKeys(...keys) {
    await this.xdotool('search', '--onlyvisible', '--name', '^Vocanta$', 'windowactivate', '--sync');
    await this.xdotool('key', '--clearmodifiers', ...keys);
  }

  async close() {
    await stopAll(this.children);
    // the program's last writes (caches) may still be landing
    await rm(this.dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

class App {
  constructor(driver, desktop) {
    this.driver = driver;
    this.desktop = desktop;
  }

  // Waits until the document has fired its load event.
  async loaded() {
    await this.driver.wait(
      async () => (await this.driver.executeScript('return document.readyState')) === 'complete',
      15000,
    );
    return this;
  }

  find(css) {
    return this.driver.findElement(By.css(css));
  }

  async click(css) {
    await (await this.find(css)).click();
  }

  title() {
    return this.driver.getTitle();
  }

  script(source, ...args) {
    return this.driver.executeScript(source, ...args);
  }

  // `source` is an async function body; its result (or thrown value) comes
  // back as { ok } or { error }. A thrown Error comes back as its text: the
  // driver would pass it on as an empty object.
  asyncScript(source, ...args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${source} })(...Array.from(arguments).slice(0, -1))
         .then((ok) => done({ ok: ok ?? null }), (error) => done({ error: error instanceof Error ? String(error) : error }));`,
      ...args,
    );
  }

  // Runs an async function body in the page and resolves with its result;
  // rejects with the page's error when the body throws.
  async inPage(source, ...args) {
    const result = await this.asyncScript(source, ...args);
    if ('error' in result) throw new Error(`page error: ${result.error}`);
    return result.ok;
  }

  // A bridge call through the global page API.
  invoke(cmd, args) {
    return this.asyncScript('return window.__VOCANTA__.core.invoke(args[0], args[1]);', cmd, args);
  }

  // The window's frame position and its inner size.
  windowRect() {
    return this.driver.manage().window().getRect();
  }

  // Double-clicks the title bar, which maximizes or restores the window.
  async toggleMaximized() {
    const { x, y, width } = await this.windowRect();
    const [clickX, clickY] = [x + Math.round(width / 2), y + 8];
    await this.desktop.xdotool('mousemove', String(clickX), String(clickY));
    await this.desktop.xdotool('click', '--repeat', '2', '--delay', '80', '1');
  }

  // A picture of the window once it has settled: transitions and animations
  // end at once, the fonts have loaded and two frames have been drawn since.
  // The override stays until the picture is taken: lifting it restarts every
  // animation from its first frame (a card's back would be caught unseen).
  async screenshot(name) {
    await this.inPage(`
      const style = document.createElement('style');
      style.id = 'screenshot-settle';
      style.textContent = '*, *::before, *::after { transition: none !important; animation: none !important; }';
      document.head.append(style);
      await document.fonts.ready;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    `);
    let picture;
    try {
      picture = await this.driver.takeScreenshot();
    } finally {
      await this.script("document.getElementById('screenshot-settle')?.remove();");
    }
    const dir = screenshotDir();
    await mkdir(dir, { recursive: true });
    const file = path.join(dir, `${name}.png`);
    await writeFile(file, Buffer.from(picture, 'base64'));
    return file;
  }

  // Ends the session, which closes the program's window; fails when that
  // takes more than a few seconds (the desktop's close() then stops it).
  async quit() {
    await withDeadline('the session to end', this.driver.quit(), 15000);
  }

  // Ends this run and starts the program again on the same data directory.
  async restart(program) {
    await this.quit();
    return this.desktop.launch(program);
  }
}
