// Progress that moves with the learner: the progress file (export and
// import, merge or replace) and the daily backups the desktop host keeps of
// the data document. The rules are small pure functions; the store does the
// reading and writing (storage.js) and the settings view shows the rows.
//
// A progress file is one compact JSON object:
//   { format: "vocanta-progress", version: 1, exported: ISO 8601 time,
//     app_data: the data document, user_custom: the My Words list,
//     preferences: { vc_theme, vc_lang, vc_settings, vc_streak as stored } }

const PROGRESS_FILE_FORMAT = 'vocanta-progress';
const PROGRESS_FILE_VERSION = 1;
// As large as the host lets a data file grow.
const PROGRESS_FILE_CAP = 64 * 1024 * 1024;
// The preferences a progress file carries, as their stored text.
const PROGRESS_PREFERENCES = [STORAGE_KEYS.THEME, STORAGE_KEYS.LANG, STORAGE_KEYS.SETTINGS, STORAGE_KEYS.STREAK];
const PROGRESS_MAPS = ['word_progress', 'word_progress_write'];
// The host keeps one backup a day and the newest seven of them.
const DAILY_BACKUP_DAYS = 7;

function _isRecordObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function _isSessionKey(key) {
  return key.startsWith(STORAGE_KEYS.SESSION + ':');
}

function isProgressRecord(value) {
  return _isRecordObject(value) && Number.isInteger(value.lvl) && value.lvl >= 0 && Number.isFinite(value.next);
}

function _isSessionRecord(value) {
  return _isRecordObject(value) && ['cardIds', 'history', 'ignore'].every((key) => !Object.hasOwn(value, key) || Array.isArray(value[key]));
}

// Why a data document cannot be taken in, or null when it can: the
// progress maps hold progress records, the sessions session records.
function _documentProblem(doc) {
  if (!_isRecordObject(doc)) return 'app_data';
  for (const key of PROGRESS_MAPS) {
    if (!Object.hasOwn(doc, key)) continue;
    if (!_isRecordObject(doc[key])) return key;
    if (!Object.values(doc[key]).every(isProgressRecord)) return key;
  }
  for (const key of Object.keys(doc)) {
    if (_isSessionKey(key) && !_isSessionRecord(doc[key])) return key;
  }
  return null;
}

function isProgressDocument(doc) {
  return _documentProblem(doc) === null;
}

// The check of a picked file, from its size in bytes and its text (null
// when it is not UTF-8). Returns { file } or { problem }, where problem is
// one of too_large, not_utf8, not_export, version, damaged.
function checkProgressFile(size, text) {
  if (size > PROGRESS_FILE_CAP) return { problem: 'too_large' };
  if (typeof text !== 'string') return { problem: 'not_utf8' };
  let file;
  try {
    file = JSON.parse(text);
  } catch {
    return { problem: 'not_export' };
  }
  if (!_isRecordObject(file) || file.format !== PROGRESS_FILE_FORMAT) return { problem: 'not_export' };
  if (file.version !== PROGRESS_FILE_VERSION) return { problem: 'version' };
  const preferences = file.preferences;
  const sound =
    typeof file.exported === 'string' &&
    isProgressDocument(file.app_data) &&
    Array.isArray(file.user_custom) &&
    file.user_custom.every((word) => typeof word === 'string') &&
    _isRecordObject(preferences) &&
    Object.values(preferences).every((value) => typeof value === 'string');
  return sound ? { file } : { problem: 'damaged' };
}

// "vocanta-progress-2026-12-17.json" on that local day.
function progressFileName(date) {
  return `vocanta-progress-${localDateText(date)}.json`;
}

function localDateText(date) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// `preferences`: the stored text of each key in PROGRESS_PREFERENCES, null
// for one that is not set (left out of the file).
function buildProgressFile(doc, list, preferences, now) {
  const kept = {};
  for (const key of PROGRESS_PREFERENCES) {
    if (typeof preferences[key] === 'string') kept[key] = preferences[key];
  }
  return {
    format: PROGRESS_FILE_FORMAT,
    version: PROGRESS_FILE_VERSION,
    exported: now.toISOString(),
    app_data: doc,
    user_custom: list,
    preferences: kept,
  };
}

// Phrases with a progress record in either mode, each counted once.
function phrasesWithProgress(doc) {
  const phrases = new Set();
  for (const key of PROGRESS_MAPS) {
    if (_isRecordObject(doc?.[key])) for (const phrase of Object.keys(doc[key])) phrases.add(phrase);
  }
  return phrases.size;
}

function progressFileSummary(file) {
  return {
    phrases: phrasesWithProgress(file.app_data),
    sessions: Object.keys(file.app_data).filter(_isSessionKey).length,
    words: file.user_custom.length,
    exported: file.exported,
  };
}

