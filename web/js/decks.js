function escapeHtml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/\u00A0/g, '&nbsp;');
}

const DECKS_DIR = 'data/flashcards/';
const DECK_CATALOG = DECKS_DIR + 'index.json';
const RING_CIRCUMFERENCE = 2 * Math.PI * 15.5;

// A new build of the list supersedes every earlier one still running.
let _deckListBuild = 0;
let _closeDeckInfo = null;

function deckIdFromFile(file) {
  return file.endsWith('.json') ? file.slice(0, -'.json'.length) : file;
}

function deckFilePath(deckId) {
  return DECKS_DIR + deckId + '.json';
}

// `_metadata` describes the deck and is never a phrase, also in a bare item map.
function readDeckFile(json) {
  let items = json.items;
  if (items === undefined) {
    items = { ...json };
    delete items._metadata;
  }
  return { items, metadata: json._metadata ?? null };
}

function deckTitle(metadata, deckId, lang) {
  const titles = metadata?.titles || {};
  return titles[lang] || titles.de || deckId;
}

function _deckInfo(metadata, lang) {
  const info = metadata?.info;
  if (typeof info === 'string') return info;
  if (info && typeof info === 'object') return info[lang] || '';
  return '';
}

function _deckSort(metadata) {
  const sort = metadata?.sort;
  return typeof sort === 'number' ? sort : 999;
}

// Level 5 and above counts as learned.
const LEARNED_LEVEL = 5;

// The one reading of a stored level, for the rings here and the bars of the
// statistics: numeric text counts as its number, a part level as the whole
// level below it, and anything below 1 or not a number as new, so every
// phrase falls into exactly one step from 0 to 5.
function levelBucket(level) {
  const number = Number(level || 0);
  return number >= 1 ? Math.min(Math.floor(number), LEARNED_LEVEL) : 0;
}

function _deckPercent(words, items, progress) {
  if (words.length === 0) return 0;
  const mastered = words.filter((word) => {
    const level = Object.hasOwn(progress, word) ? progress[word].lvl : items[word]?.lvl;
    return levelBucket(level) === LEARNED_LEVEL;
  }).length;
  // Multiplying first keeps exact halves exact (29 of 200 is 14.5, not 14.4999…).
  return Math.round((mastered * 100) / words.length);
}

function _ringDashArray(pct) {
  return `${((pct / 100) * RING_CIRCUMFERENCE).toFixed(1)} ${RING_CIRCUMFERENCE.toFixed(1)}`;
}

// With a stored order, stored places and `sort` values share one scale, so a
// deck the order does not know yet lands among the others by its `sort`.
function _orderDeckSummaries(summaries, order, pinCustom) {
  const hasOrder = Object.keys(order).length > 0;
  const key = (summary) =>
    hasOrder && Object.hasOwn(order, summary.deckId) ? order[summary.deckId] : summary.sort;
  const pinned = (summary) => hasOrder && pinCustom && summary.deckId === 'user_custom';
  return [...summaries].sort(
    (a, b) => pinned(b) - pinned(a) || key(a) - key(b) || a._index - b._index,
  );
}

function _parseDeckListing(html) {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return [...doc.querySelectorAll('a[href]')]
    .map((link) => link.getAttribute('href'))
    .filter((href) => href.endsWith('.json') && !href.includes('index.json'))
    .map((href) => href.replace('./', '').replace('.json', ''));
}

async function fetchDeckFile(deckId) {
  const response = await fetch(deckFilePath(deckId));
  if (!response.ok) throw new Error(`deck ${deckId}: status ${response.status}`);
  return readDeckFile(await response.json());
}

async function _deckSummary(deckId, fallbackTitle, context, file) {
  const { lang, progress, customList, catalogMode } = context;
  try {
    const { items, metadata } = await file;
    const isCustom = catalogMode && deckId === 'user_custom';
    const words = isCustom ? customList : Object.keys(items);
    return {
      deckId,
      title: deckTitle(metadata, deckId, lang),
      sort: _deckSort(metadata),
      pct: _deckPercent(words, items, progress),
      isCustom,
      info: catalogMode ? _deckInfo(metadata, lang) : '',
    };
  } catch {
    return { deckId, title: fallbackTitle || deckId, sort: 999, pct: 0, isCustom: false, info: '' };
  }
}

