// The progress file's rules: the merge of an imported file into the current
// progress, the check of a picked file, the file's layout and the names of
// the daily backups.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain } from './load-page.mjs';

const SCRIPTS = ['fs.js', 'storage.js', 'i18n.js', 'transfer.js'];
const page = loadPage(SCRIPTS);

const rec = (lvl, next) => ({ lvl, next });
const S = 'vc_session:a1:10:flash';
const session = (...cardIds) => ({ cardIds, history: [], ignore: [] });

test('merge: each phrase and mode keeps the further record; sessions, deck order and My Words as the rule says', () => {
  const cases = [
    {
      name: 'a phrase on one side only is kept from that side, in each mode',
      current: { word_progress: { Olá: rec(2, 10) } },
      file: { word_progress: { Adeus: rec(1, 5) }, word_progress_write: { Olá: rec(3, 7) } },
      doc: { word_progress: { Olá: rec(2, 10), Adeus: rec(1, 5) }, word_progress_write: { Olá: rec(3, 7) } },
    },
    {
      name: 'the higher level wins, whichever side holds it and whatever the due times',
      current: { word_progress: { a: rec(4, 1), b: rec(1, 900) } },
      file: { word_progress: { a: rec(2, 999), b: rec(3, 1) } },
      doc: { word_progress: { a: rec(4, 1), b: rec(3, 1) } },
    },
    {
      name: 'on a tie of levels the later due time wins; an equal record stays',
      current: { word_progress: { a: rec(2, 100), b: rec(2, 300), c: rec(1, 5) } },
      file: { word_progress: { a: rec(2, 200), b: rec(2, 250), c: rec(1, 5) } },
      doc: { word_progress: { a: rec(2, 200), b: rec(2, 300), c: rec(1, 5) } },
    },
    {
      name: 'sessions from both sides; the file\u2019s wins on the same key',
      current: { [S]: session('x'), 'vc_session:b2:20:write': session('y') },
      file: { [S]: session('z'), 'vc_session:c3:10:flash': session('w') },
      doc: { [S]: session('z'), 'vc_session:b2:20:write': session('y'), 'vc_session:c3:10:flash': session('w') },
    },
    {
      name: 'the deck order and other members stay the current ones; the file\u2019s are not taken',
      current: { vc_deck_order: { a1: 0, b2: 1 }, keep: 1 },
      file: { vc_deck_order: { b2: 0, a1: 1 }, other: 2 },
      doc: { vc_deck_order: { a1: 0, b2: 1 }, keep: 1 },
    },
    {
      name: 'a bad record in the file never wins, nor replaces a good one',
      current: { word_progress: { a: rec(1, 1) } },
      file: { word_progress: { a: { lvl: '9', next: 1 }, b: null, c: { lvl: -1, next: 1 }, d: rec(2, 2) } },
      doc: { word_progress: { a: rec(1, 1), d: rec(2, 2) } },
    },
  ];
  for (const { name, current, file, doc } of cases) {
    const merged = plain(page.mergeProgress(current, [], file, []));
    assert.deepEqual(merged.doc, doc, name);
  }
});

test('merge: My Words is the union, the current order first, each word once', () => {
  const cases = [
    [['b', 'a'], ['a', 'c', 'b', 'd', 'c'], ['b', 'a', 'c', 'd']],
    [[], ['x', 'y'], ['x', 'y']],
    [['x'], [], ['x']],
    [['x'], [7, null, 'y'], ['x', 'y']],
  ];
  for (const [current, file, list] of cases) {
    assert.deepEqual(plain(page.mergeProgress({}, current, {}, file).list), list, JSON.stringify([current, file]));
  }
});

test('merge changes neither input', () => {
  const current = { word_progress: { a: rec(1, 1) } };
  const file = { word_progress: { a: rec(5, 5), b: rec(1, 1) }, [S]: session('a') };
  const before = structuredClone([current, file]);
  const merged = page.mergeProgress(current, ['a'], file, ['b']);
  merged.doc.word_progress.b.lvl = 99;
  merged.doc[S].cardIds.push('z');
  assert.deepEqual(structuredClone([current, file]), before);
});

const exportText = (changes = {}) =>
  JSON.stringify({
    format: 'vocanta-progress',
    version: 1,
    exported: '2026-12-17T08:00:00.000Z',
    app_data: { word_progress: { Olá: rec(1, 2) } },
    user_custom: ['Olá'],
    preferences: { vc_lang: 'en' },
    ...changes,
  });

test('the import check: what a picked file must be before anything changes', () => {
  const cap = 64 * 1024 * 1024;
  const cases = [
    ['an export', 10, exportText(), null],
    ['an export of exactly 64 MiB', cap, exportText(), null],
    ['over 64 MiB', cap + 1, exportText(), 'too_large'],
    ['not UTF-8', 10, null, 'not_utf8'],
    ['not JSON', 10, '{"format": "vocanta-progress",', 'not_export'],
    ['JSON but no object', 10, '[1,2]', 'not_export'],
    ['another format', 10, exportText({ format: 'something-else' }), 'not_export'],
    ['no format', 10, exportText({ format: undefined }), 'not_export'],
    ['a newer version', 10, exportText({ version: 2 }), 'version'],
    ['a version as text', 10, exportText({ version: '1' }), 'version'],
    ['a data document that is a list', 10, exportText({ app_data: [] }), 'damaged'],
    ['a progress map that is a list', 10, exportText({ app_data: { word_progress: [] } }), 'damaged'],
    ['a progress record without a level', 10, exportText({ app_data: { word_progress_write: { a: { next: 1 } } } }), 'damaged'],
    ['a session that is no record', 10, exportText({ app_data: { [S]: 'x' } }), 'damaged'],
    ['My Words that is no list', 10, exportText({ user_custom: {} }), 'damaged'],
    ['My Words holding a number', 10, exportText({ user_custom: ['a', 1] }), 'damaged'],
    ['preferences that are no record', 10, exportText({ preferences: 'x' }), 'damaged'],
    ['a preference that is not text', 10, exportText({ preferences: { vc_settings: { muted: true } } }), 'damaged'],
    ['no export time', 10, exportText({ exported: undefined }), 'damaged'],
  ];
  for (const [name, size, text, problem] of cases) {
    const checked = plain(page.checkProgressFile(size, text));
    if (problem === null) assert.equal(checked.file?.format, 'vocanta-progress', name);
    else assert.deepEqual(checked, { problem }, name);
  }
});

