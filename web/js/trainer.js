const INTERVALS = [0, 60, 600, 86400, 345600, 1209600];

function _nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

// Level and due time after one answer. Levels go on counting past 5 while the
// interval stays at the longest one.
function answerRule(level, correct, now) {
  if (!correct) return { lvl: 0, next: now + INTERVALS[0] };
  const lvl = (level || 0) + 1;
  return { lvl, next: now + INTERVALS[Math.min(lvl, 5)] };
}

// The one call both card modes make per answer: the in-memory item changes
// first, so a later answer in the same session starts from the new values
// even when storing them fails.
async function recordAnswer(items, word, correct, mode) {
  const item = items[word];
  const { lvl, next } = answerRule(item.lvl, correct, _nowSeconds());
  item.lvl = lvl;
  item.next = next;
  await saveWordProgress(word, lvl, next, mode);
  return { lvl, next };
}

// Never-answered phrases (due time 0) first, then the longest overdue; the
// sort is stable, so equal due times keep deck order.
function dueOrder(items) {
  return Object.keys(items)
    .map((word, index) => ({ word, index, due: items[word].next || 0 }))
    .sort((a, b) => a.due - b.due || a.index - b.index)
    .map((entry) => entry.word);
}

function _overlayProgress(items, progress) {
  for (const word of Object.keys(items)) {
    if (!Object.hasOwn(progress, word)) continue;
    const record = progress[word];
    items[word].lvl = record.lvl;
    items[word].next = record.next;
  }
  return items;
}

async function _customDeckItems() {
  if (typeof buildCustomItems !== 'function') return {};
  return buildCustomItems(await loadCustomList());
}

async function loadDeckData(deckId, mode) {
  const deck = await fetchDeckFile(deckId);
  const items = deckId === 'user_custom' ? await _customDeckItems() : deck.items;
  _overlayProgress(items, await loadAllWordProgress(mode));
  return {
    items,
    metadata: deck.metadata ?? { titles: {} },
    title: deckTitle(deck.metadata, deckId, getLang()),
  };
}

// ---- Writing mode: the answer check ----