function _deckList() {
  return document.getElementById('deck-list');
}

function _showDeckStatus(list, key) {
  list.innerHTML = `<div class="no-decks">${__(key)}</div>`;
}

function showDecks() {
  showPage('page-decks');
  document.getElementById('decks-title').innerHTML = __('page.decks.title');
  loadDeckList();
}

async function loadDeckList() {
  const build = ++_deckListBuild;
  let response;
  try {
    response = await fetch(DECK_CATALOG);
  } catch {
    response = null;
  }
  try {
    if (response?.ok) await renderDecksFromIndex(build, response);
    else await renderDecksFromGlob(build);
  } catch (err) {
    console.error('loadDeckList failed:', err);
  }
}

// The deck files go out together with the store's reads, not after them:
// neither waits for the other, and the start has one round trip less.
async function _buildSummaries(entries, catalogMode) {
  const files = entries.map(({ deckId }) => fetchDeckFile(deckId));
  // a file that fails is settled here; its summary falls back below
  for (const file of files) file.catch(() => {});
  const { progress, order, customList } = await loadDeckListData({ withList: catalogMode });
  const context = { lang: getLang(), progress, customList, catalogMode };
  const summaries = await Promise.all(
    entries.map(({ deckId, title }, i) => _deckSummary(deckId, title, context, files[i])),
  );
  summaries.forEach((summary, index) => {
    summary._index = index;
  });
  return _orderDeckSummaries(summaries, order, catalogMode);
}

function _showDeckCards(list, summaries) {
  list.innerHTML = '';
  for (const s of summaries) appendDeckCard(list, s.deckId, s.title, s.pct, s.isCustom, s.info);
  updateArrowStates();
}

// `response` is the catalog's when the caller has already fetched it.
async function renderDecksFromIndex(build = ++_deckListBuild, response = null) {
  response ??= await fetch(DECK_CATALOG);
  if (!response.ok) throw new Error(`catalog: status ${response.status}`);
  const catalog = await response.json();
  const list = _deckList();
  if (build !== _deckListBuild) return;
  list.innerHTML = '';
  if (!Array.isArray(catalog?.decks)) return;
  const entries = catalog.decks.map((entry) => ({
    deckId: deckIdFromFile(entry.file),
    title: entry.title,
  }));
  const summaries = await _buildSummaries(entries, true);
  if (build !== _deckListBuild) return;
  _showDeckCards(list, summaries);
}

async function renderDecksFromGlob(build = ++_deckListBuild) {
  const list = _deckList();
  if (build !== _deckListBuild) return;
  _showDeckStatus(list, 'page.decks.loading');
  try {
    const response = await fetch(DECKS_DIR);
    if (!response.ok) throw new Error(`listing: status ${response.status}`);
    const deckIds = _parseDeckListing(await response.text());
    if (build !== _deckListBuild) return;
    if (deckIds.length === 0) {
      _showDeckStatus(list, 'page.decks.empty');
      return;
    }
    list.innerHTML = '';
    const entries = deckIds.map((deckId) => ({ deckId, title: '' }));
    const summaries = await _buildSummaries(entries, false);
    if (build !== _deckListBuild) return;
    _showDeckCards(list, summaries);
  } catch (err) {
    if (build !== _deckListBuild) return;
    _showDeckStatus(list, 'page.decks.empty_hint');
    console.error('renderDecksFromGlob failed:', err);
  }
}

