// Progress that moves with the learner, in the real program: the export
// through the system's save dialog, its import into a fresh data directory
// with the earlier files kept aside, and the restore of a daily backup the
// host made. The test build answers the file dialogs with the path written
// in a file (--answer-file-dialogs), since nothing can click in them.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startDesktop, waitFor } from './harness.mjs';

const FAR = 4102444800;
const SESSION = 'vc_session:smalltalk:10:flash';

let home;
let fresh;
const apps = [];
before(async () => {
  home = await startDesktop();
  fresh = await startDesktop();
});
after(async () => {
  try {
    for (const app of apps) await app.quit().catch(() => {});
  } finally {
    await Promise.all([home?.close(), fresh?.close()]);
  }
});

// The program on `desktop`, its file dialogs answered from a file there.
async function launch(desktop) {
  const answers = path.join(desktop.dir, 'dialog-answer');
  writeFileSync(answers, '');
  const app = await (await desktop.launch('vocanta', { args: [`--answer-file-dialogs=${answers}`] })).loaded();
  apps.push(app);
  return {
    app,
    answer: (file) => writeFileSync(answers, file),
    asked: () => (existsSync(`${answers}.asked`) ? readFileSync(`${answers}.asked`, 'utf8').trim().split('\n').map((line) => JSON.parse(line)) : []),
  };
}

async function openSettings(app, lang = 'en', theme = 'dark') {
  await app.script(`localStorage.setItem('vc_lang', '${lang}'); localStorage.setItem('vc_theme', '${theme}'); initTheme(); initLang(); navigate('settings');`);
  await app.driver.wait(async () => (await app.script("return !!document.getElementById('export-btn');")), 15000);
}

const status = (app) => app.script("return document.getElementById('progress-status')?.textContent ?? '';");
const waitForStatus = (app, text) => waitFor(`the status "${text}"`, async () => (await status(app)) === text);

function asideFiles(desktop) {
  return readdirSync(desktop.dataDir).filter((name) => /\.backup-import-\d+\.json$/.test(name)).sort();
}

let exported;
let studiedDoc;

test('the export goes through the save dialog into the chosen file, written whole', async () => {
  const { app, answer, asked } = await launch(home);
  await app.inPage(`
    await saveWordProgress('Bom dia', 5, ${FAR}, 'flash');
    await saveWordProgress('Olá', 3, ${FAR}, 'write');
    await saveSession('smalltalk', 10, { cardIds: ['Olá', 'Bom dia'], history: ['Olá'], ignore: [] }, 'flash');
    await saveCustomList(['Bom dia', 'Não faz mal']);
    localStorage.setItem('vc_streak', JSON.stringify({ count: 4, lastDate: '2026-12-16' }));
  `);
  studiedDoc = JSON.parse(home.readDataFile('app_data.json'));
  await openSettings(app);
  await app.screenshot('transfer-settings-dark');

  // A cancelled dialog writes nothing and says nothing.
  await app.click('#export-btn');
  await waitFor('the first question', () => asked().length === 1);
  assert.equal(await status(app), '');

  const target = path.join(home.dir, 'moving', 'progress.json');
  mkdirSync(path.dirname(target));
  answer(target);
  await app.click('#export-btn');
  await waitForStatus(app, 'Progress saved as progress.json.');
  const question = asked()[1];
  assert.equal(question.kind, 'save');
  assert.equal(question.title, 'Export progress');
  assert.match(question.suggested_name, /^vocanta-progress-\d{4}-\d{2}-\d{2}\.json$/);
  exported = readFileSync(target, 'utf8');
  const file = JSON.parse(exported);
  assert.equal(exported, JSON.stringify(file));
  assert.deepEqual(file.app_data, studiedDoc);
  assert.deepEqual(file.user_custom, ['Bom dia', 'Não faz mal']);
  assert.equal(file.preferences.vc_streak, '{"count":4,"lastDate":"2026-12-16"}');
  assert.deepEqual(readdirSync(path.dirname(target)), ['progress.json'], 'no temporary file left beside it');

  // The import dialog over this program's own file; cancelled, it changes nothing.
  answer(target);
  await app.click('#import-btn');
  await waitFor('the import dialog', () => app.script("return !!document.getElementById('import-overlay');"));
  await app.screenshot('transfer-import-dialog-dark');
  await app.click('#import-cancel');
  assert.equal(home.readDataFile('app_data.json'), JSON.stringify(studiedDoc));
  assert.deepEqual(asideFiles(home), []);
});

