// Statistics, settings and the streak badge in the real program: the window
// size chosen in the settings resizes the main window, the choice and the
// streak outlive a restart, and the statistics read progress from the data
// directory. Pictures of both views in both themes go to the screenshots.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { SCREEN, startDesktop } from './harness.mjs';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  await app?.quit().catch(() => {});
  await desktop?.close();
});

async function restart() {
  app = await (await app.restart('vocanta')).loaded();
}

// Goes to `hash` and waits for `ready`; the views' containers are emptied
// first, so an earlier drawing never counts.
async function show(hash, ready) {
  await app.script(`for (const id of ['stats-content', 'settings-content']) document.getElementById(id).innerHTML = '';
    if (window.location.hash === arguments[0]) handleRoute();
    else window.location.hash = arguments[0];`, hash);
  await app.driver.wait(async () => (await app.driver.findElements({ css: ready })).length > 0, 10000);
}

// The window rect once `wanted` holds for it, or the last one seen.
async function waitForRect(wanted) {
  let rect;
  await app.driver.wait(async () => wanted((rect = await app.windowRect())), 5000).catch(() => {});
  return rect;
}

const storedSettings = () => app.script('return localStorage.getItem(STORAGE_KEYS.SETTINGS);');

describe('window size', () => {
  test('1280 × 800 resizes the main window to 1280 by 800 device pixels and is preselected next time', async () => {
    assert.equal((await app.windowRect()).width, SCREEN.width, 'starts maximized');
    await show('#settings', '#resolution-select');
    await app.click('#resolution-select option[value="1280x800"]');
    const rect = await waitForRect((r) => r.width === 1280 && r.height === 800);
    assert.deepEqual([rect.width, rect.height], [1280, 800]);
    const viewport = await app.script('return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];');
    assert.deepEqual(viewport, [1280, 800]);
    assert.equal(await storedSettings(), '{"muted":false,"windowSize":{"w":1280,"h":800}}');

    await show('#', '#page-decks:not(.hidden)');
    await show('#settings', '#resolution-select');
    assert.equal(await app.script("return document.getElementById('resolution-select').value;"), '1280x800');
  });

  test('after a restart the window opens maximized while the list still shows 1280 × 800', async () => {
    await restart();
    const rect = await waitForRect((r) => r.width === SCREEN.width);
    assert.equal(rect.width, SCREEN.width);
    await show('#settings', '#resolution-select');
    assert.equal(await app.script("return document.getElementById('resolution-select').value;"), '1280x800');
  });

  test('"Default" stores null', async () => {
    await app.click('#resolution-select option[value=""]');
    assert.equal(await storedSettings(), '{"muted":false,"windowSize":null}');
  });
});

describe('streak and statistics', () => {
  test('the badge reads 1 after the first answer and survives a restart', async () => {
    assert.equal(await app.script("return document.querySelector('#streak-badge .streak-num').textContent;"), '0');
    await app.script('updateStreak();');
    await restart();
    const badge = await app.script(`const badge = document.getElementById('streak-badge');
      return [badge.querySelector('.streak-num').textContent, badge.title];`);
    assert.deepEqual(badge, ['1', 'Tägliche Serie: 1']);
  });

  test('statistics read the writing progress from the data directory', async () => {
    desktop.writeDataFile(
      'app_data.json',
      JSON.stringify({ word_progress_write: { 'Olá, tudo bem?': { lvl: 7, next: 4102444800 } } }),
    );
    await show('#stats?deck=smalltalk&mode=write', '.stats-container');
    const counts = await app.script(`return [...document.querySelectorAll('.stat-box .stat-value')]
      .map((el) => Number(el.textContent));`);
    assert.deepEqual(counts, [50, 49, 1, 0]);
  });

  test('pictures of the statistics and the settings in both themes', async () => {
    await app.script("localStorage.setItem(STORAGE_KEYS.STREAK, JSON.stringify({ count: 95, lastDate: '2026-01-01' })); renderStreak();");
    for (const theme of ['dark', 'light']) {
      await app.script('setTheme(arguments[0]); updateThemeIcon();', theme);
      await show('#stats?deck=smalltalk&mode=write', '.stats-container');
      await app.screenshot(`stats-${theme}`);
      await show('#settings', '.settings-container');
      await app.screenshot(`settings-${theme}`);
    }
    await app.script("setTheme('dark'); updateThemeIcon();");
  });
});