// Punctuation, brackets, straight quotes, hyphen-minus and low line do not
// count in a typed answer; each is dropped, never turned into a blank.
const WRITING_IGNORED = /[.,!?;:()[\]{}"'«»\-_]/g;

// Accents, inner blanks and every other character (typographic apostrophe,
// ellipsis, dashes) must match; String.prototype.trim removes exactly the
// Unicode white space and line terminators at both ends.
function normalizeAnswer(text) {
  return String(text).normalize('NFC').toLowerCase().replace(WRITING_IGNORED, '').trim();
}

function isAnswerRight(typed, phrase) {
  const answer = normalizeAnswer(typed);
  return answer !== '' && answer === normalizeAnswer(phrase);
}

// ---- Verb table and verb hints ----

const VERBS_FILE = 'data/verbs.json';
const VERB_MARKS = ['.', ',', '!', '?', ';', ':'];
const VERB_MARKS_RE = /[.,!?;:]/g;
const VERB_TENSES = [
  { key: 'present', caption: 'Presente' },
  { key: 'preterito', caption: 'Pretérito Perfeito' },
];
const VERB_PERSONS = [
  { key: 'eu', label: 'eu' },
  { key: 'tu', label: 'tu' },
  { key: 'ele_ela_voce', label: 'ele/ela/você' },
  { key: 'nos', label: 'nós' },
  { key: 'voces_eles_elas', label: 'vocês/eles/elas' },
];

let verbData = [];
// Null until the table was read; an empty map after a failed read, which
// stays for the life of the page.
let verbLookup = null;
let _verbsLoading = null;

function _verbKey(text) {
  return text.toLowerCase().normalize('NFC');
}

// Form key → verb positions in table order, one entry per occurrence (ser and
// ir share their preterite, so "foi" lists ser first).
function buildVerbLookup(verbs) {
  const lookup = new Map();
  verbs.forEach((verb, position) => {
    if (typeof verb.infinitiv !== 'string' || verb.infinitiv === '') throw new Error(`verb ${position} has no infinitive`);
    const forms = [verb.infinitiv, ...Object.values(verb.present ?? {}), ...Object.values(verb.preterito ?? {})];
    for (const form of forms) {
      const key = _verbKey(form);
      if (!lookup.has(key)) lookup.set(key, []);
      lookup.get(key).push(position);
    }
  });
  return lookup;
}

function loadVerbs() {
  if (verbLookup) return Promise.resolve();
  _verbsLoading ??= (async () => {
    try {
      const response = await fetch(VERBS_FILE);
      if (!response.ok) throw new Error(`status ${response.status}`);
      const verbs = (await response.json()).irregular_verbs;
      verbLookup = buildVerbLookup(verbs);
      verbData = verbs;
    } catch {
      verbData = [];
      verbLookup = new Map();
    }
  })();
  return _verbsLoading;
}

// White-space runs are pieces of their own; a mark starts a new piece unless
// it already stands first in the current one, so "está?" gives "está" and "?"
// while ",está" stays whole. Hyphens and apostrophes never cut.
function cutVerbPieces(phrase) {
  const pieces = [];
  for (const stretch of phrase.split(/(\s+)/u)) {
    if (stretch === '') continue;
    if (/^\s/u.test(stretch)) {
      pieces.push(stretch);
      continue;
    }
    let current = '';
    for (const ch of stretch) {
      if (VERB_MARKS.includes(ch) && current !== '') {
        pieces.push(current);
        current = '';
      }
      current += ch;
    }
    pieces.push(current);
  }
  return pieces;
}

// The phrase's pieces in order, each with the position of the verb it opens
// (the first listed for its form) or null.
function verbHintPieces(phrase, lookup = verbLookup ?? new Map()) {
  return cutVerbPieces(phrase).map((text) => {
    const key = _verbKey(text.replace(VERB_MARKS_RE, ''));
    const verb = key !== '' && lookup.has(key) ? lookup.get(key)[0] : null;
    return { text, verb };
  });
}

function highlightVerbs(phrase) {
  return verbHintPieces(phrase)
    .map(({ text, verb }) =>
      verb === null
        ? escapeHtml(text)
        : `<span class="verb-highlight" data-verb-idx="${verb}" onclick="showVerbPopup(${verb}, event)">${escapeHtml(text)}</span>`,
    )
    .join('');
}

function _verbTranslation(verb, lang) {
  const translations = verb.translations ?? {};
  return translations[lang] || translations.en || '';
}

function _verbTableMarkup(verb, { key, caption }) {
  const forms = verb[key];
  if (!forms) return '';
  const rows = VERB_PERSONS.filter((person) => forms[person.key])
    .map(
      (person) =>
        `<tr><td class="vp-person">${person.label}</td><td class="vp-form">${escapeHtml(forms[person.key])}</td></tr>`,
    )
    .join('');
  return `<table class="vp-table"><caption>${caption}</caption>${rows}</table>`;
}

function verbPopupMarkup(verb, lang) {
  return (
    `<div class="verb-popup">` +
    `<div class="vp-header"><span class="vp-infin">${escapeHtml(verb.infinitiv)}</span> ` +
    `<span class="vp-trans">${escapeHtml(_verbTranslation(verb, lang))}</span></div>` +
    VERB_TENSES.map((tense) => _verbTableMarkup(verb, tense)).join('') +
    `<button class="vp-close">\u00D7</button>` +
    `</div>`
  );
}

function showVerbPopup(verbIdx, event) {
  event?.stopPropagation();
  const verb = verbData[verbIdx];
  if (!verb) return;
  const overlay = document.createElement('div');
  overlay.className = 'verb-popup-overlay';
  overlay.innerHTML = verbPopupMarkup(verb, getLang());
  overlay.addEventListener('click', closeVerbPopup);
  overlay.querySelector('.verb-popup').addEventListener('click', (inside) => inside.stopPropagation());
  overlay.querySelector('.vp-close').addEventListener('click', closeVerbPopup);
  closeVerbPopup();
  document.body.appendChild(overlay);
}

function closeVerbPopup() {
  document.querySelector('.verb-popup-overlay')?.remove();
}

// ---- My Words ----

// Adding and removing run one after the other, so a quick second click reads
// the list as the first one left it.
let _customListQueue = Promise.resolve();

function _queueCustomListChange(change) {
  const result = _customListQueue.then(change);
  _customListQueue = result.catch(() => {});
  return result;
}

// The items of the My Words deck: each listed phrase copied from the first
// deck of the catalog that holds it. Decks come in catalog order and phrases
// in list order inside each deck.
async function buildCustomItems(list) {
  if (!Array.isArray(list) || list.length === 0) return {};
  try {
    const response = await fetch(DECK_CATALOG);
    if (!response.ok) throw new Error(`catalog: status ${response.status}`);
    const catalog = await response.json();
    const result = {};
    for (const entry of catalog.decks) {
      const deckId = deckIdFromFile(entry.file);
      if (deckId === 'user_custom') continue;
      const deckResponse = await fetch(deckFilePath(deckId));
      if (!deckResponse.ok) continue;
      const { items } = readDeckFile(await deckResponse.json());
      for (const word of list) {
        if (Object.hasOwn(items, word) && !Object.hasOwn(result, word)) result[word] = { ...items[word] };
      }
    }
    return result;
  } catch (err) {
    console.error('buildCustomItems failed:', err);
    return {};
  }
}

function addToCustomList(event) {
  event?.stopPropagation();
  const button = event?.currentTarget ?? null;
  const word = trainerState?.currentWord;
  if (!word) return Promise.resolve();
  return _queueCustomListChange(async () => {
    const list = await loadCustomList();
    if (list.includes(word)) return;
    await saveCustomList([...list, word]);
    button?.remove();
  }).catch((err) => console.error('addToCustomList failed:', err));
}

// Removing takes the phrase out of the running session as answered, so it
// counts neither in done nor in total; its progress records stay.
function removeFromCustomList(event) {
  event?.stopPropagation();
  const state = trainerState;
  const word = state?.currentWord;
  if (!word) return Promise.resolve();
  return _queueCustomListChange(async () => {
    const list = await loadCustomList();
    if (!list.includes(word)) return;
    await saveCustomList(list.filter((listed) => listed !== word));
    if (trainerState !== state) return;
    if (!state.history.includes(word)) state.history.push(word);
    state.sessionCards = state.sessionCards.filter((card) => card !== word);
    await saveSessionState();
    await _renderNextCard();
  }).catch((err) => console.error('removeFromCustomList failed:', err));
}
