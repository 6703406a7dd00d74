// The daily streak: days in a row with at least one answer, counted in UTC
// calendar days, kept as { count, lastDate } under vc_streak and shown as the
// header badge. Opening the program never changes it; answers, the settings
// field and the full reset do.

const STREAK_KEY = STORAGE_KEYS.STREAK;
const _DAY_MS = 24 * 60 * 60 * 1000;

// First row whose lower bound the count reaches wins.
const STREAK_MILESTONES = [
  { min: 180, icon: '\u{1F3C6}', className: 'streak-legend' },
  { min: 90, icon: '\u{1F451}', className: 'streak-king' },
  { min: 60, icon: '\u{1F48E}', className: 'streak-elite' },
  { min: 30, icon: '\u{1F31F}', className: 'streak-master' },
  { min: 7, icon: '\u{1F525}', className: 'streak-fire' },
  { min: -Infinity, icon: '\u{1F525}', className: 'streak-beginner' },
];

function _emptyStreak() {
  return { count: 0, lastDate: null };
}

function _isCount(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

function _streakCount(record) {
  return _isCount(record?.count) ? record.count : 0;
}

// The streak day of an instant: the date part of its ISO form in UTC.
function _streakDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

function streakMilestone(count) {
  return STREAK_MILESTONES.find((row) => count >= row.min);
}

// A record edited by hand or left by an older build may hold anything. One
// without a count reads as the empty record: keeping its date would let an
// answer today count nothing, the badge staying at 0 all day. A date that is
// not a date reads as none, so the next counted day starts cleanly.
function loadStreak() {
  let stored;
  try {
    stored = JSON.parse(localStorage.getItem(STREAK_KEY));
  } catch {
    return _emptyStreak();
  }
  if (stored === null || typeof stored !== 'object' || !_isCount(stored.count)) return _emptyStreak();
  return {
    count: stored.count,
    lastDate: typeof stored.lastDate === 'string' ? stored.lastDate : null,
  };
}

function saveStreak(record) {
  localStorage.setItem(STREAK_KEY, JSON.stringify({ count: record.count, lastDate: record.lastDate }));
}

function todayStr() {
  return _streakDay(Date.now());
}

function isYesterday(dateStr, now = Date.now()) {
  return dateStr === _streakDay(now - _DAY_MS);
}

// Today and yesterday come from one reading of the clock, so an answer given
// across midnight cannot see two different days.
function updateStreak() {
  const now = Date.now();
  const today = _streakDay(now);
  const record = loadStreak();
  if (record.lastDate === today) return record;
  if (record.lastDate !== null && isYesterday(record.lastDate, now)) record.count += 1;
  else record.count = 1;
  record.lastDate = today;
  saveStreak(record);
  renderStreak(record);
  return record;
}

function renderStreak(record = loadStreak()) {
  const count = _streakCount(record);
  const badge = document.getElementById('streak-badge');
  if (!badge) return;
  const { icon, className } = streakMilestone(count);
  badge.innerHTML =
    `<span class="streak-icon ${className}">${icon}</span>` +
    `<span class="streak-num">${count}</span>`;
  if (typeof __ === 'function') badge.title = __('page.streak.tooltip') + ' ' + count;
  _restAfterCycles(badge);
}

// The style sheet runs a milestone animation for a few cycles, and on while
// the pointer rests on the badge. Once the cycles are over the animation is
// taken off the icon, so that pointing at the badge starts it anew and it
// plays its cycles out after the pointer leaves; the finished animation,
// made endless again by the pointer, would resume past its end and stop
// short the moment the pointer left.
function _restAfterCycles(badge) {
  const icon = badge.querySelector('.streak-icon');
  icon.addEventListener('animationend', () => {
    icon.style.animationName = 'none';
  });
  badge.onmouseenter = () => badge.querySelector('.streak-icon')?.style.removeProperty('animation-name');
}

function initStreak() {
  renderStreak();
}

// Only the leading digits count ("12.7" is 12); the field's 0 to 999 limits
// bind its arrows, not what is typed.
function setStreak(value) {
  const count = parseInt(String(value), 10);
  if (Number.isNaN(count) || count < 0) return;
  const record = { count, lastDate: todayStr() };
  saveStreak(record);
  renderStreak(record);
}
