// The names of every key the page keeps, and the rules built on them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, pageValue, plain } from './load-page.mjs';

test('the kept keys: preferences, data-document keys and the data-file prefix', () => {
  const keys = plain(pageValue(loadPage(['storage.js']), 'STORAGE_KEYS'));
  assert.deepEqual(keys, {
    THEME: 'vc_theme',
    LANG: 'vc_lang',
    SETTINGS: 'vc_settings',
    STREAK: 'vc_streak',
    CUSTOM_LIST: 'vc_user_custom',
    DECK_ORDER: 'vc_deck_order',
    SESSION: 'vc_session',
    DATA_FILE_PREFIX: 'vc_app_',
  });
});

test('session keys join deck, limit and mode; no mode is flash', () => {
  const page = loadPage(['storage.js']);
  assert.equal(page.getSessionKey('a1', 10, 'write'), 'vc_session:a1:10:write');
  assert.equal(page.getSessionKey('user_custom', '30'), 'vc_session:user_custom:30:flash');
});

test('the browser runtime keeps each data file under the prefix, and the modules use the named keys', async () => {
  const page = loadPage(['fs.js', 'storage.js', 'theme.js', 'i18n.js'], { storage: { vc_lang: 'it', vc_theme: 'light' } });
  await page.saveData({ word_progress: { Olá: { lvl: 1, next: 2 } } });
  assert.deepEqual(JSON.parse(page.localStorage.getItem('vc_app_app_data.json')), { word_progress: { Olá: { lvl: 1, next: 2 } } });
  assert.equal(page.getLang(), 'it');
  assert.equal(page.getTheme(), 'light');
  page.setLang('fr');
  assert.equal(page.localStorage.getItem('vc_lang'), 'fr');
});
