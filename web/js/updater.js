// The update check and install: once per start the desktop program asks
// its update plug-in for a newer version; a banner offers it, and its button
// downloads, verifies and installs it for the next start. A failed check
// stays in the console; a failed install also says in the banner, in the
// learner's language, why it failed.

let _pendingUpdate = null;
let _updating = false;

async function checkForUpdate() {
  if (getRuntime() !== 'desktop-shell') return;
  try {
    const update = await window.__VOCANTA__.core.invoke('plugin:updater|check');
    if (update) {
      _pendingUpdate = update;
      showUpdateBanner(update.version || '');
    }
  } catch (error) {
    console.log('Update check failed (non-critical):', error);
  }
}

// The install's error texts begin with the plug-in's fixed prefixes; the
// learner reads the reason, the console keeps the whole text.
const UPDATE_FAILURES = [
  ['folder: ', 'update.failed_folder'],
  ['signature: ', 'update.failed_signature'],
  ['download: ', 'update.failed_download'],
];

function updateFailureKey(error) {
  const text = String(error);
  return UPDATE_FAILURES.find(([prefix]) => text.startsWith(prefix))?.[1] ?? 'update.failed';
}

function updateBannerHtml(version) {
  // A function as replacement, so "$&" and the like in a version stay text.
  const text = __('update.available').replace('{version}', () => escapeHtml(version));
  return (
    '<div class="update-banner-inner">' +
    '<span class="update-icon" aria-hidden="true">🔄</span>' +
    `<span class="update-text">${text}</span>` +
    `<button class="update-btn" onclick="startUpdate()">${__('update.download_btn')}</button>` +
    `<button class="update-close" aria-label="${__('common.close')}" onclick="removeUpdateBanner()">×</button>` +
    '</div>'
  );
}

// Placed before the deck list when it is shown, else before the first
// visible view; the style sheet pins it to the bottom of the window.
function showUpdateBanner(version) {
  removeUpdateBanner();
  const banner = document.createElement('div');
  banner.id = 'update-banner';
  banner.className = 'update-banner';
  banner.innerHTML = updateBannerHtml(version);
  const decks = document.getElementById('page-decks');
  const anchor =
    decks && !decks.classList.contains('hidden')
      ? decks
      : document.querySelector('.page:not(.hidden)');
  anchor?.parentNode.insertBefore(banner, anchor);
}

function removeUpdateBanner() {
  document.getElementById('update-banner')?.remove();
}

function showUpdateFailure(key) {
  const inner = document.querySelector('#update-banner .update-banner-inner');
  if (!inner) return;
  let line = inner.querySelector('.update-error');
  if (!line) {
    line = document.createElement('span');
    line.className = 'update-error';
    line.setAttribute('role', 'alert');
    inner.appendChild(line);
  }
  line.textContent = __(key);
}

async function startUpdate() {
  if (_updating) return;
  _updating = true;
  document.querySelector('#update-banner .update-error')?.remove();
  const button = document.querySelector('#update-banner .update-btn');
  if (button) {
    button.disabled = true;
    button.textContent = '⏳ ' + __('update.downloading');
  }
  try {
    const { invoke, Channel } = window.__VOCANTA__.core;
    await invoke('plugin:updater|download_and_install', {
      rid: _pendingUpdate?.rid,
      onEvent: new Channel(() => {}),
    });
    removeUpdateBanner();
  } catch (error) {
    if (button) {
      button.disabled = false;
      button.textContent = __('update.download_btn');
    }
    showUpdateFailure(updateFailureKey(error));
    console.log('Update failed:', error);
  } finally {
    _updating = false;
  }
}
