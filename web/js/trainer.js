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

// The new level and due time of an answer, set on the in-memory item first,
// so a later answer in the same session starts from the new values even when
// storing them fails.
function recordAnswer(items, word, correct) {
  const item = items[word];
  const { lvl, next } = answerRule(item.lvl, correct, _nowSeconds());
  item.lvl = lvl;
  item.next = next;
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

// ---------------------------------------------------------------------------
// Study session: route, setup screens, building or resuming a session, the
// next-card rule, answers, the finished screen and quitting.

// The running session (none before the first start and after quitting). The
// writing view and the My Words buttons work on the same state.
let trainerState = null;

// One answer at a time; a double click or a held key records one answer.
const SUBMIT_GAP_MS = 500;
// Phrases answered wrong most recently are held back from the draw.
const HELD_BACK_MAX = 3;

let _submitting = false;
let _lastSubmitAt = -Infinity;
// An answer's records or an undo being stored: an undo waits for neither.
let _storingAnswer = false;
let _undoing = false;
// A newer showTrainer supersedes one still loading.
let _trainerBuild = 0;

function _trainerArea() {
  return document.getElementById('trainer-content');
}

// deck, limit and mode of a trainer route's query. A count that is missing,
// not a number or below 1 asks for mode and count.
function trainerRoute(query) {
  const limit = Number.parseInt(query.get('limit') ?? '', 10);
  return {
    deckId: query.get('deck') || '',
    limit: Number.isFinite(limit) && limit > 0 ? limit : 0,
    mode: query.get('mode') || 'flash',
  };
}

function _isWriteMode(mode) {
  return mode === 'write';
}

// The session's phrases not answered right yet, in session order.
function remainingCards(state) {
  const done = new Set(state.history);
  return state.sessionCards.filter((word) => !done.has(word));
}

function sessionProgress(state) {
  const done = new Set(state.history);
  const total = state.sessionCards.length;
  return { done: state.sessionCards.filter((word) => done.has(word)).length, total };
}

// Flashcard draw: uniform among the remaining phrases that are not held back;
// when every remaining phrase is held back, the first one in session order.
function nextFlashcard(remaining, ignore, random = Math.random) {
  if (remaining.length === 0) return null;
  const held = new Set(ignore);
  const candidates = remaining.filter((word) => !held.has(word));
  if (candidates.length === 0) return remaining[0];
  return candidates[Math.min(Math.floor(random() * candidates.length), candidates.length - 1)];
}

// The done and held-back lists after one flashcard answer.
function afterFlashAnswer(history, ignore, word, correct) {
  if (correct) {
    return {
      history: history.includes(word) ? history : [...history, word],
      ignore: ignore.filter((held) => held !== word),
    };
  }
  const held = [...ignore, word];
  return { history, ignore: held.length > HELD_BACK_MAX ? held.slice(held.length - HELD_BACK_MAX) : held };
}

// A new session from the due order, or the stored one with the phrases that
// have left the deck dropped.
function buildSessionState(deckId, deckData, limit, mode, stored) {
  const wordKeys = dueOrder(deckData.items);
  const resumed = stored && Array.isArray(stored.cardIds);
  const sessionCards = resumed
    ? stored.cardIds.filter((word) => Object.hasOwn(deckData.items, word))
    : wordKeys.slice(0, limit);
  return {
    deckId,
    limit,
    mode,
    deckData,
    items: deckData.items,
    wordKeys,
    sessionCards,
    history: resumed && Array.isArray(stored.history) ? stored.history : [],
    ignore: resumed && Array.isArray(stored.ignore) ? stored.ignore : [],
    isFlipped: false,
    currentWord: null,
    // What each answer of this run replaced, the last answer last: undo
    // goes back through it and never into another session.
    answers: [],
  };
}

function sessionRecord(state) {
  return { cardIds: state.sessionCards, history: state.history, ignore: state.ignore };
}

function showTrainer() {
  showPage('page-trainer');
  const { deckId, limit, mode } = trainerRoute(routeQuery());
  if (!deckId) {
    navigate('');
    return;
  }
  const area = _trainerArea();
  const build = ++_trainerBuild;
  area.innerHTML = `<div class="trainer-status">${__('page.trainer.loading')}</div>`;
  _openTrainer(area, build, deckId, limit, mode).catch((err) => {
    if (build !== _trainerBuild) return;
    console.error('showTrainer failed:', err);
    area.innerHTML =
      `<div class="trainer-status trainer-error">${__('page.trainer.error')}</div>` +
      `<button class="session-btn" onclick="navigate('')">${__('common.back')}</button>`;
  });
}

async function _openTrainer(area, build, deckId, limit, mode) {
  const deckData = await loadDeckData(deckId, mode);
  if (build !== _trainerBuild) return;
  if (limit === 0) showSetupScreen(area, deckId, deckData);
  else await startTraining(area, deckId, deckData, limit, mode, build);
}

function _setupBox(title, lines, buttons) {
  return (
    `<div class="setup-box">` +
    `<h2 class="setup-title">${escapeHtml(title)}</h2>` +
    lines.map((line) => `<p class="setup-line">${line}</p>`).join('') +
    `<div class="setup-buttons">${buttons}</div>` +
    `</div>`
  );
}

function showSetupScreen(area, deckId, deckData) {
  const count = Object.keys(deckData.items).length;
  area.innerHTML = _setupBox(
    deckData.title,
    [__('page.trainer.choose_mode')],
    ['flash', 'write']
      .map((mode) => `<button class="session-btn" data-mode="${mode}">${__('page.trainer.mode_' + mode)}</button>`)
      .join(''),
  );
  for (const button of area.querySelectorAll('[data-mode]')) {
    button.addEventListener('click', () => showCardCountScreen(deckId, button.dataset.mode, deckData.title, count));
  }
}

function showCardCountScreen(deckId, mode, title, count) {
  const area = _trainerArea();
  const counts = [10, 20, 30, count];
  const label = (limit, index) => (index === 3 ? `${__('page.trainer.all')} (${count})` : String(limit));
  area.innerHTML = _setupBox(
    title,
    [
      __(_isWriteMode(mode) ? 'page.trainer.mode_write' : 'page.trainer.mode_flash'),
      `${count} ${__('page.trainer.cards_available')}`,
    ],
    counts
      .map((limit, index) => `<button class="session-btn count-btn" data-limit="${limit}">${label(limit, index)}</button>`)
      .join(''),
  );
  for (const button of area.querySelectorAll('[data-limit]')) {
    button.addEventListener('click', () => startSession(deckId, Number(button.dataset.limit), mode));
  }
}

// Every start is a new address (the stamp t), so the router runs even when
// deck, count and mode equal the current ones.
function startSession(deckId, limit, mode) {
  const query = new URLSearchParams({ deck: deckId, limit: String(limit), mode: mode || 'flash', t: String(Date.now()) });
  navigate('trainer?' + query.toString());
}

async function startTraining(area, deckId, deckData, limit, mode, build = _trainerBuild) {
  const stored = await loadSession(deckId, limit, mode);
  if (build !== _trainerBuild) return;
  trainerState = buildSessionState(deckId, deckData, limit, mode, stored);
  await saveSessionState();
  if (build !== _trainerBuild) return;
  _warmEffectSounds();
  await _renderCard(area);
}

function saveSessionState(state = trainerState) {
  return saveSession(state.deckId, state.limit, sessionRecord(state), state.mode);
}

// The session as it stands before an answer to `word`, for its undo.
function _undoPoint(state, word) {
  const item = state.items[word];
  return {
    word,
    item: { lvl: item.lvl, next: item.next },
    session: { cardIds: [...state.sessionCards], history: [...state.history], ignore: [...state.ignore] },
  };
}

// The session and the phrase's item as they were at `point`.
function _backTo(state, point) {
  Object.assign(state.items[point.word], point.item);
  state.sessionCards = point.session.cardIds;
  state.history = point.session.history;
  state.ignore = point.session.ignore;
}

// An answer's progress record and the session record in one change of the
// store, so they land together or not at all; once stored, the answer can be
// taken back to `point`, with the progress record it replaced.
async function _storeAnswer(state, word, correct, point) {
  const { lvl, next } = recordAnswer(state.items, word, correct);
  _storingAnswer = true;
  try {
    const replaced = await saveAnswerRecords(word, { lvl, next }, state.mode, state.deckId, state.limit, sessionRecord(state));
    state.answers.push({ ...point, progress: replaced.progress });
  } finally {
    _storingAnswer = false;
  }
}

// `chosen` draws that phrase instead of one by the mode's rule (an undone
// answer, or the next flashcard picked while its answer was being stored).
function _renderCard(area, state = trainerState, chosen = null) {
  if (_isWriteMode(state.mode) && typeof renderWritingView === 'function') {
    return renderWritingView(area, chosen);
  }
  return renderTrainerView(area, chosen);
}

// Only while a card of the session is shown (its frame holds the button),
// and not while an answer, a removal or another undo is being stored.
function _canUndo(state = trainerState) {
  if (!state || state.answers.length === 0 || _submitting || _storingAnswer || _undoing) return false;
  if (_flashcard?.state === state && _flashcard.busy) return false;
  return _trainerShown() && Boolean(_trainerArea()?.querySelector('.trainer-header'));
}

// Takes back the session's last answer: the phrase's progress record (absent
// included) and the session record as they were before it, in one write; the
// card comes back face down or empty. The day's streak stays counted.
async function undoAnswer() {
  const state = trainerState;
  if (!_canUndo(state)) return;
  _undoing = true;
  const entry = state.answers.at(-1);
  try {
    await saveAnswerRecords(entry.word, entry.progress, state.mode, state.deckId, state.limit, entry.session);
    state.answers.pop();
    _backTo(state, entry);
    if (trainerState === state) await _renderCard(_trainerArea(), state, entry.word);
  } catch (err) {
    console.error('undoAnswer failed:', err);
  } finally {
    _undoing = false;
  }
}

// The undo button of the session frame, shown once an answer can be taken
// back; a writing card's answer stays on screen, so it appears there at once.
function _undoButtonMarkup() {
  return (
    `<button class="undo-btn" title="${__('page.trainer.undo_hint')}" aria-keyshortcuts="Control+Z" onclick="undoAnswer()">` +
    `<span aria-hidden="true">\u21B6</span> ${__('page.trainer.undo')}</button>`
  );
}

function _showUndoButton(area) {
  const header = area.querySelector('.trainer-header');
  if (!header || header.querySelector('.undo-btn')) return;
  header.querySelector('.abort-btn').insertAdjacentHTML('beforebegin', _undoButtonMarkup());
}

// Ctrl+Z takes back the last answer; a text field that holds typing keeps
// the key for its own undo, while the writing card's field hands it over
// when it is empty or already checked.
function _undoKeyTaken(field) {
  if (!field || !['INPUT', 'TEXTAREA', 'SELECT'].includes(field.tagName)) return false;
  return !(field.id === 'write-input' && (field.value === '' || field.disabled));
}

document.addEventListener('keydown', (event) => {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.shiftKey || event.key.toLowerCase() !== 'z') return;
  if (_undoKeyTaken(document.activeElement) || !_canUndo()) return;
  event.preventDefault();
  undoAnswer();
});

