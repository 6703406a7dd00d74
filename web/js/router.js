// The page shell: start sequence, routing by the address fragment, header
// menus, the confirmation dialog, the list of keys and the vendor's legal
// pages. Loaded last, so every other module's globals exist when its
// listeners first run.

// Replaced with the build's vendor origin when the content is bundled.
const VENDOR_ORIGIN = '@VENDOR_ORIGIN@';

const LEGAL_URLS = {
  imprint: VENDOR_ORIGIN + '/impressum.php',
  terms: VENDOR_ORIGIN + '/agb.php',
  privacy: VENDOR_ORIGIN + '/datenschutz.php',
  faq: VENDOR_ORIGIN + '/faq.php',
};

// The one route table. A route (the fragment's part before "?") names its
// view's page container and the entry operation that shows it; routing, the
// re-render after a language change and the fall-back for unknown routes all
// derive from this table, so a new view registers here and nowhere else.
// reRenderCurrentPage looks for the visible container in this order.
const ROUTES = {
  decks: { page: 'page-decks', entry: 'showDecks' },
  trainer: { page: 'page-trainer', entry: 'showTrainer' },
  stats: { page: 'page-stats', entry: 'showStats' },
  settings: { page: 'page-settings', entry: 'showSettings' },
};

// Empty and unknown routes show the deck list.
const DEFAULT_ROUTE = 'decks';

let _routing = false;
let _confirmResolve = null;
let _releaseConfirmFocus = null;

function navigate(path) {
  window.location.hash = '#' + path;
}

