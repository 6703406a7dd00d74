// Every key the page keeps. The first five live in the web view's local
// storage; DECK_ORDER and SESSION (the prefix of "vc_session:<deck>:<limit>:<mode>")
// are keys of the data document; DATA_FILE_PREFIX + file name holds a whole
// data file in local storage in the browser runtime (fs.js).
const STORAGE_KEYS = {
  THEME: 'vc_theme',
  LANG: 'vc_lang',
  SETTINGS: 'vc_settings',
  STREAK: 'vc_streak',
  CUSTOM_LIST: 'vc_user_custom',
  DECK_ORDER: 'vc_deck_order',
  SESSION: 'vc_session',
  DATA_FILE_PREFIX: 'vc_app_',
};

const CUSTOM_LIST_FILE = 'user_custom.json';

// Every read-modify-write of a data file spans waits; running all store
// operations one after the other, in the order they were asked for, is what
// keeps overlapping changes from starting on the same old content and
// losing one another. Changes of the data document that wait next to each
// other in the line are written together: the progress record and the
// session record of one answer, asked for one right after the other, cost
// one write.
const _line = [];
let _lineRunning = false;

function _join(entry) {
  return new Promise((resolve, reject) => {
    _line.push({ ...entry, resolve, reject });
    if (_lineRunning) return;
    _lineRunning = true;
    // After the caller's own code has run, so that changes it asks for one
    // right after the other wait together.
    queueMicrotask(_runLine);
  });
}

function _enqueue(operation) {
  return _join({ operation });
}

// A change of the data document: `apply` changes the document in place.
function _change(apply) {
  return _join({ apply });
}

async function _runLine() {
  while (_line.length > 0) {
    const first = _line.shift();
    if (first.operation) {
      try {
        first.resolve(await first.operation());
      } catch (err) {
        first.reject(err);
      }
      continue;
    }
    const batch = [first];
    while (_line.length > 0 && _line[0].apply) batch.push(_line.shift());
    try {
      await _writeChanges(batch.map((entry) => entry.apply));
      for (const entry of batch) entry.resolve();
    } catch (err) {
      if (batch.length === 1) {
        first.reject(err);
        continue;
      }
      // Each change fails or lands on its own, as if it had been alone.
      for (const entry of batch) {
        try {
          await _writeChanges([entry.apply]);
          entry.resolve();
        } catch (alone) {
          entry.reject(alone);
        }
      }
    }
  }
  _lineRunning = false;
}

function _isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function _progressMapKey(mode) {
  return mode === 'write' ? 'word_progress_write' : 'word_progress';
}

function getSessionKey(deckId, limit, mode) {
  return `${STORAGE_KEYS.SESSION}:${deckId}:${limit}:${mode || 'flash'}`;
}

// The name under which unreadable content is set aside: same data directory,
// same file commands, a name no other file uses. (Content the host cannot
// even hand over as text, such as bytes that are not UTF-8, the host keeps
// aside itself before it replaces the file.)
function _corruptCopyName(filename, time) {
  const base = filename.endsWith('.json') ? filename.slice(0, -5) : filename;
  return `${base}.corrupt-${time}.json`;
}

const _PROGRESS_MAPS = ['word_progress', 'word_progress_write'];

// A progress map of another type than an object would swallow every record
// written into it, so a document holding one counts as unreadable too.
function _isSoundDocument(value) {
  return _isPlainObject(value) && _PROGRESS_MAPS.every((key) => !Object.hasOwn(value, key) || _isPlainObject(value[key]));
}

function _isUnreadable(text, isValid) {
  if (typeof text !== 'string' || text.trim() === '') return false;
  try {
    return !isValid(JSON.parse(text));
  } catch {
    return true;
  }
}

// A file that exists but reads as the default would be silently replaced by
// the next write; its text is kept aside first, exactly as it was, so that
// a person can repair it with an editor.
async function _keepAside(filename, text) {
  await fsWriteText(_corruptCopyName(filename, Date.now()), text);
}

