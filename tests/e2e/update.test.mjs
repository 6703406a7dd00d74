// An update from release to next start: the release script packs the update
// fixture program (the real page, with an update plug-in that trusts this
// run's certificate) into portable tarballs; one of them, unpacked, is the
// installation the program runs from; a loopback HTTPS service offers the
// other as 0.2.0. The banner appears, its button downloads, verifies and
// swaps, and the program started again runs from the new folder. Before
// that, a folder the learner cannot change is refused with the reason in
// the banner; after it, the program is killed in the middle of installing a
// large release and started again.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { programPath, startDesktop, waitFor } from './harness.mjs';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = mkdtempSync(path.join(os.tmpdir(), 'vocanta-update-e2e-'));
const CHECK_PATH = '/api/updates/linux-x86_64/0.1.0';

let server;
let desktop;
let app;
const served = new Map();
const asked = [];

const RELEASE_SCRIPT = path.join(root, 'scripts/make-release.sh');

async function release(version, out, baseUrl, publicKey = path.join(work, 'key.pub')) {
  await run(RELEASE_SCRIPT, [
    '--program', programPath('vocanta-update-fixture'),
    '--key', path.join(work, 'key.sec'),
    '--public-key', publicKey,
    '--base-url', baseUrl,
    '--out', out,
    '--version', version,
  ]);
  const tarball = readdirSync(out).find((name) => name.endsWith('.tar.gz'));
  return { tarball: path.join(out, tarball), manifest: readFileSync(path.join(out, 'manifest.json')) };
}