test('imported into a fresh data directory: the earlier files kept aside, the file\u2019s data in place; a daily backup brings the day back', async () => {
  assert.ok(exported, 'the export test ran');
  const { app, answer, asked } = await launch(fresh);
  // Some progress of this computer's own, to be kept aside.
  await app.inPage(`await saveWordProgress('Obrigado', 2, ${FAR}, 'flash'); await saveCustomList(['Obrigado']);`);
  const ownDoc = fresh.readDataFile('app_data.json');
  const ownList = fresh.readDataFile('user_custom.json');
  await openSettings(app, 'en', 'light');
  await app.screenshot('transfer-settings-light');

  const picked = path.join(fresh.dir, 'from-home.json');
  writeFileSync(picked, exported);
  answer(picked);
  await app.click('#import-btn');
  await waitFor('the import dialog', () => app.script("return !!document.getElementById('import-overlay');"));
  assert.equal(asked().at(-1).kind, 'open');
  assert.deepEqual(
    await app.script("return [...document.querySelectorAll('.import-summary dd')].slice(0, 3).map((cell) => cell.textContent);"),
    ['2', '1', '2'],
  );
  await app.screenshot('transfer-import-dialog-light');
  await app.click('#import-replace');
  await waitForStatus(app, 'Progress imported.');

  assert.deepEqual(JSON.parse(fresh.readDataFile('app_data.json')), studiedDoc);
  assert.deepEqual(JSON.parse(fresh.readDataFile('user_custom.json')), ['Bom dia', 'Não faz mal']);
  const aside = asideFiles(fresh);
  assert.equal(aside.length, 2, aside.join());
  const stamp = /(\d+)\.json$/.exec(aside[0])[1];
  assert.deepEqual(aside, [`app_data.backup-import-${stamp}.json`, `user_custom.backup-import-${stamp}.json`]);
  assert.equal(fresh.readDataFile(aside[0]), ownDoc, 'kept as it was, byte for byte');
  assert.equal(fresh.readDataFile(aside[1]), ownList);
  // The file's preferences came with it: the dark theme of the other computer.
  assert.equal(await app.script("return document.documentElement.getAttribute('data-theme');"), 'dark');
  assert.match(await app.script("return document.getElementById('streak-badge').textContent.trim();"), /\D4$/);

  // The replacement made the host keep today's backup of what was there before.
  await waitFor('the backup list', () => app.script("return !document.getElementById('backup-select').disabled;"));
  const offered = await app.script("return [...document.querySelectorAll('#backup-select option')].map((o) => [o.value, o.textContent]);");
  assert.equal(offered.length, 1);
  assert.match(offered[0][0], /^app_data\.backup-\d{4}-\d{2}-\d{2}\.json$/);
  assert.match(offered[0][1], / · 1 phrase$/);
  await app.screenshot('transfer-settings-backups-dark');

  await app.click('#restore-btn');
  await waitFor('the confirmation', () => app.script("return !!document.getElementById('confirm-ok');"));
  await app.click('#confirm-ok');
  await waitFor('the restore', async () => /^Progress of .* restored\.$/.test(await status(app)));
  assert.equal(fresh.readDataFile('app_data.json'), ownDoc);
  // My Words is not part of the data document's backup and stays.
  assert.deepEqual(JSON.parse(fresh.readDataFile('user_custom.json')), ['Bom dia', 'Não faz mal']);
  const afterRestore = asideFiles(fresh).filter((name) => !aside.includes(name));
  assert.equal(afterRestore.length, 1, afterRestore.join());
  assert.match(afterRestore[0], /^app_data\.backup-import-\d+\.json$/);
  assert.deepEqual(JSON.parse(fresh.readDataFile(afterRestore[0])), studiedDoc);
});

test('without the test\u2019s answers the system\u2019s own save dialog asks, over the window, and writes where the learner typed', async () => {
  // One driver session per desktop at a time.
  await apps.shift()?.quit();
  const app = await (await home.launch('vocanta')).loaded();
  apps.push(app);
  await openSettings(app);
  await app.click('#export-btn');
  const dialog = await home.waitForWindow('Export progress');
  const target = path.join(home.dir, 'typed.json');
  await home.xdotool('windowactivate', '--sync', dialog);
  await home.xdotool('key', '--clearmodifiers', 'ctrl+a');
  await home.xdotool('type', '--delay', '20', target);
  await home.xdotool('key', '--clearmodifiers', 'Return');
  await waitForStatus(app, 'Progress saved as typed.json.');
  assert.equal(JSON.parse(readFileSync(target, 'utf8')).format, 'vocanta-progress');
});
