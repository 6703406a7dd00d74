// The real program where WebKit's web process sandbox cannot start: new
// namespaces are refused (run-without-namespaces), as in a container whose
// seccomp profile blocks them or on a system that restricts user namespaces,
// so bubblewrap fails. The program starts its web view without the sandbox,
// says so once on standard error and never dies by a signal. A web view that
// cannot start at all (its web process dies, never gets going, or its
// sandbox's D-Bus proxy fails) gets a native error window and exit status
// 101, never an empty window.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { programPath, startDesktop, waitFor } from './harness.mjs';

const NOTICE =
  /^Vocanta: the web view's sandbox cannot start here \(bwrap: [^\n]+\); the web view runs without it$/gm;

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(() => desktop?.close());

const withoutNamespaces = (...args) => [programPath('run-without-namespaces'), ...args];

function notices(text) {
  return text.match(NOTICE) ?? [];
}

test('the page opens without the sandbox and works as in any start', async () => {
  const standardError = path.join(desktop.dir, 'stderr-driven');
  const app = await (
    await desktop.launch('vocanta', { wrap: withoutNamespaces('--stderr', standardError) })
  ).loaded();
  try {
    assert.equal(await app.title(), 'Vocanta');
    assert.equal(await app.script('return getRuntime();'), 'desktop-shell');
    const back = await app.inPage("await saveData({ ok: 1 }); return await loadData();");
    assert.deepEqual(back, { ok: 1 });
  } finally {
    await app.quit();
  }
  const text = readFileSync(standardError, 'utf8');
  assert.equal(notices(text).length, 1, text);
  assert.doesNotMatch(text, /readPIDFromPeer/);
});

test('the window opens and the program ends normally when the learner closes it', async () => {
  const run = desktop.run(withoutNamespaces(programPath('vocanta')));
  const window = await desktop.waitForWindow('Vocanta');
  await desktop.closeWindow(window);
  const { code, signal, standardError } = await run.ended;
  assert.deepEqual({ code, signal }, { code: 0, signal: null }, standardError);
  assert.equal(notices(standardError).length, 1, standardError);
});

// Visible windows titled "Vocanta" that are dialogs.
async function errorWindows() {
  const found = await desktop
    .xdotool('search', '--onlyvisible', '--name', '^Vocanta$')
    .catch(() => '');
  const dialogs = [];
  for (const id of found.split('\n').filter(Boolean)) {
    // The main window may be gone by the time it is asked.
    const { stdout } = await promisify(execFile)('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], {
      env: desktop.env,
    }).catch(() => ({ stdout: '' }));
    if (stdout.includes('_NET_WM_WINDOW_TYPE_DIALOG')) dialogs.push(id);
  }
  return dialogs;
}

// Waits for the error window of a start that failed, closes it as the
// learner does, and gives how the program ended.
async function errorWindowThenEnd(run, timeoutMs = 30000) {
  const [dialog] = await waitFor('the error window', async () => {
    if (run.child.exitCode !== null || run.child.signalCode !== null) {
      throw new Error(`the program ended without an error window: ${run.standardError()}`);
    }
    const dialogs = await errorWindows();
    return dialogs.length ? dialogs : null;
  }, timeoutMs);
  await desktop.closeWindow(dialog);
  return run.ended;
}

const FAILED = /^an error occurred while running the application: the web view did not start: (\S.*)$/m;

describe('a web view that cannot start shows an error window, then exits with 101', () => {
  test('its web process dies as it starts', async () => {
    const run = desktop.run(withoutNamespaces(programPath('vocanta')), {
      env: { LD_PRELOAD: programPath('web-process-crash.so') },
    });
    const { code, signal, standardError } = await errorWindowThenEnd(run);
    assert.deepEqual({ code, signal }, { code: 101, signal: null }, standardError);
    assert.match(standardError, FAILED);
  });

  test('its web process never gets going: the start gives up after its limit', async () => {
    const run = desktop.run(withoutNamespaces(programPath('vocanta'), '--start-limit=4'), {
      env: { LD_PRELOAD: programPath('web-process-hang.so') },
    });
    const { code, signal, standardError } = await errorWindowThenEnd(run);
    assert.deepEqual({ code, signal }, { code: 101, signal: null }, standardError);
    assert.equal(standardError.match(FAILED)?.[1], 'no page was shown within 4 seconds', standardError);
  });

  // With the check of the sandbox left out, the D-Bus proxy of the sandbox
  // fails as the next test describes, and no web process starts.
  test('the D-Bus proxy of its sandbox cannot start', async () => {
    const run = desktop.run([programPath('vocanta'), '--no-sandbox-check', '--start-limit=30'], {
      env: { AT_SPI_BUS_ADDRESS: staleBus() },
    });
    const { code, signal, standardError } = await errorWindowThenEnd(run, 60000);
    assert.deepEqual({ code, signal }, { code: 101, signal: null }, standardError);
    assert.match(standardError, FAILED);
  });
});

// A session bus autolaunched on the display by an earlier program names an
// accessibility bus whose runtime folder has gone since; WebKit's D-Bus proxy
// for the sandbox mounts that folder and fails.
function staleBus() {
  return `unix:path=${path.join(desktop.dir, 'gone', 'at-spi', 'bus')}`;
}

test('an accessibility bus whose folder is gone: the page opens without the sandbox', async () => {
  const standardError = path.join(desktop.dir, 'stderr-stale-bus');
  const wrap = ['/bin/sh', '-c', `AT_SPI_BUS_ADDRESS='${staleBus()}' exec "$@" 2>'${standardError}'`, 'sh'];
  const app = await (await desktop.launch('vocanta', { wrap })).loaded();
  try {
    assert.equal(await app.title(), 'Vocanta');
    assert.deepEqual(await app.inPage("await saveData({ ok: 2 }); return await loadData();"), { ok: 2 });
  } finally {
    await app.quit();
  }
  const text = readFileSync(standardError, 'utf8');
  const gone = path.join(desktop.dir, 'gone', 'at-spi');
  assert.equal(
    text.match(/^Vocanta: the web view's sandbox cannot start here .*$/gm)?.join('\n'),
    `Vocanta: the web view's sandbox cannot start here (the folder of the accessibility bus, ${gone}, ` +
      'is gone, so its D-Bus proxy cannot start); the web view runs without it',
    text,
  );
});
