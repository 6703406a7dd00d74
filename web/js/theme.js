// Colour theme: "dark" (the default) or "light", kept as a bare word under
// vc_theme. Switching only changes the root's data-theme attribute; the
// style sheet's variables do the rest, so nothing is re-rendered.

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

function initTheme() {
  setTheme(getTheme());
  updateThemeIcon();
}