// Cards are answered only while the trainer page is shown: its elements stay
// in the hidden container after the learner leaves through the header, and
// the page shell's keys would otherwise reach them.
function _trainerShown() {
  const page = document.getElementById('page-trainer');
  return Boolean(page) && !page.classList.contains('hidden');
}

// Answers the flashcard on screen. The next card is shown while the answer
// is stored: the store's way to the host and back would otherwise hold every
// card for a frame or more. Its reads go out ahead of the answer's write, so
// they see the list as it was. Should the store fail, the answer is undone
// and its card comes back; the finished screen removes the session record,
// so it waits for the store. Once the records are stored the day counts,
// also when the session was left meanwhile; cards are drawn only into the
// session still running.
async function submitAnswer(correct) {
  const now = performance.now();
  if (_submitting || now - _lastSubmitAt < SUBMIT_GAP_MS) return;
  _submitting = true;
  _lastSubmitAt = now;
  const card = _flashcard;
  try {
    if (!_cardActs(card) || !card.state.isFlipped) return;
    const { state, word } = card;
    card.busy = true;
    const point = _undoPoint(state, word);
    Object.assign(state, afterFlashAnswer(state.history, state.ignore, word, correct));
    playSound(correct ? 'correct' : 'wrong');
    const next = nextFlashcard(remainingCards(state), state.ignore);
    const shown = next === null ? null : _renderCard(_trainerArea(), state, next);
    try {
      await _storeAnswer(state, word, correct, point);
    } catch (err) {
      // Nothing of the answer was stored, so it is undone in the session
      // too: answered again, the phrase starts from its stored level.
      _backTo(state, point);
      await shown?.catch(() => {});
      if (trainerState === state) await _renderCard(_trainerArea(), state, word);
      throw err;
    }
    if (typeof updateStreak === 'function') updateStreak();
    if (shown === null) {
      if (trainerState === state) await _renderCard(_trainerArea(), state, next);
      return;
    }
    await shown;
    // Drawn before this answer could be taken back.
    if (trainerState === state && _flashcard?.state === state && _flashcard.word === next) _showUndoButton(_trainerArea());
  } catch (err) {
    if (card) card.busy = false;
    console.error('submitAnswer failed:', err);
  } finally {
    _submitting = false;
  }
}

