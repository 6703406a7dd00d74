// The statistics view of one deck in one study mode: totals, the phrases per
// review level, and a way into studying the deck.

// Bucket 0 first; levels fall into buckets by the deck list's rule
// (levelBucket), levels above 5 into bucket 5.
const LEVEL_COLORS = ['#cfd8dc', '#ffab91', '#ffe082', '#a5d6a7', '#81c784', '#4caf50'];

const _LEVEL_LABEL_KEYS = [
  'page.stats.level_new',
  'page.stats.level_1min',
  'page.stats.level_10min',
  'page.stats.level_1day',
  'page.stats.level_4days',
  'page.stats.level_mastered',
];

const _STATS_MODES = ['flash', 'write'];

// Each load takes a number; only the newest may draw, so the view always
// shows the route that is current, whichever load finishes last.
let _statsLoad = 0;

function getLevelLabels() {
  return _LEVEL_LABEL_KEYS.map((key) => __(key));
}

function statsCounts(items, now) {
  const buckets = [0, 0, 0, 0, 0, 0];
  let due = 0;
  const words = Object.keys(items);
  for (const word of words) {
    const item = items[word] || {};
    buckets[levelBucket(item.lvl)] += 1;
    if ((item.next || 0) <= now) due += 1;
  }
  const total = words.length;
  return {
    total,
    due,
    learned: buckets[5],
    inProgress: total - buckets[0] - buckets[5],
    buckets,
  };
}

function _statsRoute(deckId, mode) {
  return `stats?deck=${encodeURIComponent(deckId)}&mode=${encodeURIComponent(mode)}`;
}

function _statBox(extraClass, labelKey, value) {
  return (
    `<div class="stat-box${extraClass ? ' ' + extraClass : ''}">` +
    `<div class="stat-label">${__(labelKey)}</div>` +
    `<div class="stat-value">${value}</div>` +
    `</div>`
  );
}

function _barRow(label, color, count, total) {
  const width = total > 0 ? (count / total) * 100 : 0;
  return (
    `<div class="bar-row">` +
    `<div class="bar-label">${label}</div>` +
    `<div class="bar-bg"><div class="bar-fill" style="width: ${width}%; background: ${color}"></div></div>` +
    `<div class="bar-count">${count}</div>` +
    `</div>`
  );
}

function _statsMarkup(title, mode, counts) {
  const tabs = _STATS_MODES.map((tabMode) =>
    `<button class="stats-mode-tab${tabMode === mode ? ' active' : ''}" data-mode="${tabMode}"` +
    ` aria-pressed="${tabMode === mode}">` +
    `${__('page.trainer.mode_' + tabMode)}</button>`,
  );
  const labels = getLevelLabels();
  const bars = counts.buckets.map((count, bucket) =>
    _barRow(labels[bucket], LEVEL_COLORS[bucket], count, counts.total),
  );
  return (
    `<div class="stats-container">` +
    `<div class="stats-header">` +
    `<button class="back-btn" aria-label="${__('common.back')}">\u2039</button>` +
    `<h1>${escapeHtml(title)}</h1>` +
    `</div>` +
    `<div class="stats-mode-tabs">${tabs.join('')}</div>` +
    `<div class="stats-summary">` +
    _statBox('', 'page.stats.total', counts.total) +
    _statBox('due', 'page.stats.due', counts.due) +
    _statBox('learned', 'page.stats.learned', counts.learned) +
    _statBox('learning', 'page.stats.in_progress', counts.inProgress) +
    `</div>` +
    `<div class="chart-section">` +
    `<h3>${__('page.stats.level_distribution')}</h3>` +
    bars.join('') +
    `</div>` +
    `<button class="train-link">${__('page.stats.learn_now')}</button>` +
    `</div>`
  );
}

// A mode that is neither tab's still reaches the trainer as it came.
function renderStats(container, deckId, title, items, mode) {
  const counts = statsCounts(items, Math.floor(Date.now() / 1000));
  container.innerHTML = _statsMarkup(title, mode, counts);
  container.querySelector('.back-btn').addEventListener('click', () => navigate(''));
  for (const tab of container.querySelectorAll('.stats-mode-tab')) {
    tab.addEventListener('click', () => navigate(_statsRoute(deckId, tab.dataset.mode)));
  }
  container.querySelector('.train-link').addEventListener('click', () => {
    navigate(`trainer?deck=${encodeURIComponent(deckId)}&mode=${encodeURIComponent(mode)}`);
  });
}

function _showStatsError(container) {
  container.innerHTML =
    `<div class="no-decks">${__('page.stats.error')} ` +
    `<button class="session-btn">${__('common.back')}</button></div>`;
  container.querySelector('.session-btn').addEventListener('click', () => navigate(''));
}

async function showStats() {
  showPage('page-stats');
  const query = routeQuery();
  const deckId = query.get('deck');
  const mode = query.get('mode') || 'flash';
  if (!deckId) {
    navigate('');
    return;
  }
  const load = ++_statsLoad;
  const container = document.getElementById('stats-content');
  container.innerHTML = `<div class="no-decks">${__('page.stats.loading')}</div>`;
  try {
    const { items, title } = await loadDeckData(deckId, mode);
    if (load !== _statsLoad) return;
    renderStats(container, deckId, title, items, mode);
  } catch (err) {
    if (load !== _statsLoad) return;
    console.error('showStats failed:', err);
    _showStatsError(container);
  }
}