// A per-deck button's accessible name: its action and the deck's title, so a
// screen reader tells the seven "Statistics" buttons apart. Ready for an
// attribute value.
function deckButtonName(actionKey, title) {
  const name = __('page.decks.for_deck').replace(/\{action\}|\{title\}/g, (slot) =>
    slot === '{action}' ? __(actionKey) : title,
  );
  return escapeHtml(name).replace(/"/g, '&quot;');
}

function _deckCardMarkup(deckId, title, pct, isCustom, info) {
  const id = escapeHtml(deckId);
  const arrows = isCustom
    ? ''
    : `<div class="deck-sort-btns">` +
      `<button class="sort-btn sort-up" title="Nach oben" aria-label="${deckButtonName('page.decks.move_up', title)}" data-deck="${id}">\u25B2</button>` +
      `<button class="sort-btn sort-down" title="Nach unten" aria-label="${deckButtonName('page.decks.move_down', title)}" data-deck="${id}">\u25BC</button>` +
      `</div>`;
  const infoButton = info.trim()
    ? `<button class="icon-btn info-btn" title="${__('page.decks.info_btn')}" aria-label="${deckButtonName('page.decks.info_btn', title)}" data-deck="${id}">\u2139\uFE0F</button>`
    : '';
  return (
    `<div class="deck-card${isCustom ? ' deck-card-custom' : ''}" data-deck-id="${id}">` +
    `<div class="deck-card-inner">` +
    arrows +
    `<div class="deck-progress">` +
    `<svg viewBox="0 0 36 36" width="36" height="36">` +
    `<circle class="progress-bg" cx="18" cy="18" r="15.5" fill="none" stroke-width="3"></circle>` +
    `<circle class="progress-fg" cx="18" cy="18" r="15.5" fill="none" stroke-width="3"` +
    ` stroke-dasharray="${_ringDashArray(pct)}" stroke-linecap="round" transform="rotate(-90 18 18)"></circle>` +
    `</svg>` +
    `<span class="progress-label">${pct}%</span>` +
    `</div>` +
    `<button class="deck-title" data-deck="${id}">${escapeHtml(title)}</button>` +
    infoButton +
    `<button class="icon-btn stats-btn" title="${__('page.decks.stats_btn')}" aria-label="${deckButtonName('page.decks.stats_btn', title)}" data-deck="${id}">\u{1F4CA}</button>` +
    `</div>` +
    `</div>`
  );
}

function _onDeckClick(element, action) {
  element?.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
}

function appendDeckCard(container, deckId, title, pct, isCustom, info) {
  container.insertAdjacentHTML('beforeend', _deckCardMarkup(deckId, title, pct, isCustom, info));
  const card = container.lastElementChild;
  const move = (direction) =>
    moveDeck(deckId, direction).catch((err) => console.error('moveDeck failed:', err));
  _onDeckClick(card.querySelector('.sort-up'), () => move(-1));
  _onDeckClick(card.querySelector('.sort-down'), () => move(1));
  _onDeckClick(card.querySelector('.deck-title'), () => navigate('trainer?deck=' + deckId));
  _onDeckClick(card.querySelector('.info-btn'), () => showDeckInfoPopup(info));
  _onDeckClick(card.querySelector('.stats-btn'), () => navigate('stats?deck=' + deckId));
}

function _deckCards() {
  return [..._deckList().querySelectorAll('.deck-card')];
}

async function moveDeck(deckId, direction) {
  const cards = _deckCards();
  const place = cards.findIndex((card) => card.dataset.deckId === deckId);
  if (place === -1) return;
  const target = place + direction;
  if (target < 0 || target >= cards.length) return;
  const card = cards[place];
  if (direction < 0) cards[target].before(card);
  else cards[target].after(card);
  await persistDeckOrder();
  updateArrowStates();
}

async function persistDeckOrder() {
  const order = {};
  _deckCards().forEach((card, place) => {
    order[card.dataset.deckId] = place;
  });
  await saveDeckOrder(order);
}

function updateArrowStates() {
  const cards = _deckCards();
  cards.forEach((card, place) => {
    const up = card.querySelector('.sort-up');
    const down = card.querySelector('.sort-down');
    if (up) up.style.opacity = place === 0 ? '0.3' : '1';
    if (down) down.style.opacity = place === cards.length - 1 ? '0.3' : '1';
  });
}

function showDeckInfoPopup(html) {
  _closeDeckInfo?.();
  const overlay = document.createElement('div');
  overlay.className = 'deck-info-overlay';
  overlay.innerHTML =
    `<div class="deck-info-popup" role="dialog" aria-modal="true" aria-label="${__('page.decks.info_btn')}">` +
    `<button class="deck-info-close" aria-label="${__('common.close')}">\u00D7</button>` +
    `<div class="deck-info-content"></div>` +
    `</div>`;
  overlay.querySelector('.deck-info-content').innerHTML = html;
  if (typeof openPopup !== 'function') return;
  _closeDeckInfo = openPopup(overlay, overlay.querySelector('.deck-info-close'), (close) => {
    if (_closeDeckInfo === close) _closeDeckInfo = null;
  });
}