// The progress bar, the progress text and the two ways out of the session,
// drawn at the top of every card.
function sessionFrameMarkup(done, total, canUndo = false) {
  const percent = total === 0 ? 0 : (done / total) * 100;
  return (
    `<div class="trainer-header">` +
    `<button class="back-btn" aria-label="${__('common.back')}" onclick="quitSession()">\u2039</button>` +
    (canUndo ? _undoButtonMarkup() : '') +
    `<button class="abort-btn" onclick="quitSession()">${__('page.trainer.abort')}</button>` +
    `</div>` +
    `<div class="progress-bar"><div class="progress-fill" style="width: ${percent}%"></div></div>` +
    `<div class="progress-text">${done} / ${total} ${__('page.trainer.done')}</div>`
  );
}

async function showFinishedScreen(area) {
  const state = trainerState;
  _releaseRecording();
  playSound('finish');
  await clearSession(state.deckId, state.limit, state.mode);
  area.innerHTML =
    `<div class="finished-box">` +
    `<h2>${__('page.trainer.session_finished')}</h2>` +
    `<p class="finished-msg">${__('page.trainer.session_done_msg')}</p>` +
    `<div class="finished-buttons">` +
    `<button class="session-btn secondary" onclick="navigate('')">${__('page.trainer.back_to_overview')}</button>` +
    `<button class="session-btn again-btn">${__('page.trainer.again')}</button>` +
    `</div>` +
    `</div>`;
  area
    .querySelector('.again-btn')
    .addEventListener('click', () => startSession(state.deckId, state.limit, state.mode));
}

// The stored record's removal is started, not awaited: the store runs its
// operations in order, so a session opened right after finds no record.
function quitSession() {
  const state = trainerState;
  if (state) {
    clearSession(state.deckId, state.limit, state.mode).catch((err) => console.error('quitSession failed:', err));
  }
  trainerState = null;
  _releaseRecording();
  navigate('');
}

// ---------------------------------------------------------------------------
// Flashcard view.

// The language of every phrase, so that speech reads it as Portuguese.
const PHRASE_LANG = 'pt-PT';

// Clicks inside these never flip the card.
const FLIP_IGNORE = '.audio-container, .audio-container-back, .play-btn, .verb-highlight, .bookmark-btn';

// The translation in the interface language, else the German one.
function cardFrontText(item, lang) {
  return item?.[lang] || item?.de || '';
}

function cardLabel(lang) {
  const key = 'card.label.' + lang;
  const text = __(key);
  return text && text !== key ? text : lang.toUpperCase();
}

async function _cardBackMarkup(word) {
  if (typeof loadVerbs === 'function' && typeof highlightVerbs === 'function') {
    try {
      await loadVerbs();
      return highlightVerbs(word);
    } catch (err) {
      console.error('verb hints failed:', err);
    }
  }
  return escapeHtml(word);
}

// The My Words button: none while that module is absent; in the My Words
// deck a remove button, elsewhere an add button for a phrase not yet listed.
async function _bookmarkKind(deckId, word) {
  if (typeof addToCustomList !== 'function' || typeof removeFromCustomList !== 'function') return null;
  const listed = (await loadCustomList()).includes(word);
  if (deckId === 'user_custom') return listed ? 'remove' : null;
  return listed ? null : 'add';
}

function _bookmarkMarkup(kind) {
  if (kind === 'remove') {
    const name = __('page.trainer.remove_from_list');
    return `<button class="bookmark-btn remove-btn" title="${name}" aria-label="${name}">\u{1F5D1}</button>`;
  }
  if (kind === 'add') {
    const name = __('page.trainer.save_to_list');
    return `<button class="bookmark-btn" title="${name}" aria-label="${name}">\u2B50</button>`;
  }
  return '';
}

// Face down, the card is a button that turns it, named by what it does and
// then by what it shows (a name holds the visible text, so speech input
// finds it); the My Words button sits beside it in the same corner rather
// than inside it, since a button holds no other control, and comes first,
// as it stands above the card's text.
function flashcardMarkup({ label, front, back, recording, bookmark, progress, canUndo }) {
  const audio = recording ? recordingBlockMarkup(recording, 'audio-container-back', '\u25B6') : '';
  return (
    sessionFrameMarkup(progress.done, progress.total, canUndo) +
    `<div class="card-container">` +
    _bookmarkMarkup(bookmark) +
    `<div id="flashcard" class="flashcard" tabindex="0" ${_FACE_DOWN}>` +
    `<span id="card-turn" hidden>${__('page.trainer.turn_card')}</span>` +
    // The blank keeps label and front two words for tools that read the
    // card's text without its layout.
    `<div id="card-label" class="card-label">${escapeHtml(label)}</div> ` +
    `<div id="card-front" class="card-front">${escapeHtml(front)}</div>` +
    `<div class="card-back hidden" translate="no">` +
    audio +
    `<div class="card-back-text" lang="${PHRASE_LANG}">${back}</div>` +
    `</div>` +
    `</div>` +
    `</div>` +
    `<div id="controls" class="controls hidden">` +
    `<button class="control-btn wrong">${__('page.trainer.wrong_btn')}</button>` +
    `<button class="control-btn right">${__('page.trainer.right_btn')}</button>` +
    `</div>`
  );
}

const _FACE_DOWN = 'role="button" aria-labelledby="card-turn card-label card-front"';

// The flashcard on screen: its session, its phrase and its element, set when
// its markup is placed. Turning, answering and the My Words buttons act on
// this card alone, and not while an answer or a removal is taking it away
// (`busy`); a card still loading is not on screen and takes nothing.
let _flashcard = null;
// Each draw takes a number; only the newest may place its card.
let _flashDraw = 0;

