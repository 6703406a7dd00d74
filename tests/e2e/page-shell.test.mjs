// The page shell inside the real program: the desktop runtime, data files
// through the real command bridge into the per-user data directory, and the
// shell in both themes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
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
  try {
    await app?.quit();
  } finally {
    await desktop?.close();
  }
});

const inPage = (source, ...args) => app.inPage(source, ...args);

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
    assert.equal(desktop.readDataFile('app_data.json'), null);
    assert.equal(desktop.readDataFile('user_custom.json'), null);
  });

  test('the data document is stored as compact UTF-8 JSON and read back', async () => {
    const back = await inPage('await saveData(args[0]); return await loadData();', NON_ASCII_DOC);
    assert.deepEqual(back, NON_ASCII_DOC);
    assert.deepEqual(readFileSync(desktop.dataFile('app_data.json')), Buffer.from(NON_ASCII_TEXT, 'utf8'));
  });

  test('a file holding invalid JSON reads as the default', async () => {
    desktop.writeDataFile('broken.json', '{"Olá": ');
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
    await app.screenshot('page-shell-dark');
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
        stored: localStorage.getItem(STORAGE_KEYS.LANG),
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
    await app.screenshot('page-shell-light');
  });
});
