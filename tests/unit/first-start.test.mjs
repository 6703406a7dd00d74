// The first start's language and theme from the system's preferences, and a
// stored choice that always wins over them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadPage, pageValue } from './load-page.mjs';

const SCRIPTS = ['storage.js', 'theme.js', 'i18n.js'];

// A page whose system asks for `languages` and, when `light`, light colours.
function start({ languages = [], light = false, storage = {} } = {}) {
  const page = loadPage(SCRIPTS, {
    storage,
    globals: {
      navigator: { languages },
      matchMedia: (query) => ({ matches: query === '(prefers-color-scheme: light)' && light }),
    },
  });
  page.initTheme();
  page.initLang();
  const keys = pageValue(page, 'STORAGE_KEYS');
  return {
    page,
    stored: [page.localStorage.getItem(keys.LANG), page.localStorage.getItem(keys.THEME)],
    root: [page.document.documentElement.getAttribute('lang'), page.document.documentElement.getAttribute('data-theme')],
  };
}

describe('first start', () => {
  const languageCases = [
    { languages: ['en-GB', 'en'], lang: 'en' },
    { languages: ['fr-CH', 'de-CH'], lang: 'fr' },
    { languages: ['pt-PT', 'it-IT', 'en'], lang: 'it', why: 'the first one the interface speaks' },
    { languages: ['pt-PT'], lang: 'de', why: 'none spoken: German' },
    { languages: [], lang: 'de', why: 'no system languages' },
    { languages: undefined, lang: 'de', why: 'no language list at all' },
    { languages: ['DE-at'], lang: 'de', why: 'case and region do not matter' },
    { languages: ['it_IT'], lang: 'it', why: 'a locale name with an underscore' },
    { languages: ['english', 'en'], lang: 'en', why: 'a word that only begins like a code is no code' },
    { languages: ['C', 'fr'], lang: 'fr' },
  ];
  for (const { languages, lang, why } of languageCases) {
    test(`system languages ${JSON.stringify(languages)} give "${lang}"${why ? ` (${why})` : ''}`, () => {
      const page = loadPage(SCRIPTS);
      assert.equal(page.firstStartLang(languages), lang);
    });
  }

  test('the colour preference: light asks for light, anything else is dark', () => {
    const page = loadPage(SCRIPTS);
    assert.equal(page.firstStartTheme(true), 'light');
    assert.equal(page.firstStartTheme(false), 'dark');
  });

  const startCases = [
    { system: { languages: ['en-GB'], light: true }, stored: ['en', 'light'] },
    { system: { languages: ['fr-CH'], light: false }, stored: ['fr', 'dark'] },
    { system: { languages: ['pt-PT'], light: false }, stored: ['de', 'dark'] },
  ];
  for (const { system, stored } of startCases) {
    test(`with nothing stored, ${JSON.stringify(system)} is applied and stored at once as ${stored}`, () => {
      const started = start(system);
      assert.deepEqual(started.stored, stored);
      assert.deepEqual(started.root, stored);
    });
  }

  test('a stored choice wins over the system; an empty one counts as none', () => {
    const keys = pageValue(loadPage(SCRIPTS), 'STORAGE_KEYS');
    const chosen = start({ languages: ['en-GB'], light: true, storage: { [keys.LANG]: 'it', [keys.THEME]: 'dark' } });
    assert.deepEqual(chosen.stored, ['it', 'dark']);
    const empty = start({ languages: ['en-GB'], light: true, storage: { [keys.LANG]: '', [keys.THEME]: '' } });
    assert.deepEqual(empty.stored, ['en', 'light']);
  });

  test('without a colour query (an engine that has none) the theme is dark', () => {
    const page = loadPage(SCRIPTS, { globals: { navigator: { languages: [] } } });
    page.initTheme();
    assert.equal(page.document.documentElement.getAttribute('data-theme'), 'dark');
  });
});