function _cardActs(card) {
  return Boolean(card) && card === _flashcard && !card.busy && trainerState === card.state
    && card.element.isConnected && _trainerShown();
}

// What a flashcard shows that needs no store: its back with the verb hints
// and its recording when there is one.
async function _cardLookups(word) {
  const recording = recordingPath(word);
  const [back, found] = await Promise.all([_cardBackMarkup(word), audioFileExists(recording)]);
  return { back, recording: found ? recording : null };
}

// `chosen` is the phrase to draw instead of one by the rule.
async function renderTrainerView(area, chosen = null) {
  const state = trainerState;
  if (!state) return;
  const draw = ++_flashDraw;
  const remaining = remainingCards(state);
  if (remaining.length === 0) {
    _flashcard = null;
    await showFinishedScreen(area);
    return;
  }
  const word = chosen ?? nextFlashcard(remaining, state.ignore);
  const lang = getLang();
  const [{ back, recording }, bookmark] = await Promise.all([_cardLookups(word), _bookmarkKind(state.deckId, word)]);
  // A newer card, a quit or another session took over while this one loaded.
  if (trainerState !== state || draw !== _flashDraw) return;
  _releaseRecording();
  const hadFocus = area.contains(document.activeElement);
  area.innerHTML = flashcardMarkup({
    label: cardLabel(lang),
    front: cardFrontText(state.items[word], lang),
    back,
    recording,
    bookmark,
    progress: sessionProgress(state),
    canUndo: state.answers.length > 0,
  });
  state.currentWord = word;
  state.isFlipped = false;
  const card = { state, word, element: area.querySelector('#flashcard'), busy: false };
  _flashcard = card;
  _bindFlashcard(area, card);
  // The answer button that held the focus is gone; the next card takes it,
  // so the keyboard goes on from the card rather than the top of the page.
  if (hadFocus) card.element.focus();
}

function _bindFlashcard(area, card) {
  card.element.addEventListener('click', flipCard);
  card.element.addEventListener('keydown', (event) => _turnByKey(event, card));
  area.querySelector('.control-btn.wrong').addEventListener('click', () => submitAnswer(false));
  area.querySelector('.control-btn.right').addEventListener('click', () => submitAnswer(true));
  const bookmark = area.querySelector('.bookmark-btn');
  if (bookmark) {
    const change = bookmark.classList.contains('remove-btn') ? removeFromCustomList : addToCustomList;
    bookmark.addEventListener('click', (event) => change(event, card));
  }
  bindRecordingBlock(area);
}

// Space or Enter on the face-down card reached by keyboard turns it, as on
// any button, and neither then reaches the page's card keys, which would take
// the same Enter as an answer once the card shows its back. A held Enter
// turns nothing, and its repeats on the card it turned answer nothing.
function _turnByKey(event, card) {
  if ((event.key !== ' ' && event.key !== 'Enter') || event.target !== card.element) return;
  const heldEnter = event.key === 'Enter' && event.repeat;
  if (card.state.isFlipped) {
    if (heldEnter && card.turnedByEnter) {
      event.preventDefault();
      event.stopPropagation();
    }
    return;
  }
  if (typeof focusTakesKey === 'function' && !focusTakesKey(event)) return;
  event.preventDefault();
  event.stopPropagation();
  if (heldEnter) return;
  card.turnedByEnter = event.key === 'Enter';
  flipCard({ target: card.element });
}

function flipCard(event) {
  if (event?.target?.closest?.(FLIP_IGNORE)) return;
  // The second click of a double click: the first one either flipped the card
  // already or hit a button that may have vanished since (the add button).
  if (event?.detail > 1) return;
  const card = _flashcard;
  if (!_cardActs(card) || card.state.isFlipped) return;
  // A click or key that came from another element than the card on screen.
  if (event?.target?.closest && event.target.closest('#flashcard') !== card.element) return;
  card.state.isFlipped = true;
  const element = card.element;
  for (const name of ['role', 'aria-labelledby']) element.removeAttribute(name);
  element.querySelector('.card-back')?.classList.remove('hidden');
  document.getElementById('controls')?.classList.remove('hidden');
  const player = document.getElementById('tts-player');
  // The learner may have switched the recording on turning off; the play
  // buttons still play it.
  if (player && (typeof playsOnTurn !== 'function' || playsOnTurn())) startRecording(player, 1);
}

// ---------------------------------------------------------------------------
// Pronunciation recordings and effect sounds.

const AUDIO_DIR = 'data/audio/';
const SOUNDS_DIR = 'sounds/';
const SLOW_RATE = 0.75;
const EFFECT_VOLUME = 0.5;
const EFFECT_SOUNDS = ['correct', 'wrong', 'finish'];
// Longer than a learner takes over a card, short beside a pause.
const EFFECT_REST_MS = 30000;
// The content servers name the asset they really served in this header; the
// start document stands in for every unknown path.
const ASSET_HEADER = 'X-Vocanta-Asset';
const FILE_NAME_UNITS = 30;
const FILE_NAME_DIGEST_DIGITS = 10;
const _FILE_NAME_LETTERS = new Set('abcdefghijklmnopqrstuvwxyz0123456789àáâãçéêíóôõú');

// Media elements cannot load the program's own scheme, so the recording
// player gets a Blob URL of the fetched file. One player serves the recording
// of every card, given each card's file on its first play and emptied when
// the card goes: a media element left to the collector keeps its pipeline and
// the fetched bytes alive in the web process long after its card is gone.
// The effect sounds are decoded once per page and played through Web Audio:
// starting a media element costs the page's main thread a look-up on the
// session bus, which without a bus is a failed start of one (~25 ms a sound).
let _recordingPlayer = null;
let _recordingUrl = null;
// The file being given to the player: { path, done }, until the card goes.
let _recordingLoad = null;
// Ends the listeners that the card on screen put on the player.
let _recordingCard = null;
const _effectSounds = new Map();
let _effectContext = null;
let _effectOutput = null;
let _effectsPlaying = 0;
let _effectRest = null;

// The recording's file name without ".mp3": the lower-cased phrase with every
// other UTF-16 code unit as "_", trimmed of "_" and cut to 30 units, then
// "_" and the first 10 hex digits of the MD5 of the phrase as written.
function generateCleanFileName(phrase) {
  let stem = '';
  for (const unit of phrase.toLowerCase().split('')) stem += _FILE_NAME_LETTERS.has(unit) ? unit : '_';
  stem = stem.replace(/^_+|_+$/g, '').slice(0, FILE_NAME_UNITS);
  const digest = md5(new TextEncoder().encode(phrase)).slice(0, FILE_NAME_DIGEST_DIGITS);
  return `${stem}_${digest}`;
}