before(async () => {
  await run('minisign', ['-G', '-W', '-p', path.join(work, 'key.pub'), '-s', path.join(work, 'key.sec')]);
  await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', path.join(work, 'tls.key'), '-out', path.join(work, 'tls.pem')]);
  server = https.createServer({
    key: readFileSync(path.join(work, 'tls.key')),
    cert: readFileSync(path.join(work, 'tls.pem')),
  }, (request, response) => {
    asked.push(request.url);
    const body = served.get(request.url);
    if (body === undefined) {
      response.writeHead(404).end();
    } else {
      response.writeHead(200, { 'Content-Length': body.length }).end(body);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `https://127.0.0.1:${server.address().port}`;

  // The installed 0.1.0, unpacked as a user would.
  const installed = await release('0.1.0', path.join(work, 'installed'), `${origin}/releases`);
  mkdirSync(path.join(work, 'opt'));
  await run('tar', ['-xzf', installed.tarball, '-C', path.join(work, 'opt')]);
  // The release on offer.
  const offered = await release('0.2.0', path.join(work, 'offered'), `${origin}/releases`);
  served.set(CHECK_PATH, offered.manifest);
  served.set(`/releases/${path.basename(offered.tarball)}`, readFileSync(offered.tarball));

  process.env.VOCANTA_UPDATER_TEST_CA = path.join(work, 'tls.pem');
  process.env.VOCANTA_UPDATER_TEST_ENDPOINT = `${origin}/api/updates/{{target}}-{{arch}}/{{current_version}}`;
  process.env.VOCANTA_UPDATER_TEST_PUBKEY = readFileSync(path.join(work, 'key.pub')).toString('base64');
  desktop = await startDesktop();
});

after(async () => {
  await app?.quit().catch(() => {});
  await desktop?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

const installation = () => path.join(work, 'opt', 'Vocanta');
const marker = () => readFileSync(path.join(installation(), '.vocanta-portable'), 'utf8');

// Without write permission, and for root (whom permissions do not stop)
// immutable; gives the undo, or null where this process cannot be stopped.
function makeUnwritable(folders) {
  const root = process.getuid() === 0;
  for (const folder of folders) {
    execFileSync('chmod', ['a-w', folder]);
    if (root) {
      try {
        execFileSync('chattr', ['+i', folder], { stdio: 'ignore' });
      } catch {
        for (const undo of folders) execFileSync('chmod', ['u+w', undo]);
        return null;
      }
    }
  }
  return () => {
    for (const folder of folders) {
      if (root) execFileSync('chattr', ['-i', folder]);
      execFileSync('chmod', ['u+w', folder]);
    }
  };
}

// The running program started from `program`, found by its executable.
function pidOf(program) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === program) return Number(entry);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

test('a folder the learner cannot change is left as it was, and the banner says why', async (t) => {
  const undo = makeUnwritable([installation(), path.join(work, 'opt')]);
  if (!undo) {
    t.skip('this process cannot be kept from writing');
    return;
  }
  try {
    app = await (await desktop.launch(path.join(installation(), 'vocanta'))).loaded();
    await app.driver.wait(async () => app.script("return !!document.getElementById('update-banner')"), 20000);
    await app.click('#update-banner .update-btn');
    const reason = await app.driver.wait(
      async () => app.script("return document.querySelector('#update-banner .update-error')?.textContent"),
      60000,
    );
    assert.equal(reason, 'Den Ordner von Vocanta kannst du nicht ändern. Verschiebe ihn in deinen ' +
      'persönlichen Ordner oder installiere das Paket.');
    assert.equal(await app.script("return document.querySelector('#update-banner .update-btn').disabled"), false);
    for (const theme of ['dark', 'light']) {
      await app.script(`setTheme('${theme}')`);
      await app.screenshot(`update-refused-folder-${theme}`);
    }
    await app.script("setTheme('dark')");
    assert.equal(marker(), '0.1.0\n');
    assert.deepEqual(readdirSync(path.join(work, 'opt')), ['Vocanta']);
    await app.quit();
    app = null;
  } finally {
    undo();
  }
});

test('the banner installs the offered release, and the next start runs it', async () => {
  assert.equal(marker(), '0.1.0\n');
  app = await (await desktop.launch(path.join(installation(), 'vocanta'))).loaded();
  await app.driver.wait(async () => app.script("return !!document.getElementById('update-banner')"), 20000);
  assert.equal(await app.script("return document.querySelector('#update-banner .update-text').textContent"),
    'Update 0.2.0 verfügbar!');

  // Records what reaches the page's channels on the way to their handlers.
  await app.script(`window.__events = [];
    Object.defineProperty(window.__VOCANTA__.core.Channel.prototype, 'onmessage', {
      set(handler) { this.handler = handler; },
      get() { return (message) => { window.__events.push(message.event); this.handler(message); }; },
    });`);
  await app.click('#update-banner .update-btn');
  await app.driver.wait(async () => app.script("return !document.getElementById('update-banner')"), 60000);
  const events = await app.script('return window.__events');
  assert.equal(events[0], 'Started');
  assert.equal(events.at(-1), 'Finished');
  assert.ok(events.slice(1, -1).every((event) => event === 'Progress') && events.length > 2, events.join());
  assert.equal(marker(), '0.2.0\n');
  assert.deepEqual(readdirSync(path.join(work, 'opt')), ['Vocanta']);
  assert.ok(asked.includes(CHECK_PATH));

  app = await app.restart(path.join(installation(), 'vocanta'));
  await app.loaded();
  assert.equal(await app.title(), 'Vocanta');
  assert.equal(await app.script('return getRuntime()'), 'desktop-shell');
});

test('killed while installing a large release, the program starts again from its folder', async () => {
  // 0.3.0 with a large file beside the program, so the install takes long
  // enough to be caught in the middle.
  const offered = await release('0.3.0', path.join(work, 'large'), `https://127.0.0.1:${server.address().port}/releases`);
  const stage = path.join(work, 'large-stage');
  mkdirSync(stage);
  await run('tar', ['-xzf', offered.tarball, '-C', stage]);
  await run('dd', ['if=/dev/urandom', `of=${path.join(stage, 'Vocanta', 'large.bin')}`, 'bs=1M', 'count=160']);
  await run('sh', ['-c', 'tar -C "$1" -cf - Vocanta | gzip -1 > "$2"', 'sh', stage, offered.tarball]);
  await run('minisign', ['-S', '-s', path.join(work, 'key.sec'), '-m', offered.tarball,
    '-x', `${offered.tarball}.minisig`, '-t', `vocanta 0.3.0 linux-${execFileSync('uname', ['-m']).toString().trim()}`]);
  const manifest = JSON.parse(offered.manifest);
  for (const entry of Object.values(manifest.platforms)) {
    entry.signature = readFileSync(`${offered.tarball}.minisig`).toString('base64');
  }
  served.set(CHECK_PATH, Buffer.from(JSON.stringify(manifest)));
  served.set(`/releases/${path.basename(offered.tarball)}`, readFileSync(offered.tarball));

  await app?.quit();
  const program = path.join(installation(), 'vocanta');
  app = await (await desktop.launch(program)).loaded();
  await app.driver.wait(async () => app.script("return !!document.getElementById('update-banner')"), 20000);
  const pid = pidOf(program);
  assert.ok(pid, 'the program runs');
  await app.click('#update-banner .update-btn');
  // The moment the large file is being written beside the installation.
  await waitFor('the install to be under way', () => readdirSync(path.join(work, 'opt'))
    .filter((name) => name.startsWith('.vocanta-new-'))
    .some((name) => {
      try {
        return statSync(path.join(work, 'opt', name, 'new', 'large.bin')).size > 0;
      } catch {
        return false;
      }
    }), 120000);
  process.kill(pid, 'SIGKILL');
  await waitFor('the program to end', () => pidOf(program) === null);
  await app.quit().catch(() => {});

  app = await (await desktop.launch(program)).loaded();
  assert.equal(await app.title(), 'Vocanta');
  assert.ok(['0.2.0\n', '0.3.0\n'].includes(marker()), marker());
  assert.deepEqual(readdirSync(path.join(work, 'opt')), ['Vocanta']);
  await app.quit();
  app = null;
});

test('a public key that does not verify the signature fails the release and leaves nothing to publish', async () => {
  await run('minisign', ['-G', '-W', '-p', path.join(work, 'other.pub'), '-s', path.join(work, 'other.sec')]);
  const out = path.join(work, 'mismatched');
  await assert.rejects(
    release('0.3.0', out, 'https://downloads.example/vocanta', path.join(work, 'other.pub')),
    (error) => error.code === 1 && /does not verify with/.test(error.stderr),
  );
  assert.deepEqual(readdirSync(out), []);
});
