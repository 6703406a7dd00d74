// Colour theme: "dark" (the default) or "light", kept as a bare word under
// vc_theme; a first start takes the system's colour preference. Switching
// only changes the root's data-theme attribute; the style sheet's variables
// do the rest, so nothing is re-rendered.

function getTheme() {
  return localStorage.getItem(STORAGE_KEYS.THEME) || 'dark';
}

function setTheme(theme) {
  document.documentElement.setAttribute('data-theme', theme);
  localStorage.setItem(STORAGE_KEYS.THEME, theme);
}

// The icon names the theme in force, not the one a click would choose.
function updateThemeIcon() {
  const button = document.getElementById('theme-btn');
  if (button) button.textContent = getTheme() === 'dark' ? '\u{1F319}' : '\u2600\uFE0F';
}

function toggleTheme() {
  setTheme(getTheme() === 'dark' ? 'light' : 'dark');
  updateThemeIcon();
}

// A first start follows the system's colour preference: light when it asks
// for light, dark otherwise (no preference included).
function firstStartTheme(prefersLight) {
  return prefersLight ? 'light' : 'dark';
}

// A stored choice wins; a first start stores the system's at once.
function initTheme() {
  const stored = localStorage.getItem(STORAGE_KEYS.THEME);
  setTheme(stored || firstStartTheme(window.matchMedia?.('(prefers-color-scheme: light)').matches === true));
  updateThemeIcon();
}