test('every problem of the check has its message in every language', () => {
  const problems = ['too_large', 'not_utf8', 'not_export', 'version', 'damaged'];
  for (const lang of ['en', 'de', 'fr', 'it']) {
    const inLang = loadPage(SCRIPTS, { storage: { vc_lang: lang } });
    for (const problem of problems) {
      const key = `page.settings.import_${problem}`;
      assert.notEqual(inLang.__(key), key, `${lang} ${key}`);
    }
  }
});

test('the file holds the members and the preferences as stored, and its name carries the local date', () => {
  const now = new Date(2026, 11, 7, 23, 30);
  const file = plain(
    page.buildProgressFile({ word_progress: {} }, ['a'], { vc_theme: 'light', vc_lang: null, vc_settings: '{"muted":true}', vc_streak: '{"count":3}' }, now),
  );
  assert.deepEqual(Object.keys(file), ['format', 'version', 'exported', 'app_data', 'user_custom', 'preferences']);
  assert.equal(file.exported, now.toISOString());
  assert.deepEqual(file.preferences, { vc_theme: 'light', vc_settings: '{"muted":true}', vc_streak: '{"count":3}' });
  assert.equal(page.progressFileName(now), 'vocanta-progress-2026-12-07.json');
  assert.deepEqual(plain(page.checkProgressFile(1, JSON.stringify(file))).file, file);
});

test('the summary counts phrases once over both modes, the sessions and My Words', () => {
  const summary = plain(
    page.progressFileSummary({
      exported: 'T',
      app_data: { word_progress: { a: rec(1, 1), b: rec(1, 1) }, word_progress_write: { a: rec(1, 1), c: rec(1, 1) }, [S]: session(), vc_deck_order: {} },
      user_custom: ['a', 'z'],
    }),
  );
  assert.deepEqual(summary, { phrases: 3, sessions: 1, words: 2, exported: 'T' });
});

test('the daily backups looked for: the last seven local days, newest first, across a month', () => {
  const names = plain(page.dailyBackupNames(new Date(2026, 2, 3, 0, 5)));
  assert.deepEqual(
    names.map((entry) => entry.name),
    ['03', '02', '01'].map((d) => `app_data.backup-2026-03-${d}.json`).concat(['28', '27', '26', '25'].map((d) => `app_data.backup-2026-02-${d}.json`)),
  );
  assert.equal(names[0].date, '2026-03-03');
  assert.equal(page.importAsideName('user_custom.json', 1765958400), 'user_custom.backup-import-1765958400.json');
});

test('importing in the browser: merge keeps the current deck order, replace takes the file and its preferences', async () => {
  const storage = {
    vc_theme: 'dark',
    vc_streak: '{"count":9,"lastDate":"2026-12-16"}',
    'vc_app_app_data.json': JSON.stringify({ word_progress: { a: rec(1, 1) }, vc_deck_order: { a1: 0 } }),
    'vc_app_user_custom.json': JSON.stringify(['a']),
  };
  const file = JSON.parse(
    exportText({ app_data: { word_progress: { a: rec(3, 3), b: rec(1, 1) }, vc_deck_order: { b2: 0 } }, user_custom: ['b'], preferences: { vc_lang: 'fr' } }),
  );
  const merging = loadPage(SCRIPTS, { storage });
  await merging.importProgress(file, 'merge');
  assert.deepEqual(JSON.parse(merging.localStorage.getItem('vc_app_app_data.json')), {
    word_progress: { a: rec(3, 3), b: rec(1, 1) },
    vc_deck_order: { a1: 0 },
  });
  assert.deepEqual(JSON.parse(merging.localStorage.getItem('vc_app_user_custom.json')), ['a', 'b']);
  assert.equal(merging.localStorage.getItem('vc_theme'), 'dark');

  const replacing = loadPage(SCRIPTS, { storage });
  await replacing.importProgress(file, 'replace');
  assert.deepEqual(JSON.parse(replacing.localStorage.getItem('vc_app_app_data.json')), file.app_data);
  assert.deepEqual(JSON.parse(replacing.localStorage.getItem('vc_app_user_custom.json')), ['b']);
  assert.equal(replacing.localStorage.getItem('vc_lang'), 'fr');
  assert.equal(replacing.localStorage.getItem('vc_theme'), null);
  assert.equal(replacing.localStorage.getItem('vc_streak'), null);
  // The browser keeps no copies aside: nothing could reach them there.
  assert.deepEqual(Object.keys(plain(replacing.localStorage.entries())).filter((key) => key.includes('backup')), []);
});