// Name of the entry operation for a fragment (with or without its "#").
function routeEntry(fragment) {
  const view = fragment.replace(/^#/, '').split('?')[0];
  return (Object.hasOwn(ROUTES, view) ? ROUTES[view] : ROUTES[DEFAULT_ROUTE]).entry;
}

// The view's parameters: the fragment's text after its first "?", read as a
// URL query (percent-decoded). Views read deck, limit, mode and t from it.
function routeQuery(fragment = window.location.hash) {
  const start = fragment.indexOf('?');
  return new URLSearchParams(start === -1 ? '' : fragment.slice(start + 1));
}

// Every entry operation starts here: exactly one page container is visible at
// a time, which reRenderCurrentPage and the update banner rely on.
function showPage(containerId) {
  for (const page of document.querySelectorAll('.page')) {
    page.classList.toggle('hidden', page.id !== containerId);
  }
}

// Views arrive one module at a time; a view whose module is not loaded
// leaves its container as the document ships it.
function _runEntry(name) {
  const entry = window[name];
  if (typeof entry === 'function') entry();
}

function handleRoute() {
  if (_routing) return;
  _routing = true;
  try {
    showHeaderIcons();
    updateAccountMenu();
    updateLangMenu();
    _runEntry(routeEntry(window.location.hash));
  } finally {
    _routing = false;
  }
}

function showHeaderIcons() {
  const badge = document.getElementById('streak-badge');
  if (badge) badge.style.display = '';
  const account = document.querySelector('.account-dropdown');
  if (account) account.style.display = '';
}

function updateAccountMenu() {
  const items = document.querySelectorAll('#account-menu .dropdown-item');
  if (items.length < 2) return;
  items[0].querySelector('.item-label').innerHTML = __('account.help');
  items[1].querySelector('.item-label').innerHTML = __('account.settings');
}

function updateLangMenu() {
  const current = getLang();
  for (const item of document.querySelectorAll('#lang-menu .dropdown-item')) {
    item.classList.toggle('active', item.dataset.lang === current);
    item.setAttribute('aria-current', String(item.dataset.lang === current));
    item.onclick = (event) => {
      event.stopPropagation();
      _chooseLang(item.dataset.lang);
    };
  }
}

// Choosing the language in force leaves the menu open and redraws nothing.
function _chooseLang(lang) {
  if (lang === getLang()) return;
  setLang(lang);
  _setMenuOpen(document.querySelector('.lang-dropdown'), false);
  reRenderCurrentPage();
}

// A header menu opens on hover and, for the keyboard, on its trigger.
function _setMenuOpen(wrapper, open) {
  if (!wrapper) return;
  wrapper.classList.toggle('active', open);
  wrapper.querySelector('.dropdown-trigger')?.setAttribute('aria-expanded', String(open));
}

// Escape closes the open menus; focus inside one goes back to its trigger.
function _closeMenusByKey(event) {
  if (event.key !== 'Escape') return;
  for (const wrapper of document.querySelectorAll('.dropdown-wrapper.active')) {
    const hadFocus = wrapper.contains(document.activeElement);
    _setMenuOpen(wrapper, false);
    if (hadFocus) wrapper.querySelector('.dropdown-trigger')?.focus();
  }
}

// A popup over the page (dialog, deck info, verb hint) holds the focus: the
// page beneath is inert, so Tab cycles through the popup alone, focus starts
// on `first` and goes back to the control that opened the popup once the
// returned function has closed it.
function holdFocus(popup, first) {
  const opener = document.activeElement;
  const app = document.getElementById('app');
  popup.dataset.holdsFocus = '';
  if (app) app.inert = true;
  first?.focus();
  return () => {
    delete popup.dataset.holdsFocus;
    if (app && !document.querySelector('[data-holds-focus]')) app.inert = false;
    if (opener instanceof HTMLElement && opener.isConnected && opener !== document.body) opener.focus();
  };
}

// Shows a popup that Escape, a click on its backdrop or its close button
// dismisses, holding the focus until then; `onClosed` hears of the closing
// before the focus goes back. Returns the function that closes it.
function openPopup(overlay, closeButton, onClosed) {
  const onKey = (event) => {
    if (event.key === 'Escape') close();
  };
  let release = null;
  const close = () => {
    overlay.remove();
    document.removeEventListener('keydown', onKey);
    onClosed?.(close);
    release?.();
  };
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
  closeButton.addEventListener('click', close);
  document.addEventListener('keydown', onKey);
  document.body.appendChild(overlay);
  release = holdFocus(overlay, closeButton);
  return close;
}

function reRenderCurrentPage() {
  updateAccountMenu();
  updateLangMenu();
  for (const { page, entry } of Object.values(ROUTES)) {
    const container = document.getElementById(page);
    if (container && !container.classList.contains('hidden')) {
      _runEntry(entry);
      return;
    }
  }
}

// The focus starts on cancel, so a stray Enter destroys nothing; Escape
// cancels.
function showConfirm(message) {
  return new Promise((resolve) => {
    _confirmResolve = resolve;
    const overlay = document.createElement('div');
    overlay.id = 'confirm-overlay';
    overlay.className = 'confirm-overlay';
    overlay.innerHTML =
      '<div class="confirm-popup" role="alertdialog" aria-modal="true" aria-labelledby="confirm-message">' +
      `<div id="confirm-message" class="confirm-message">${escapeHtml(message)}</div>` +
      '<div class="confirm-buttons">' +
      `<button id="confirm-cancel" class="confirm-btn confirm-no">${__('common.cancel')}</button>` +
      `<button id="confirm-ok" class="confirm-btn confirm-yes">${__('common.confirm')}</button>` +
      '</div></div>';
    document.body.appendChild(overlay);
    _releaseConfirmFocus = holdFocus(overlay, overlay.querySelector('#confirm-cancel'));
  });
}

function _closeConfirm(answer) {
  document.getElementById('confirm-overlay')?.remove();
  const release = _releaseConfirmFocus;
  _releaseConfirmFocus = null;
  release?.();
  const resolve = _confirmResolve;
  _confirmResolve = null;
  if (resolve) resolve(answer);
}

// ---- Keys at a glance ----

// The keys of each view, then those that work everywhere. A key is a list of
// parts pressed together; a part that is a translation key is the key's name
// in the learner's language, any other part is shown as written.
const KEYS_BY_VIEW = {
  flash: [
    { keys: [['keys.space'], ['\u2193']], action: 'keys.turn' },
    { keys: [['1'], ['\u2190']], action: 'keys.wrong' },
    { keys: [['keys.enter'], ['\u2192']], action: 'keys.right' },
    { keys: [['keys.ctrl', 'Z']], action: 'keys.undo' },
  ],
  write: [
    { keys: [['keys.enter']], action: 'keys.check' },
    { keys: [['keys.ctrl', 'Z']], action: 'keys.undo' },
  ],
  everywhere: [
    { keys: [['?']], action: 'keys.show' },
    { keys: [['Esc']], action: 'keys.close' },
  ],
};

let _closeKeysPopup = null;

// Which keys the shown view has: a study card's, or only the general ones.
function keysView() {
  if (document.querySelector('#page-trainer:not(.hidden) #flashcard')) return 'flash';
  if (document.querySelector('#page-trainer:not(.hidden) #write-input')) return 'write';
  return 'everywhere';
}

function _keyMarkup(parts) {
  const names = parts.map((part) => `<kbd>${part.startsWith('keys.') ? __(part) : escapeHtml(part)}</kbd>`);
  return names.length === 1 ? names[0] : `<kbd>${names.join('+')}</kbd>`;
}

function keysPopupMarkup(view) {
  const rows = [...(view === 'everywhere' ? [] : KEYS_BY_VIEW[view]), ...KEYS_BY_VIEW.everywhere]
    .map(({ keys, action }) =>
      `<div class="keys-row"><dt>${keys.map(_keyMarkup).join(' / ')}</dt><dd>${__(action)}</dd></div>`)
    .join('');
  return (
    `<div class="keys-popup" role="dialog" aria-modal="true" aria-labelledby="keys-title">` +
    `<button class="keys-close" aria-label="${__('common.close')}">\u00D7</button>` +
    `<h2 id="keys-title" class="keys-title">${__('keys.title')}</h2>` +
    `<dl class="keys-list">${rows}</dl>` +
    `</div>`
  );
}

function showKeysPopup() {
  _closeKeysPopup?.();
  const overlay = document.createElement('div');
  overlay.id = 'keys-overlay';
  overlay.className = 'keys-overlay';
  overlay.innerHTML = keysPopupMarkup(keysView());
  _closeKeysPopup = openPopup(overlay, overlay.querySelector('.keys-close'), (close) => {
    if (_closeKeysPopup === close) _closeKeysPopup = null;
  });
}

// "?" outside a field opens the list, and closes it again; while another
// popup holds the focus it is that popup's key.
function _keysByKey(event) {
  if (event.key !== '?' || event.ctrlKey || event.altKey || event.metaKey) return;
  const focused = document.activeElement;
  if (focused && (['INPUT', 'TEXTAREA', 'SELECT'].includes(focused.tagName) || focused.isContentEditable)) return;
  event.preventDefault();
  if (_closeKeysPopup) _closeKeysPopup();
  else if (!document.querySelector('[data-holds-focus]')) showKeysPopup();
}

// The one "lang=" query carries the code as stored; it is encoded so that an
// edited store cannot add queries of its own.
function legalAddress(page, lang) {
  const address = LEGAL_URLS[page];
  return address + (address.includes('?') ? '&' : '?') + 'lang=' + encodeURIComponent(lang);
}

function openLegalUrl(page) {
  if (!Object.hasOwn(LEGAL_URLS, page)) return;
  const url = legalAddress(page, typeof getLang === 'function' ? getLang() : 'de');
  if (getRuntime() === 'desktop-shell') {
    window.__VOCANTA__.core.invoke('open_url', { url }).catch(() => {});
  } else {
    window.open(url, '_blank');
  }
}

window.addEventListener('hashchange', handleRoute);

for (const trigger of document.querySelectorAll('.dropdown-trigger')) {
  trigger.addEventListener('click', (event) => {
    event.stopPropagation();
    const wrapper = event.currentTarget.closest('.dropdown-wrapper');
    for (const other of document.querySelectorAll('.dropdown-wrapper')) {
      if (other !== wrapper) _setMenuOpen(other, false);
    }
    _setMenuOpen(wrapper, !wrapper?.classList.contains('active'));
  });
}

// Tabbing out of an open menu closes it.
for (const wrapper of document.querySelectorAll('.dropdown-wrapper')) {
  wrapper.addEventListener('focusout', (event) => {
    if (event.relatedTarget && !wrapper.contains(event.relatedTarget)) _setMenuOpen(wrapper, false);
  });
}

document.addEventListener('click', (event) => {
  for (const wrapper of document.querySelectorAll('.dropdown-wrapper')) {
    if (!wrapper.querySelector('.dropdown-trigger')?.contains(event.target)) _setMenuOpen(wrapper, false);
  }
});

document.addEventListener('click', (event) => {
  const id = event.target.id;
  if (id === 'confirm-ok') _closeConfirm(true);
  else if (id === 'confirm-cancel' || id === 'confirm-overlay') _closeConfirm(false);
});

document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && _confirmResolve) _closeConfirm(false);
  else _closeMenusByKey(event);
});

document.addEventListener('keydown', _keysByKey);

// Every module has run by DOMContentLoaded. The load event would also wait
// for the font faces, which swap in when they arrive; starting here lets the
// deck list's requests go out while they load.
document.addEventListener('DOMContentLoaded', () => {
  initTheme();
  initLang();
  if (typeof initStreak === 'function') initStreak();
  handleRoute();
  if (typeof checkForUpdate === 'function') checkForUpdate();
});