// Of two records of one phrase and mode the one with the higher level, on
// a tie the one due later; a record that is not one never wins.
function _betterRecord(current, incoming) {
  if (!isProgressRecord(incoming)) return current;
  if (!isProgressRecord(current)) return incoming;
  if (incoming.lvl !== current.lvl) return incoming.lvl > current.lvl ? incoming : current;
  return incoming.next > current.next ? incoming : current;
}

// Merge of an imported file's document and list into the current ones:
// progress record by record (_betterRecord), sessions from both with the
// file's winning on the same key, My Words the union with the current
// order first. The deck order and every other member stay the current
// ones. Neither input is changed.
function mergeProgress(currentDoc, currentList, fileDoc, fileList) {
  const doc = structuredClone(currentDoc);
  for (const key of PROGRESS_MAPS) {
    const incoming = _isRecordObject(fileDoc[key]) ? fileDoc[key] : {};
    const merged = _isRecordObject(doc[key]) ? doc[key] : {};
    for (const [phrase, record] of Object.entries(incoming)) {
      const better = _betterRecord(merged[phrase], record);
      if (better !== undefined) merged[phrase] = structuredClone(better);
    }
    if (Object.keys(merged).length > 0) doc[key] = merged;
  }
  for (const [key, session] of Object.entries(fileDoc)) {
    if (_isSessionKey(key) && _isSessionRecord(session)) doc[key] = structuredClone(session);
  }
  const list = [...currentList];
  const listed = new Set(list);
  for (const word of fileList) {
    if (typeof word === 'string' && !listed.has(word)) {
      listed.add(word);
      list.push(word);
    }
  }
  return { doc, list };
}

// The names under which the host keeps the daily backups of the data
// document for the last DAILY_BACKUP_DAYS local days, newest first.
function dailyBackupNames(now) {
  const names = [];
  for (let back = 0; back < DAILY_BACKUP_DAYS; back += 1) {
    const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() - back);
    const date = localDateText(day);
    names.push({ name: `app_data.backup-${date}.json`, date });
  }
  return names;
}

// The day of a backup ("2026-12-16") as the learner's language writes it.
function backupDateText(date, lang) {
  const [year, month, day] = date.split('-').map(Number);
  return new Date(year, month - 1, day).toLocaleDateString(lang, { weekday: 'short', year: 'numeric', month: 'short', day: 'numeric' });
}

function _exportedText(exported, lang) {
  const time = new Date(exported);
  return Number.isNaN(time.getTime()) ? exported : time.toLocaleString(lang, { dateStyle: 'medium', timeStyle: 'short' });
}

// ---- the settings rows ----

function _isDesktop() {
  return getRuntime() === 'desktop-shell';
}

// `stacked`: the control goes under the text, for a list whose entries are
// too long to share the row.
function _progressRow(labelId, label, description, control, stacked = false) {
  return (
    `<div class="settings-item${stacked ? ' settings-item-stacked' : ''}">` +
    `<div class="settings-item-info">` +
    `<div id="${labelId}" class="settings-item-label">${label}</div>` +
    `<div class="settings-item-desc">${description}</div>` +
    `</div>` +
    control +
    `</div>`
  );
}

// Export, import and, in the program, the daily backups: a section of its
// own in the settings view, with one status line under its rows.
function progressSectionMarkup() {
  const exportButton = `<button id="export-btn" class="settings-btn" aria-describedby="export-label">${__('page.settings.export_btn')}</button>`;
  const importButton =
    `<button id="import-btn" class="settings-btn" aria-describedby="import-label">${__('page.settings.import_btn')}</button>` +
    (_isDesktop() ? '' : `<input type="file" id="import-file" accept=".json,application/json" hidden>`);
  const backups =
    `<div class="settings-controls">` +
    `<select id="backup-select" class="settings-select" aria-labelledby="backups-label" disabled>` +
    `<option value="">…</option></select>` +
    `<button id="restore-btn" class="settings-btn" disabled>${__('page.settings.restore_btn')}</button>` +
    `</div>`;
  return (
    `<div class="settings-section settings-progress" aria-labelledby="progress-title">` +
    `<h2 id="progress-title" class="settings-section-title">${__('page.settings.progress_title')}</h2>` +
    _progressRow('export-label', __('page.settings.export'), __('page.settings.export_desc'), exportButton) +
    _progressRow('import-label', __('page.settings.import'), __('page.settings.import_desc'), importButton) +
    (_isDesktop() ? _progressRow('backups-label', __('page.settings.backups'), __('page.settings.backups_desc'), backups, true) : '') +
    `<div id="progress-status" class="settings-status" role="status"></div>` +
    `</div>`
  );
}

