// Renders the shell at the window's default size in both themes into
// $VOCANTA_BUILD/screenshots/ for a look by eye; the test itself checks that
// each picture was written at 1200 by 900.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { SCREENSHOT_DIR, startPageEnv, VIEWPORT } from './harness.mjs';

let env;
before(async () => {
  env = await startPageEnv();
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});
after(() => env.close());

function pngSize(file) {
  const png = readFileSync(file);
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

// Each shot: stored preferences and what to do before the picture.
const SHOTS = [
  { name: 'page-shell-dark', storage: {} },
  { name: 'page-shell-light', storage: { vc_theme: 'light' } },
  {
    name: 'page-shell-dark-lang-menu-fr',
    storage: { vc_lang: 'fr' },
    act: (page) => page.click('#lang-trigger'),
  },
  {
    name: 'page-shell-light-account-menu-en',
    storage: { vc_theme: 'light', vc_lang: 'en' },
    act: (page) => page.hover('.account-dropdown'),
  },
  {
    name: 'page-shell-light-dialog-it',
    storage: { vc_theme: 'light', vc_lang: 'it' },
    act: (page) => page.evaluate(() => {
      showConfirm(__('page.settings.reset_confirm'));
    }),
  },
  {
    name: 'page-shell-dark-dialog-de',
    storage: {},
    act: (page) => page.evaluate(() => {
      showConfirm(__('page.settings.reset_confirm'));
    }),
  },
];

for (const { name, storage, act } of SHOTS) {
  test(`screenshot ${name}`, async () => {
    const { page, pageErrors } = await env.openPage('', { storage });
    await page.waitForLoadState('networkidle');
    await page.evaluate(() => document.fonts.ready);
    if (act) await act(page);
    await page.waitForTimeout(400);
    const file = path.join(SCREENSHOT_DIR, `${name}.png`);
    await page.screenshot({ path: file });
    assert.deepEqual(pngSize(file), VIEWPORT);
    assert.deepEqual(pageErrors, []);
  });
}
