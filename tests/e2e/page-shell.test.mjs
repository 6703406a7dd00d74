// The page shell inside the real program: the desktop runtime, data files
// through the real command bridge into the per-user data directory, and the
// shell in both themes.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDesktop } from './harness.mjs';

const NON_ASCII_DOC = { 'Olá': { lvl: 2, next: 100 }, 'Não': { lvl: 0, next: 0 }, list: ['é', '€'] };
const NON_ASCII_TEXT = '{"Olá":{"lvl":2,"next":100},"Não":{"lvl":0,"next":0},"list":["é","€"]}';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  await app?.quit();
  await desktop?.close();
});

function dataFile(name) {
  return path.join(desktop.dataDir, name);
}

// Runs an async function body in the page and returns its result, failing
// the test with the page's error when it throws.
async function inPage(source, ...args) {
  const { ok, error } = await app.asyncScript(source, ...args);
  assert.equal(error, undefined, `page error: ${error}`);
  return ok;
}

// Lets the fonts load and the 0.3 s theme fade finish before a picture.
async function settledScreenshot(name) {
  await inPage('await document.fonts.ready;');
  await sleep(800);
  await app.screenshot(name);
}

function shellState() {
  return app.script(`return {
    theme: document.documentElement.dataset.theme,
    themeIcon: document.getElementById('theme-btn').textContent,
    lang: document.documentElement.lang,
    flag: document.getElementById('current-flag').textContent,
    colorBg: getComputedStyle(document.documentElement).getPropertyValue('--color-bg').trim(),
  };`);
}

describe('desktop runtime', () => {
  test('the page detects the desktop shell and a first start writes no data file', async () => {
    assert.equal(await app.script('return getRuntime();'), 'desktop-shell');
    const read = await inPage("return [await loadData(), await fsReadJSON('user_custom.json', [])];");
    assert.deepEqual(read, [{}, []]);
    assert.equal(existsSync(dataFile('app_data.json')), false);
    assert.equal(existsSync(dataFile('user_custom.json')), false);
  });

  test('the data document is stored as compact UTF-8 JSON and read back', async () => {
    const back = await inPage('await saveData(args[0]); return await loadData();', NON_ASCII_DOC);
    assert.deepEqual(back, NON_ASCII_DOC);
    assert.deepEqual(readFileSync(dataFile('app_data.json')), Buffer.from(NON_ASCII_TEXT, 'utf8'));
  });

  test('a file holding invalid JSON reads as the default', async () => {
    mkdirSync(desktop.dataDir, { recursive: true });
    writeFileSync(dataFile('broken.json'), '{"Olá": ');
    assert.deepEqual(await inPage("return await fsReadJSON('broken.json', ['default']);"), ['default']);
  });

  test('a refused write rejects with the host error text', async () => {
    const { error } = await app.asyncScript("return await fsWriteJSON('../escape.json', {});");
    assert.match(String(error), /^path: /);
  });
});

describe('shell in the program', () => {
  test('opens German and dark, with the build vendor origin in the legal addresses', async () => {
    assert.deepEqual(await shellState(), {
      theme: 'dark',
      themeIcon: '\u{1F319}',
      lang: 'de',
      flag: '🇩🇪',
      colorBg: '#121212',
    });
    assert.equal(await app.title(), 'Vocanta');
    const faq = await app.script("return LEGAL_URLS.faq;");
    assert.match(faq, /^https:\/\/[^/?#@]+\/faq\.php$/);
    await settledScreenshot('page-shell-dark');
  });

  const LANGUAGES = [
    { lang: 'fr', flag: '🇫🇷', labels: ['Aide', 'Paramètres'] },
    { lang: 'en', flag: '🇬🇧', labels: ['Help', 'Settings'] },
    { lang: 'it', flag: '🇮🇹', labels: ['Aiuto', 'Impostazioni'] },
    { lang: 'de', flag: '🇩🇪', labels: ['Hilfe', 'Einstellungen'] },
  ];
  test('the language menu switches the interface through all four languages', async () => {
    for (const { lang, flag, labels } of LANGUAGES) {
      await app.click('#lang-trigger');
      await app.click(`#lang-menu [data-lang="${lang}"]`);
      const shown = await app.script(`return {
        lang: document.documentElement.lang,
        flag: document.getElementById('current-flag').textContent,
        labels: [...document.querySelectorAll('#account-menu .item-label')].map((e) => e.textContent),
        stored: localStorage.getItem('vc_lang'),
      };`);
      assert.deepEqual(shown, { lang, flag, labels, stored: lang });
    }
  });

  test('the theme button switches to light, which survives a restart', async () => {
    await app.click('#theme-btn');
    let state = await shellState();
    assert.deepEqual([state.theme, state.themeIcon, state.colorBg], ['light', '\u2600\uFE0F', '#f4f7f6']);
    app = await (await app.restart('vocanta')).loaded();
    state = await shellState();
    assert.deepEqual([state.theme, state.themeIcon, state.colorBg], ['light', '\u2600\uFE0F', '#f4f7f6']);
    await settledScreenshot('page-shell-light');
  });
});
