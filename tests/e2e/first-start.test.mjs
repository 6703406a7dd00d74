// A first start on a French desktop with light colours, in the real program:
// the web view takes its language from LANG and its colours from GTK, the
// page stores both at once; then the controls that came with it (per-deck
// names, the recording switch, the list of keys), each looked at in both
// themes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startDesktop, waitFor } from './harness.mjs';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop({ locale: { LANG: 'fr_FR.UTF-8' }, dark: false });
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  try {
    await app?.quit().catch(() => {});
  } finally {
    await desktop?.close();
  }
});

const inPageWait = (what, check, timeoutMs = 20000) => waitFor(what, () => app.script(check), timeoutMs);

function press(...keys) {
  return app.driver.actions({ async: true }).sendKeys(...keys).perform();
}

// A picture in the theme shown and in the other one; the theme is set back.
async function pictures(name) {
  const theme = await app.script('return getTheme();');
  const other = theme === 'dark' ? 'light' : 'dark';
  await app.screenshot(`first-start-${name}-${theme}`);
  await app.script('setTheme(arguments[0]); updateThemeIcon();', other);
  await app.screenshot(`first-start-${name}-${other}`);
  await app.script('setTheme(arguments[0]); updateThemeIcon();', theme);
}

describe('a first start on a French, light desktop', () => {
  test('opens in French and light, both stored at once', async () => {
    await inPageWait('the deck list', "return document.querySelectorAll('.deck-card').length === 7;");
    const shown = await app.script(`return {
      system: [navigator.language, matchMedia('(prefers-color-scheme: light)').matches],
      root: [document.documentElement.lang, document.documentElement.dataset.theme],
      stored: [localStorage.getItem(STORAGE_KEYS.LANG), localStorage.getItem(STORAGE_KEYS.THEME)],
      title: document.getElementById('decks-title').textContent,
      flag: document.getElementById('current-flag').textContent,
    };`);
    assert.match(shown.system[0], /^fr/i);
    assert.equal(shown.system[1], true);
    assert.deepEqual(shown.root, ['fr', 'light']);
    assert.deepEqual(shown.stored, ['fr', 'light']);
    assert.equal(shown.title, 'Mes Paquets');
    assert.equal(shown.flag, '\u{1F1EB}\u{1F1F7}');
  });

  test('each per-deck button is named with its deck, the glyphs stay', async () => {
    const names = await app.script(`return [...document.querySelectorAll('.deck-card[data-deck-id="smalltalk"] button:not(.deck-title)')]
      .map((button) => [button.getAttribute('aria-label'), button.textContent]);`);
    assert.deepEqual(names, [
      ['Monter\u00a0: Phrases de conversation', '\u25B2'],
      ['Descendre\u00a0: Phrases de conversation', '\u25BC'],
      ['Statistiques\u00a0: Phrases de conversation', '\u{1F4CA}'],
    ]);
    await pictures('deck-list');
  });

  test('the recording switch sits below the sound switch and stores its choice', async () => {
    await app.script("navigate('settings');");
    await inPageWait('the settings', "return Boolean(document.getElementById('autoplay-toggle'));");
    assert.equal(await app.script("return document.getElementById('autoplay-label').textContent;"),
      'Lire l’enregistrement quand la carte se retourne');
    await app.click('.toggle-switch:has(#autoplay-toggle) .toggle-slider');
    assert.equal(await app.script('return localStorage.getItem(STORAGE_KEYS.SETTINGS);'),
      '{"muted":false,"windowSize":null,"autoplay":false}');
    await pictures('settings');
  });

  test('"?" on a flashcard lists its keys in French; Escape closes the list', async () => {
    await app.script("startSession('smalltalk', 10, 'flash');");
    await inPageWait('a card', "return Boolean(document.getElementById('flashcard'));");
    await press('?');
    await inPageWait('the list of keys', "return Boolean(document.querySelector('.keys-popup'));");
    const rows = await app.script(`return [...document.querySelectorAll('.keys-row')]
      .map((row) => row.querySelector('dt').textContent + ' = ' + row.querySelector('dd').textContent);`);
    assert.deepEqual(rows, [
      'Espace / ↓ = Retourner la carte',
      '1 / ← = Faux',
      'Entrée / → = Juste',
      'Ctrl+Z = Annuler la dernière réponse',
      '? = Afficher ces touches',
      'Esc = Fermer une fenêtre ou un menu',
    ]);
    assert.equal(await app.script("return document.activeElement.className;"), 'keys-close');
    await pictures('keys');
    await press('\uE00C');
    await inPageWait('the list closed', "return !document.querySelector('.keys-overlay');");
    assert.equal(await app.script('return document.getElementById("app").inert;'), false);
  });
});
