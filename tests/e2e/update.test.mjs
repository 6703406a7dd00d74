// An update from release to next start: the release script packs the update
// fixture program (the real page, with an update plug-in that trusts this
// run's certificate) into portable tarballs; one of them, unpacked, is the
// installation the program runs from; a loopback HTTPS service offers the
// other as 0.2.0. The banner appears, its button downloads, verifies and
// swaps, and the program started again runs from the new folder.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { programPath, startDesktop } from './harness.mjs';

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

test('a public key that does not verify the signature fails the release and leaves nothing to publish', async () => {
  await run('minisign', ['-G', '-W', '-p', path.join(work, 'other.pub'), '-s', path.join(work, 'other.sec')]);
  const out = path.join(work, 'mismatched');
  await assert.rejects(
    release('0.3.0', out, 'https://downloads.example/vocanta', path.join(work, 'other.pub')),
    (error) => error.code === 1 && /does not verify with/.test(error.stderr),
  );
  assert.deepEqual(readdirSync(out), []);
});