function _showProgressStatus(markup, isError = false) {
  const line = document.getElementById('progress-status');
  if (!line) return;
  line.innerHTML = markup;
  line.classList.toggle('error', isError);
}

function _showProgressFailure(operation, err) {
  console.log(`${operation} failed:`, err);
  _showProgressStatus(`${__('page.settings.transfer_failed')} ${escapeHtml(String(err?.message || err))}`, true);
}

// Only one export, import or restore at a time: a second click while a
// dialog is open or a file is being written does nothing.
let _transferBusy = false;

async function _oneAtATime(operation, run) {
  if (_transferBusy) return;
  _transferBusy = true;
  try {
    await run();
  } catch (err) {
    _showProgressFailure(operation, err);
  } finally {
    _transferBusy = false;
  }
}

function bindProgressSection() {
  document.getElementById('export-btn')?.addEventListener('click', () => _oneAtATime('exportProgress', exportProgress));
  document.getElementById('import-btn')?.addEventListener('click', () => {
    if (_isDesktop()) {
      _oneAtATime('importProgress', async () => {
        const picked = await window.__VOCANTA__.core.invoke('open_progress_file', { title: __('page.settings.import_title') });
        if (picked !== null) await _importPicked(picked);
      });
    } else {
      document.getElementById('import-file')?.click();
    }
  });
  document.getElementById('import-file')?.addEventListener('change', (event) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file) _oneAtATime('importProgress', async () => _importPicked(await _readPickedFile(file)));
  });
  document.getElementById('restore-btn')?.addEventListener('click', () => {
    const name = document.getElementById('backup-select')?.value;
    if (name) _oneAtATime('restoreBackup', () => restoreBackup(name));
  });
  if (document.getElementById('backup-select')) _fillBackupList();
}

// ---- export ----

async function exportProgress() {
  const { doc, list } = await loadProgress();
  const preferences = Object.fromEntries(PROGRESS_PREFERENCES.map((key) => [key, localStorage.getItem(key)]));
  const now = new Date();
  const text = JSON.stringify(buildProgressFile(doc, list, preferences, now));
  const suggested = progressFileName(now);
  if (_isDesktop()) {
    const saved = await window.__VOCANTA__.core.invoke('save_progress_file', {
      title: __('page.settings.export_title'),
      suggested_name: suggested,
      contents: text,
    });
    if (saved !== null) _showProgressStatus(__('page.settings.export_done').replace('{name}', escapeHtml(saved)));
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  link.download = suggested;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  _showProgressStatus(__('page.settings.export_done').replace('{name}', escapeHtml(suggested)));
}

// ---- import ----

// A file picked in the browser, as the program's command hands it over:
// its size, and its text or null when it is too large or not UTF-8.
async function _readPickedFile(file) {
  if (file.size > PROGRESS_FILE_CAP) return { size: file.size, text: null };
  try {
    return { size: file.size, text: new TextDecoder('utf-8', { fatal: true }).decode(await file.arrayBuffer()) };
  } catch {
    return { size: file.size, text: null };
  }
}

async function _importPicked({ size, text }) {
  const checked = checkProgressFile(size, text);
  if (checked.problem) {
    _showProgressStatus(__(`page.settings.import_${checked.problem}`), true);
    return;
  }
  const choice = await showImportDialog(progressFileSummary(checked.file));
  if (choice === null) return;
  await importProgress(checked.file, choice);
  _afterProgressChange(__('page.settings.import_done'));
}

// `choice`: "merge" or "replace".
async function importProgress(file, choice) {
  const unixTime = Math.floor(Date.now() / 1000);
  if (choice === 'merge') {
    await replaceProgress((doc, list) => mergeProgress(doc, list, file.app_data, file.user_custom), { withList: true, unixTime });
    return;
  }
  await replaceProgress(() => ({ doc: file.app_data, list: file.user_custom }), { withList: true, unixTime });
  for (const key of PROGRESS_PREFERENCES) {
    if (Object.hasOwn(file.preferences, key)) localStorage.setItem(key, file.preferences[key]);
    else localStorage.removeItem(key);
  }
}

// Everything drawn from the changed data shows it at once: theme, language
// and badge, and this view drawn anew, with `message` under the rows.
function _afterProgressChange(message) {
  if (typeof initTheme === 'function') initTheme();
  if (typeof initLang === 'function') initLang();
  if (typeof renderStreak === 'function') renderStreak();
  if (typeof reRenderCurrentPage === 'function') reRenderCurrentPage();
  _showProgressStatus(message);
}

let _importResolve = null;
let _releaseImportFocus = null;

function _importSummaryMarkup(summary) {
  const lang = getLang();
  const rows = [
    ['page.settings.import_phrases', String(summary.phrases)],
    ['page.settings.import_sessions', String(summary.sessions)],
    ['page.settings.import_words', String(summary.words)],
    ['page.settings.import_exported', _exportedText(summary.exported, lang)],
  ];
  return rows.map(([key, value]) => `<dt>${__(key)}</dt><dd>${escapeHtml(value)}</dd>`).join('');
}

// What the file holds, and Merge, Replace or Cancel. Resolves "merge",
// "replace" or null (Cancel, Escape, a click beside the dialog).
function showImportDialog(summary) {
  return new Promise((resolve) => {
    _importResolve = resolve;
    const overlay = document.createElement('div');
    overlay.id = 'import-overlay';
    overlay.className = 'confirm-overlay';
    overlay.innerHTML =
      '<div class="confirm-popup import-popup" role="dialog" aria-modal="true" aria-labelledby="import-title">' +
      `<h2 id="import-title" class="import-title">${__('page.settings.import_title')}</h2>` +
      `<dl class="import-summary">${_importSummaryMarkup(summary)}</dl>` +
      `<p class="import-choice-desc">${__('page.settings.import_merge_desc')}</p>` +
      `<p class="import-choice-desc">${__('page.settings.import_replace_desc')}</p>` +
      '<div class="confirm-buttons">' +
      `<button id="import-cancel" class="confirm-btn confirm-no">${__('common.cancel')}</button>` +
      `<button id="import-replace" class="confirm-btn confirm-yes">${__('page.settings.import_replace')}</button>` +
      `<button id="import-merge" class="confirm-btn import-merge">${__('page.settings.import_merge')}</button>` +
      '</div></div>';
    overlay.addEventListener('click', (event) => {
      const answers = { 'import-merge': 'merge', 'import-replace': 'replace', 'import-cancel': null, 'import-overlay': null };
      if (Object.hasOwn(answers, event.target.id)) _closeImportDialog(answers[event.target.id]);
    });
    overlay.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') _closeImportDialog(null);
    });
    document.body.appendChild(overlay);
    _releaseImportFocus = typeof holdFocus === 'function' ? holdFocus(overlay, overlay.querySelector('#import-cancel')) : null;
  });
}