function recordingPath(phrase) {
  return AUDIO_DIR + generateCleanFileName(phrase) + '.mp3';
}

async function audioFileExists(path) {
  try {
    const response = await fetch(encodeURI(path), { method: 'HEAD', cache: 'no-store' });
    const served = response.headers.get(ASSET_HEADER);
    return response.ok && served !== null && decodeURIComponent(served) === '/' + path;
  } catch {
    return false;
  }
}

async function _blobUrl(path) {
  const response = await fetch(encodeURI(path));
  if (!response.ok) throw new Error(`${path}: status ${response.status}`);
  return URL.createObjectURL(await response.blob());
}

// The block holds the recording's path in data-src until the first play;
// binding the block puts the page's one player in the place of its element.
function recordingBlockMarkup(path, containerClass, playLabel) {
  return (
    `<div class="${containerClass}">` +
    `<audio id="tts-player" preload="none" data-src="${escapeHtml(path).replace(/"/g, '&quot;')}"></audio>` +
    `<div class="audio-buttons">` +
    `<button class="play-btn" id="play-btn" aria-label="${__('page.trainer.play')}">${playLabel}</button>` +
    `<button class="play-btn slow-btn" id="slow-btn" aria-label="${__('page.trainer.play_slow')}">\u{1F422}</button>` +
    `</div>` +
    `</div>`
  );
}

function _keptRecordingPlayer() {
  if (!_recordingPlayer) {
    _recordingPlayer = document.createElement('audio');
    _recordingPlayer.id = 'tts-player';
    _recordingPlayer.preload = 'none';
  }
  return _recordingPlayer;
}

// Listens on the recording player for as long as the card on screen lasts.
function onRecordingPlayer(type, listener, options = {}) {
  if (!_recordingCard) _recordingCard = new AbortController();
  _keptRecordingPlayer().addEventListener(type, listener, { ...options, signal: _recordingCard.signal });
}

// Buttons of a recording block, and the play button's label once playback
// has run to its end.
function bindRecordingBlock(area) {
  const slot = area.querySelector('#tts-player');
  if (!slot) return;
  const player = _keptRecordingPlayer();
  if (slot !== player) {
    player.dataset.src = slot.dataset.src;
    slot.replaceWith(player);
  }
  area.querySelector('#play-btn')?.addEventListener('click', toggleAudio);
  area.querySelector('#slow-btn')?.addEventListener('click', toggleAudioSlow);
  onRecordingPlayer('ended', () => {
    const button = document.getElementById('play-btn');
    if (button) button.textContent = '\u25B6';
  });
}

// A player's pipeline from the moment a file is given to it until its first
// data is decoded or it fails, as the promise of that moment. A pipeline torn
// down in between (its source emptied or replaced) can deadlock the web
// process's main thread with the pipeline's own threads, and the page then
// freezes for good. The element's own ready state cannot tell: it still shows
// the previous file's for a moment after a new one is given. The map holds
// each player until it has started, as collecting it would tear it down too.
const _recordingStarts = new Map();

function _giveRecording(player, url) {
  const started = new Promise((resolve) => {
    const settle = () => {
      player.removeEventListener('loadeddata', settle);
      player.removeEventListener('error', settle);
      if (_recordingStarts.get(player) === started) _recordingStarts.delete(player);
      resolve();
    };
    player.addEventListener('loadeddata', settle);
    player.addEventListener('error', settle);
  });
  _recordingStarts.set(player, started);
  player.src = url;
}

// The card goes: its listeners end, the player stops and leaves the page.
// Letting go of its source (and with it the media pipeline and the fetched
// bytes) waits until the next card has been painted, as tearing a pipeline
// down holds the main thread, and until the pipeline has finished starting.
// A player still starting is not given to the next card: that card gets a
// player of its own.
function _releaseRecording() {
  _recordingCard?.abort();
  _recordingCard = null;
  _recordingLoad = null;
  const player = _recordingPlayer;
  const url = _recordingUrl;
  _recordingUrl = null;
  if (player) {
    player.pause();
    delete player.dataset.src;
    player.remove();
    if (_recordingStarts.has(player)) _recordingPlayer = null;
  }
  if (!url) return;
  const started = _recordingStarts.get(player);
  requestAnimationFrame(() =>
    setTimeout(async () => {
      await started;
      // The next card's file may have been given to the player meanwhile.
      if (player.getAttribute('src') === url) {
        player.removeAttribute('src');
        player.load();
      }
      URL.revokeObjectURL(url);
    }),
  );
}

async function _loadRecording(player) {
  const path = player.dataset.src;
  if (!path) throw new Error('no recording on this card');
  if (_recordingLoad?.path !== path) {
    const load = { path, done: null };
    load.done = _blobUrl(path).then((url) => {
      // The card went while the file was fetched.
      if (_recordingLoad !== load) {
        URL.revokeObjectURL(url);
        throw new Error('the card is gone');
      }
      _recordingUrl = url;
      _giveRecording(player, url);
    });
    _recordingLoad = load;
  }
  await _recordingLoad.done;
}

// Starts the player at `rate`; a recording that cannot be fetched or played
// stays silent. True once playback has started.
async function startRecording(player, rate) {
  try {
    await _loadRecording(player);
    // Loading a source resets the rate, so it is set afterwards.
    player.playbackRate = rate;
    await player.play();
    return true;
  } catch (err) {
    console.log('recording not played:', err?.message ?? err);
    return false;
  }
}

function toggleAudio(event) {
  event?.stopPropagation();
  const player = document.getElementById('tts-player');
  if (!player) return;
  const button = document.getElementById('play-btn');
  if (player.paused) {
    startRecording(player, 1);
    if (button) button.textContent = '\u23F8';
  } else {
    player.pause();
    if (button) button.textContent = '\u25B6';
  }
}

function toggleAudioSlow(event) {
  event?.stopPropagation();
  const player = document.getElementById('tts-player');
  if (!player) return;
  if (player.paused || player.ended) startRecording(player, SLOW_RATE);
  else player.pause();
}