async function _keepUnreadable(filename, isValid) {
  const text = await fsReadText(filename);
  if (_isUnreadable(text, isValid)) await _keepAside(filename, text);
}

// The document with what cannot be used of it left out: anything but an
// object reads as empty, and so does a progress map that is not an object.
function _usablePart(doc) {
  if (!_isPlainObject(doc)) return {};
  for (const key of _PROGRESS_MAPS) {
    if (Object.hasOwn(doc, key) && !_isPlainObject(doc[key])) delete doc[key];
  }
  return doc;
}

async function _readDocument() {
  return _usablePart(await loadData());
}

function _readOnly(read) {
  return _enqueue(async () => read(await _readDocument()));
}

function _parseOrNull(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The document as the store last wrote it, with its text. It stands for the
// file as long as the file layer's last exchange with the desktop host is
// that very text: any read since (which may have brought another program's
// change), or a failed write, sends the next change back to the file. In
// the other runtimes nothing is exchanged, and every change reads afresh.
let _written = null;

async function _documentToChange() {
  if (_written !== null && fsLastExchanged(DATA_FILE) === _written.text) return _written.doc;
  _written = null;
  const text = await fsReadText(DATA_FILE);
  if (_isUnreadable(text, _isSoundDocument)) await _keepAside(DATA_FILE, text);
  return typeof text === 'string' ? _usablePart(_parseOrNull(text)) : {};
}

// Another program that keeps writing the file could refuse every attempt.
const _WRITE_ATTEMPTS = 3;

async function _writeChanges(applies) {
  for (let attempt = 1; ; attempt += 1) {
    const doc = await _documentToChange();
    _written = null;
    for (const apply of applies) apply(doc);
    const text = JSON.stringify(doc);
    try {
      await fsWriteText(DATA_FILE, text);
      _written = { text, doc };
      return;
    } catch (err) {
      // The file holds a change this page has not seen: read it, then
      // make this change again on top of it.
      if (err !== FS_CHANGED_ON_DISK || attempt === _WRITE_ATTEMPTS) throw err;
    }
  }
}

// A value as it comes back from the file, taken when the change is asked
// for: what the caller does with its object afterwards does not reach the
// kept document.
function _stored(value) {
  const text = JSON.stringify(value);
  return text === undefined ? undefined : JSON.parse(text);
}

// A mode's progress map and the deck order as the document holds them, absent
// ones empty.
function _progressMap(doc, mode) {
  return doc[_progressMapKey(mode)] ?? {};
}

function _deckOrder(doc) {
  return doc[STORAGE_KEYS.DECK_ORDER] || {};
}

function loadAllWordProgress(mode) {
  return _readOnly((doc) => _progressMap(doc, mode));
}

function saveWordProgress(word, lvl, next, mode) {
  const record = _stored({ lvl, next });
  return _change((doc) => {
    const key = _progressMapKey(mode);
    if (!doc[key]) doc[key] = {};
    doc[key][word] = record;
  });
}

// An answer's progress record and the session record as one change: both
// land in the same write or neither does, so a stored session never counts
// an answer whose level is missing. A `progress` of undefined removes the
// phrase's record (taking back its first answer), and so does `session` for
// the session record. Resolves with the two records the change replaced,
// each undefined where there was none.
function saveAnswerRecords(word, progress, mode, deckId, limit, session) {
  const record = _stored(progress);
  const sessionRecord = _stored(session);
  let replaced = {};
  return _change((doc) => {
    const key = _progressMapKey(mode);
    const sessionKey = getSessionKey(deckId, limit, mode);
    replaced = _stored({ progress: doc[key]?.[word], session: doc[sessionKey] });
    if (record !== undefined) {
      if (!doc[key]) doc[key] = {};
      doc[key][word] = record;
    } else if (doc[key]) {
      delete doc[key][word];
      if (Object.keys(doc[key]).length === 0) delete doc[key];
    }
    if (sessionRecord !== undefined) doc[sessionKey] = sessionRecord;
    else delete doc[sessionKey];
  }).then(() => replaced);
}

function saveSession(deckId, limit, session, mode) {
  const record = _stored(session);
  return _change((doc) => {
    doc[getSessionKey(deckId, limit, mode)] = record;
  });
}

function loadSession(deckId, limit, mode) {
  return _readOnly((doc) => doc[getSessionKey(deckId, limit, mode)] ?? null);
}

function clearSession(deckId, limit, mode) {
  return _change((doc) => {
    delete doc[getSessionKey(deckId, limit, mode)];
  });
}

function loadDeckOrder() {
  return _readOnly(_deckOrder);
}

function saveDeckOrder(order) {
  const record = _stored(order);
  return _change((doc) => {
    doc[STORAGE_KEYS.DECK_ORDER] = record;
  });
}

function loadCustomList() {
  return _enqueue(async () => {
    const list = await fsReadJSON(CUSTOM_LIST_FILE, []);
    return Array.isArray(list) ? list : [];
  });
}

function saveCustomList(list) {
  return _enqueue(async () => {
    await _keepUnreadable(CUSTOM_LIST_FILE, Array.isArray);
    await fsWriteJSON(CUSTOM_LIST_FILE, list);
  });
}

function _readList() {
  return fsReadJSON(CUSTOM_LIST_FILE, []).then((list) => (Array.isArray(list) ? list : []));
}

// What the deck list reads, as one operation: the data document once for
// both the flashcard-mode progress map and the deck order, and beside it
// (not after it) the My Words list when `withList`. Each read is a round
// trip to the host; at start these were three, one after the other.
function loadDeckListData({ withList }) {
  return _enqueue(async () => {
    const [doc, customList] = await Promise.all([_readDocument(), withList ? _readList() : []]);
    return {
      progress: _progressMap(doc),
      order: _deckOrder(doc),
      customList,
    };
  });
}

// The data document and the My Words list as they stand.
function loadProgress() {
  return _enqueue(async () => ({ doc: await _readDocument(), list: await _readList() }));
}

// The name a data file is kept aside under before an import or a restore
// replaces it.
function importAsideName(filename, unixTime) {
  const base = filename.endsWith('.json') ? filename.slice(0, -5) : filename;
  return `${base}.backup-import-${unixTime}.json`;
}

// Replaces the data document, and the My Words list when `withList`, with
// what `combine(doc, list)` gives ({ doc, list }) for the current ones. The
// files it replaces are kept aside first, as they are, under
// importAsideName, so that a person can undo the change; the browser keeps
// no such copies, as nothing could reach them there.
function replaceProgress(combine, { withList, unixTime }) {
  return _enqueue(async () => {
    const list = await _readList();
    if (getRuntime() !== 'browser') {
      const files = withList ? [DATA_FILE, CUSTOM_LIST_FILE] : [DATA_FILE];
      // Two changes within one second must not share a name, or the second
      // copy would replace the first.
      let time = unixTime;
      while ((await Promise.all(files.map((filename) => fsReadText(importAsideName(filename, time))))).some((text) => text !== null)) {
        time += 1;
      }
      for (const filename of files) {
        const text = await fsReadText(filename);
        if (typeof text === 'string' && text !== '') await fsWriteText(importAsideName(filename, time), text);
      }
    }
    let result;
    await _writeChanges([
      (doc) => {
        result = combine(doc, list);
        for (const key of Object.keys(doc)) delete doc[key];
        Object.assign(doc, _stored(result.doc));
      },
    ]);
    if (withList) await fsWriteJSON(CUSTOM_LIST_FILE, result.list);
  });
}

async function resetAllProgress() {
  await _change((doc) => {
    delete doc.word_progress;
    delete doc.word_progress_write;
    for (const key of Object.keys(doc)) {
      if (key.startsWith(STORAGE_KEYS.SESSION + ':')) delete doc[key];
    }
    delete doc[STORAGE_KEYS.DECK_ORDER];
  });
  localStorage.removeItem(STORAGE_KEYS.CUSTOM_LIST);
  localStorage.removeItem(STORAGE_KEYS.STREAK);
  localStorage.removeItem(STORAGE_KEYS.SETTINGS);
}