function _closeImportDialog(answer) {
  document.getElementById('import-overlay')?.remove();
  const release = _releaseImportFocus;
  _releaseImportFocus = null;
  release?.();
  const resolve = _importResolve;
  _importResolve = null;
  resolve?.(answer);
}

// ---- daily backups (program only) ----

// The backups the host keeps, newest first: { name, date, phrases }. A
// backup that is missing or cannot be used is left out.
async function loadDailyBackups(now = new Date()) {
  const found = [];
  for (const { name, date } of dailyBackupNames(now)) {
    const text = await fsReadText(name);
    if (typeof text !== 'string') continue;
    try {
      const doc = JSON.parse(text);
      if (isProgressDocument(doc)) found.push({ name, date, phrases: phrasesWithProgress(doc) });
    } catch {
      // not a document: not offered
    }
  }
  return found;
}

async function _fillBackupList() {
  const select = document.getElementById('backup-select');
  let backups;
  try {
    backups = await loadDailyBackups();
  } catch (err) {
    console.log('loadDailyBackups failed:', err);
    backups = [];
  }
  // The view may have been drawn anew meanwhile.
  if (!select.isConnected) return;
  const lang = getLang();
  select.innerHTML =
    backups.length === 0
      ? `<option value="">${__('page.settings.backups_none')}</option>`
      : backups
          .map(({ name, date, phrases }) => {
            const key = new Intl.PluralRules(lang).select(phrases) === 'one' ? 'page.settings.backup_entry_one' : 'page.settings.backup_entry';
            const text = __(key)
              .replace('{date}', escapeHtml(backupDateText(date, lang)))
              .replace('{count}', String(phrases));
            return `<option value="${escapeHtml(name)}" data-date="${escapeHtml(date)}">${text}</option>`;
          })
          .join('');
  select.disabled = backups.length === 0;
  document.getElementById('restore-btn').disabled = backups.length === 0;
}

async function restoreBackup(name) {
  const date = /(\d{4}-\d{2}-\d{2})\.json$/.exec(name)?.[1] ?? name;
  const dateText = backupDateText(date, getLang());
  if (!(await showConfirm(__('page.settings.restore_confirm').replace('{date}', dateText)))) return;
  let doc = null;
  try {
    doc = JSON.parse(await fsReadText(name));
  } catch {
    doc = null;
  }
  if (!isProgressDocument(doc)) {
    _showProgressStatus(__('page.settings.backup_unreadable'), true);
    return;
  }
  await replaceProgress(() => ({ doc }), { withList: false, unixTime: Math.floor(Date.now() / 1000) });
  _afterProgressChange(__('page.settings.restore_done').replace('{date}', escapeHtml(dateText)));
}