// One audio context for the sounds. Resuming it starts the audio output,
// which holds the page's main thread for milliseconds just when an answer is
// being stored; so it keeps running while sounds keep coming and is
// suspended once none has played for a while, so that its output does not
// run while the page rests.
function _effectAudio() {
  if (!_effectContext) {
    _effectContext = new AudioContext();
    _effectContext.suspend();
    _effectOutput = _effectContext.createGain();
    _effectOutput.gain.value = EFFECT_VOLUME;
    _effectOutput.connect(_effectContext.destination);
  }
  return _effectContext;
}

function _effectSound(name) {
  if (!_effectSounds.has(name)) {
    const ready = fetch(encodeURI(SOUNDS_DIR + name + '.wav'))
      .then((response) => {
        if (!response.ok) throw new Error(`${name}: status ${response.status}`);
        return response.arrayBuffer();
      })
      .then((bytes) => _effectAudio().decodeAudioData(bytes));
    _effectSounds.set(name, ready);
    // A failed fetch or decoding is tried again on the next sound.
    ready.catch(() => _effectSounds.delete(name));
  }
  return _effectSounds.get(name);
}

// Decoded when a session starts, so the first answer's sound is not held up.
function _warmEffectSounds() {
  for (const name of EFFECT_SOUNDS) _effectSound(name).catch(() => {});
}

// Each play is a source of its own, so sounds overlap one another and a
// recording. Never fails and never waits.
function playSound(name) {
  if (typeof isMuted === 'function' && isMuted()) return;
  _effectSound(name)
    .then((buffer) => {
      const context = _effectAudio();
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(_effectOutput);
      _effectsPlaying += 1;
      clearTimeout(_effectRest);
      source.addEventListener('ended', () => {
        _effectsPlaying -= 1;
        if (_effectsPlaying === 0) _effectRest = setTimeout(() => context.suspend(), EFFECT_REST_MS);
      });
      source.start();
      return context.state === 'running' ? undefined : context.resume();
    })
    .catch((err) => console.log(`sound ${name} not played:`, err?.message ?? err));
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

function _withoutMarks(text) {
  return text.normalize('NFD').replace(/\p{M}/gu, '').normalize('NFC');
}

// A wrong answer that the answer rule would take but for its accents,
// cedillas or tildes.
function onlyAccentsDiffer(typed, phrase) {
  const answer = normalizeAnswer(typed);
  const expected = normalizeAnswer(phrase);
  return answer !== '' && answer !== expected && _withoutMarks(answer) === _withoutMarks(expected);
}

const _IGNORED_CHAR = new RegExp(WRITING_IGNORED.source);

function _isIgnoredChar(ch) {
  return _IGNORED_CHAR.test(ch);
}

// The typed answer against the phrase, character by character (code points,
// composed), as runs of { kind, text }: 'same' (shown as the phrase has it),
// 'del' (typed, to remove) and 'ins' (the phrase's, to add); in a run of
// changes the removals come first. Only what the answer rule weighs is
// marked: letters differing in case count as the same, punctuation the rule
// drops is no fault (the phrase's stays as plain text, the answer's is left
// out), and blanks around the answer are not part of it.
function answerDifference(typed, phrase) {
  const a = [...String(typed).normalize('NFC').trim()];
  const b = [...String(phrase).normalize('NFC')];
  const same = (x, y) => x === y || x.toLowerCase() === y.toLowerCase();
  // Longest common subsequence, filled from the ends so the walk runs forwards.
  const lengths = Array.from({ length: a.length + 1 }, () => new Array(b.length + 1).fill(0));
  for (let i = a.length - 1; i >= 0; i -= 1) {
    for (let j = b.length - 1; j >= 0; j -= 1) {
      lengths[i][j] = same(a[i], b[j]) ? lengths[i + 1][j + 1] + 1 : Math.max(lengths[i + 1][j], lengths[i][j + 1]);
    }
  }
  const steps = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (i < a.length && j < b.length && same(a[i], b[j])) {
      steps.push({ kind: 'same', text: b[j] });
      i += 1;
      j += 1;
    } else if (j < b.length && (i === a.length || lengths[i][j + 1] >= lengths[i + 1][j])) {
      steps.push({ kind: _isIgnoredChar(b[j]) ? 'same' : 'ins', text: b[j] });
      j += 1;
    } else {
      if (!_isIgnoredChar(a[i])) steps.push({ kind: 'del', text: a[i] });
      i += 1;
    }
  }
  return _differenceRuns(steps);
}

function _differenceRuns(steps) {
  const runs = [];
  let changes = { del: '', ins: '' };
  const flush = () => {
    for (const kind of ['del', 'ins']) if (changes[kind]) runs.push({ kind, text: changes[kind] });
    changes = { del: '', ins: '' };
  };
  for (const { kind, text } of steps) {
    if (kind !== 'same') {
      changes[kind] += text;
      continue;
    }
    flush();
    if (runs.at(-1)?.kind === 'same') runs.at(-1).text += text;
    else runs.push({ kind, text });
  }
  flush();
  return runs;
}

// Below a wrong answer: the corrections as removals and additions, and a
// note when only accents were missing.
function answerDifferenceMarkup(typed, phrase) {
  const runs = answerDifference(typed, phrase)
    .map(({ kind, text }) => (kind === 'same' ? escapeHtml(text) : `<${kind}>${escapeHtml(text)}</${kind}>`))
    .join('');
  const note = onlyAccentsDiffer(typed, phrase) ? `<p class="write-almost">${__('page.trainer.write_almost')}</p>` : '';
  return (
    `<div class="write-diff">` +
    `<p class="write-diff-caption">${__('page.trainer.write_diff')}</p>` +
    `<p class="write-diff-text" lang="${PHRASE_LANG}">${runs}</p>` +
    note +
    `</div>`
  );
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
        : `<button type="button" class="verb-highlight" data-verb-idx="${verb}" onclick="showVerbPopup(${verb}, event)">${escapeHtml(text)}</button>`,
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
  return `<table class="vp-table" lang="${PHRASE_LANG}"><caption>${caption}</caption>${rows}</table>`;
}

function verbPopupMarkup(verb, lang) {
  return (
    `<div class="verb-popup" role="dialog" aria-modal="true" aria-label="${escapeHtml(verb.infinitiv).replace(/"/g, '&quot;')}">` +
    `<div class="vp-header"><span class="vp-infin" lang="${PHRASE_LANG}">${escapeHtml(verb.infinitiv)}</span> ` +
    `<span class="vp-trans">${escapeHtml(_verbTranslation(verb, lang))}</span></div>` +
    VERB_TENSES.map((tense) => _verbTableMarkup(verb, tense)).join('') +
    `<button class="vp-close" aria-label="${__('common.close')}">\u00D7</button>` +
    `</div>`
  );
}

