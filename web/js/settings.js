// The settings view and the settings record { muted, windowSize } under
// vc_settings, with `autoplay` once the learner has switched it. Members this
// build does not know are kept and written back, so a newer build's settings
// survive a visit with an older one.

const SETTINGS_KEY = STORAGE_KEYS.SETTINGS;

// Window sizes offered, in device pixels.
const RESOLUTIONS = [
  { w: 1024, h: 768 },
  { w: 1280, h: 720 },
  { w: 1280, h: 800 },
  { w: 1366, h: 768 },
  { w: 1440, h: 900 },
  { w: 1920, h: 1080 },
];

function defaultSettings() {
  return { muted: false, windowSize: null };
}

// The defaults come first in the merge, so `muted` and `windowSize` keep
// their place at the head of the stored text.
function loadSettings() {
  let stored = null;
  try {
    stored = JSON.parse(localStorage.getItem(SETTINGS_KEY) || 'null');
  } catch {
    stored = null;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return defaultSettings();
  return { ...defaultSettings(), ...stored };
}

function saveSettings(settings) {
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
}

// The one reading of the sound setting, for the sounds and for the switch
// that shows it: only true silences them.
function isMuted(settings = loadSettings()) {
  return settings.muted === true;
}

// Turning a card plays its recording unless the learner switched that off:
// a record without `autoplay` (every record from before the switch) plays.
function playsOnTurn() {
  return loadSettings().autoplay !== false;
}

function _resolutionValue({ w, h }) {
  return `${w}x${h}`;
}

function _resolutionOptions(windowSize) {
  const options = [`<option value="">${__('page.settings.window_size_default')}</option>`];
  for (const size of RESOLUTIONS) {
    const selected = windowSize && windowSize.w === size.w && windowSize.h === size.h ? ' selected' : '';
    options.push(
      `<option value="${_resolutionValue(size)}"${selected}>${size.w} \u00D7 ${size.h}</option>`,
    );
  }
  return options.join('');
}

// The label names the row's control (aria-labelledby `labelId`).
function _settingsItem(labelId, label, description, control) {
  return (
    `<div class="settings-section"><div class="settings-item">` +
    `<div class="settings-item-info">` +
    `<div id="${labelId}" class="settings-item-label">${label}</div>` +
    `<div class="settings-item-desc">${description}</div>` +
    `</div>` +
    control +
    `</div></div>`
  );
}

function _settingsMarkup(settings, streakCount) {
  const muteSwitch =
    `<label class="toggle-switch">` +
    `<input type="checkbox" id="mute-toggle" aria-labelledby="sound-label"${isMuted(settings) ? '' : ' checked'}>` +
    `<span class="toggle-slider"></span>` +
    `</label>`;
  const autoplaySwitch =
    `<label class="toggle-switch">` +
    `<input type="checkbox" id="autoplay-toggle" aria-labelledby="autoplay-label"${settings.autoplay === false ? '' : ' checked'}>` +
    `<span class="toggle-slider"></span>` +
    `</label>`;
  const sizeList =
    `<select id="resolution-select" class="settings-select" aria-labelledby="window-size-label">` +
    _resolutionOptions(settings.windowSize) +
    `</select>`;
  const streakField =
    `<input type="number" id="streak-input" class="settings-select streak-input"` +
    ` min="0" max="999" value="${escapeHtml(String(streakCount))}" aria-labelledby="streak-label">`;
  return (
    `<div class="settings-header">` +
    `<button class="back-btn" aria-label="${__('common.back')}">\u2039</button>` +
    `<h1>${__('page.settings.title')}</h1>` +
    `</div>` +
    `<div class="settings-container">` +
    _settingsItem('sound-label', __('page.settings.sound'), __('page.settings.sound_desc'), muteSwitch) +
    _settingsItem('autoplay-label', __('page.settings.autoplay'), __('page.settings.autoplay_desc'), autoplaySwitch) +
    _settingsItem('window-size-label', __('page.settings.window_size'), __('page.settings.window_size_desc'), sizeList) +
    _settingsItem('streak-label', 'Streak (Test)', 'Streak-Zähler zum Testen setzen', streakField) +
    (typeof progressSectionMarkup === 'function' ? progressSectionMarkup() : '') +
    `<div class="settings-section">` +
    `<button class="reset-link">${__('page.settings.reset_btn')}</button>` +
    `</div>` +
    `</div>`
  );
}

function showSettings() {
  showPage('page-settings');
  const content = document.getElementById('settings-content');
  const streakCount = typeof loadStreak === 'function' ? loadStreak().count : 0;
  content.innerHTML = _settingsMarkup(loadSettings(), streakCount);
  content.querySelector('.back-btn').addEventListener('click', () => navigate(''));
  document.getElementById('mute-toggle').addEventListener('change', toggleMute);
  document.getElementById('autoplay-toggle').addEventListener('change', toggleAutoplay);
  document.getElementById('resolution-select').addEventListener('change', (event) => {
    applyResolution(event.target.value);
  });
  document.getElementById('streak-input').addEventListener('change', (event) => {
    if (typeof setStreak === 'function') setStreak(event.target.value);
  });
  content.querySelector('.reset-link').addEventListener('click', confirmResetAll);
  if (typeof bindProgressSection === 'function') bindProgressSection();
}

// The switch shows "sound on", so muted is its opposite.
function toggleMute() {
  const settings = loadSettings();
  settings.muted = !document.getElementById('mute-toggle').checked;
  saveSettings(settings);
}

function toggleAutoplay() {
  const settings = loadSettings();
  settings.autoplay = document.getElementById('autoplay-toggle').checked;
  saveSettings(settings);
}

function applyResolution(value) {
  if (value === '') {
    const settings = loadSettings();
    settings.windowSize = null;
    saveSettings(settings);
    return;
  }
  const [width, height] = String(value).split('x').map((part) => parseInt(part, 10));
  if (!Number.isFinite(width) || !Number.isFinite(height)) return;
  const settings = loadSettings();
  settings.windowSize = { w: width, h: height };
  saveSettings(settings);
  tryResizeWindow(width, height);
}

// Only the desktop program can resize its window; elsewhere the choice is
// merely stored. The size is in device pixels, as the host applies it.
async function tryResizeWindow(width, height) {
  const invoke = window.__VOCANTA__?.core?.invoke;
  if (typeof invoke !== 'function') return;
  try {
    await window.__VOCANTA__.core.invoke('resize_window', { width, height });
  } catch (err) {
    console.log('tryResizeWindow failed:', err);
  }
}

function _settingsError(err) {
  const line = document.createElement('div');
  line.className = 'settings-error';
  line.textContent = 'Fehler: ' + (err?.message || err);
  document.getElementById('settings-content')?.append(line);
}

async function confirmResetAll() {
  if (!(await showConfirm(__('page.settings.reset_confirm')))) return;
  try {
    await resetAllProgress();
  } catch (err) {
    _settingsError(err);
    return;
  }
  if (typeof renderStreak === 'function') renderStreak();
  navigate('');
}