// Ends the open popup's hold on the focus and its Escape binding.
let _releaseVerbPopup = null;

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
  const onKey = (key) => {
    if (key.key === 'Escape') closeVerbPopup();
  };
  document.addEventListener('keydown', onKey);
  const release = typeof holdFocus === 'function' ? holdFocus(overlay, overlay.querySelector('.vp-close')) : null;
  _releaseVerbPopup = () => {
    document.removeEventListener('keydown', onKey);
    release?.();
  };
}

function closeVerbPopup() {
  document.querySelector('.verb-popup-overlay')?.remove();
  const release = _releaseVerbPopup;
  _releaseVerbPopup = null;
  release?.();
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

// The card a My Words button belongs to: the flashcard on screen when the
// click came without one. None when that card cannot act (gone, or being
// answered or removed).
function _bookmarkCard(card) {
  const target = card ?? _flashcard;
  return _cardActs(target) ? target : null;
}

function addToCustomList(event, card) {
  event?.stopPropagation();
  const button = event?.currentTarget ?? null;
  const word = _bookmarkCard(card)?.word;
  if (!word) return Promise.resolve();
  return _queueCustomListChange(async () => {
    const list = await loadCustomList();
    if (list.includes(word)) return;
    await saveCustomList([...list, word]);
    button?.remove();
  }).catch((err) => console.error('addToCustomList failed:', err));
}

// Removing takes the phrase out of the running session as answered, so it
// counts neither in done nor in total; its progress records stay. The card
// takes nothing more from the first click on: a second one would otherwise
// land on it while the next card loads. A removal is no answer, and the
// answers before it cannot be taken back across it.
function removeFromCustomList(event, card) {
  event?.stopPropagation();
  const shown = _bookmarkCard(card);
  if (!shown) return Promise.resolve();
  const { state, word } = shown;
  shown.busy = true;
  return _queueCustomListChange(async () => {
    const list = await loadCustomList();
    if (!list.includes(word)) {
      shown.busy = false;
      return;
    }
    await saveCustomList(list.filter((listed) => listed !== word));
    if (trainerState !== state) return;
    if (!state.history.includes(word)) state.history.push(word);
    state.sessionCards = state.sessionCards.filter((listed) => listed !== word);
    state.answers = [];
    await saveSessionState(state);
    await _renderCard(_trainerArea(), state);
  }).catch((err) => {
    shown.busy = false;
    console.error('removeFromCustomList failed:', err);
  });
}

// ---- Writing view ----

const WRITE_FOCUS_DELAY_MS = 50;
// Without a recording a right answer shows a short countdown before the next
// card; the steps subtract in binary floating point, so 0.0 is shown once.
const WRITE_COUNTDOWN_S = 0.5;
const WRITE_COUNTDOWN_STEP_S = 0.1;
const WRITE_COUNTDOWN_STEP_MS = 100;
// The next card after a recording that cannot be played.
const WRITE_UNPLAYABLE_NEXT_MS = 500;

// The writing card on screen: its session and whether it has been checked.
// Timers and key bindings of a card act only while it is still the card shown.
let _writingCard = null;
// Ends the Enter binding of the next-word button, while there is one.
let _endWritingEnter = null;

// Writing draw: any remaining phrase, each with the same chance; nothing is
// held back.
function nextWritingCard(remaining, random = Math.random) {
  if (remaining.length === 0) return null;
  return remaining[Math.min(Math.floor(random() * remaining.length), remaining.length - 1)];
}

function _countdownText(seconds) {
  return `\u23F3 ${seconds.toFixed(1)}s`;
}

function writingCardMarkup({ label, front, progress, canUndo }) {
  return (
    sessionFrameMarkup(progress.done, progress.total, canUndo) +
    `<div class="card-container">` +
    `<div class="flashcard writing-card">` +
    `<div class="card-label">${escapeHtml(label)} \u2192 PT</div>` +
    `<div class="card-front">${escapeHtml(front)}</div>` +
    `<div class="write-area">` +
    `<input id="write-input" class="write-input" type="text" lang="${PHRASE_LANG}" autocomplete="off" autocorrect="off"` +
    ` autocapitalize="off" spellcheck="false" placeholder="${__('page.trainer.write_placeholder')}">` +
    `<button class="session-btn write-submit">${__('page.trainer.check_btn')}</button>` +
    `</div>` +
    `<div id="write-result" class="write-result"></div>` +
    `</div>` +
    `</div>`
  );
}

function _writingCardShown(card) {
  return _writingCard === card && trainerState === card.state && _trainerShown();
}

function _endWritingEnterBinding() {
  if (_endWritingEnter) _endWritingEnter();
}

// `again` is the phrase of an undone answer, drawn instead of one at random.
async function renderWritingView(area, again = null) {
  const state = trainerState;
  if (!state) return;
  _endWritingEnterBinding();
  const remaining = remainingCards(state);
  if (remaining.length === 0) {
    _writingCard = null;
    await showFinishedScreen(area);
    return;
  }
  const word = again ?? nextWritingCard(remaining);
  state.currentWord = word;
  state.isFlipped = false;
  _writingCard = { state, word, checked: false };
  _releaseRecording();
  const lang = getLang();
  area.innerHTML = writingCardMarkup({
    label: cardLabel(lang),
    front: cardFrontText(state.items[word], lang),
    progress: sessionProgress(state),
    canUndo: state.answers.length > 0,
  });
  const input = area.querySelector('#write-input');
  area.querySelector('.writing-card').addEventListener('click', () => input.focus());
  area.querySelector('.write-submit').addEventListener('click', checkWritingAnswer);
  input.addEventListener('keydown', (event) => {
    // A held Enter or one that ends an input-method composition is no answer.
    // WebKit keeps sending keys to the field after it was disabled; those
    // belong to the page (the next-word button's Enter).
    if (event.key !== 'Enter' || event.repeat || event.isComposing || input.disabled) return;
    checkWritingAnswer(event);
  });
  setTimeout(() => {
    if (input.isConnected && _trainerShown()) input.focus();
  }, WRITE_FOCUS_DELAY_MS);
}

async function checkWritingAnswer(event) {
  event?.stopPropagation();
  const state = trainerState;
  const card = _writingCard;
  const input = document.getElementById('write-input');
  const result = document.getElementById('write-result');
  if (!state || !state.currentWord || !input || !result || !card || card.state !== state) return;
  if (card.checked || _undoing) return;
  card.checked = true;
  const word = state.currentWord;
  const point = _undoPoint(state, word);
  if (isAnswerRight(input.value, word)) await _writingRight(card, word, input, result, point);
  else await _writingWrong(card, word, input, result, point);
}

// Stores the answer with the session, then counts the day, also when the
// session was left meanwhile: the answer is stored. False when the write
// failed or the session was left, which leaves the outcome on screen without
// its next step.
async function _storeWritingAnswer(state, word, correct, point) {
  try {
    await _storeAnswer(state, word, correct, point);
  } catch (err) {
    console.error('checkWritingAnswer failed:', err);
    return false;
  }
  if (typeof updateStreak === 'function') updateStreak();
  if (trainerState !== state) return false;
  _showUndoButton(_trainerArea());
  return true;
}

async function _writingRight(card, word, input, result, point) {
  const state = card.state;
  result.innerHTML = `<span class="write-correct">${__('page.trainer.write_correct')}</span>`;
  playSound('correct');
  input.disabled = true;
  input.classList.add('write-input-disabled', 'write-input-correct');
  Object.assign(state, afterFlashAnswer(state.history, state.ignore, word, true));
  const path = recordingPath(word);
  // Looked up while the answer is stored.
  const found = audioFileExists(path);
  if (!(await _storeWritingAnswer(state, word, true, point))) return;
  const line = document.createElement('div');
  line.className = 'write-countdown';
  result.after(line);
  const hasRecording = await found;
  if (!_writingCardShown(card)) return;
  if (hasRecording) await _playThenNext(card, path, result, line);
  else _countdownThenNext(card, line);
}

function _nextWritingCard(card) {
  if (_writingCardShown(card)) renderWritingView(_trainerArea());
}

function _countdownThenNext(card, line) {
  let left = WRITE_COUNTDOWN_S;
  const timer = setInterval(() => {
    if (!_writingCardShown(card)) {
      clearInterval(timer);
      return;
    }
    left -= WRITE_COUNTDOWN_STEP_S;
    if (left > 0) {
      line.textContent = _countdownText(left);
      return;
    }
    clearInterval(timer);
    line.textContent = '';
    _nextWritingCard(card);
  }, WRITE_COUNTDOWN_STEP_MS);
}

function _insertWritingRecording(path, result) {
  result.insertAdjacentHTML('beforebegin', recordingBlockMarkup(path, 'audio-container-write', '\u23F8'));
  bindRecordingBlock(_trainerArea());
  return document.getElementById('tts-player');
}

// The line shows the time left of the recording while it plays, looked at
// every 100 ms, as often as its tenths change; pausing holds the card, and the
// card moves on when playback ends. Not once per display frame: a frame loop
// running through every recording grew the web process by about 0.35 MB an
// answer (garbage only a full collection took back); a 100 ms timer adds no
// more than answers without a recording do.
async function _playThenNext(card, path, result, line) {
  const player = _insertWritingRecording(path, result);
  onRecordingPlayer(
    'ended',
    () => {
      line.textContent = '';
      _nextWritingCard(card);
    },
    { once: true },
  );
  let ticking = false;
  const tick = () => {
    const left = Math.max(0, player.duration - player.currentTime);
    if (!player.isConnected || player.paused || player.ended || !Number.isFinite(left)) {
      ticking = false;
      return;
    }
    const text = _countdownText(left);
    if (line.textContent !== text) line.textContent = text;
    if (left > 0) setTimeout(tick, WRITE_COUNTDOWN_STEP_MS);
    else ticking = false;
  };
  const startTicking = () => {
    if (ticking) return;
    ticking = true;
    setTimeout(tick, WRITE_COUNTDOWN_STEP_MS);
  };
  if (!(await startRecording(player, 1))) {
    setTimeout(() => _nextWritingCard(card), WRITE_UNPLAYABLE_NEXT_MS);
    return;
  }
  if (Number.isFinite(player.duration)) line.textContent = _countdownText(player.duration);
  startTicking();
  onRecordingPlayer('playing', startTicking);
}

async function _playWrongRecording(card, word, result) {
  const path = recordingPath(word);
  if (!(await audioFileExists(path)) || !_writingCardShown(card)) return;
  startRecording(_insertWritingRecording(path, result), 1);
}

async function _writingWrong(card, word, input, result, point) {
  const state = card.state;
  result.innerHTML =
    `<span class="write-wrong">${__('page.trainer.write_wrong')} <b lang="${PHRASE_LANG}">${escapeHtml(word)}</b></span>`;
  result.insertAdjacentHTML('afterend', answerDifferenceMarkup(input.value, word));
  const difference = result.nextElementSibling;
  playSound('wrong');
  _playWrongRecording(card, word, result);
  input.disabled = true;
  input.classList.add('write-input-disabled');
  result.parentElement.querySelector('.write-submit')?.remove();
  state.sessionCards = [...state.sessionCards.filter((listed) => listed !== word), word];
  if (!(await _storeWritingAnswer(state, word, false, point))) return;
  if (!_writingCardShown(card)) return;
  const next = document.createElement('button');
  next.className = 'session-btn write-next';
  next.innerHTML = __('page.trainer.write_next');
  difference.after(next);
  _bindNextWord(card, next);
}

// Until the next card is drawn, Enter anywhere presses the next-word button.
// A binding whose card is gone (quit, another view, another session) ends at
// the next key without acting.
function _bindNextWord(card, button) {
  const press = (event) => {
    event?.stopPropagation();
    _endWritingEnterBinding();
    _nextWritingCard(card);
  };
  const onKey = (event) => {
    if (event.key !== 'Enter' || event.repeat) return;
    if (typeof focusTakesKey === 'function' && focusTakesKey(event)) return;
    if (!button.isConnected || !_writingCardShown(card)) {
      _endWritingEnterBinding();
      return;
    }
    event.preventDefault();
    press(event);
  };
  _endWritingEnterBinding();
  document.addEventListener('keydown', onKey);
  _endWritingEnter = () => {
    document.removeEventListener('keydown', onKey);
    _endWritingEnter = null;
  };
  button.addEventListener('click', press);
}
