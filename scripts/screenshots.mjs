// Renders the page shell, the deck list, the trainer (flashcards, writing
// card, verb hints), the statistics and the settings in both themes at the
// window's
// default size into $VOCANTA_BUILD/screenshots/, for a look by eye. Uses the
// page-test harness (vocanta-serve and Debian's Chromium); needs a test build.
// With --readme it makes only the README's two pictures, into docs/images/.
//
//   npm run screenshots
//   npm run screenshots -- --readme
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { REPO_ROOT, SCREENSHOT_DIR, startPageEnv, STORAGE_KEYS } from '../tests/page/harness.mjs';

const { THEME, LANG } = STORAGE_KEYS;

const showDialog = (page) => page.evaluate(() => {
  showConfirm(__('page.settings.reset_confirm'));
});

// Each shot: stored preferences and what to do before the picture.
const SHOTS = [
  { name: 'page-shell-dark', storage: {} },
  { name: 'page-shell-light', storage: { [THEME]: 'light' } },
  { name: 'page-shell-dark-lang-menu-fr', storage: { [LANG]: 'fr' }, act: (page) => page.click('#lang-trigger') },
  {
    name: 'page-shell-light-account-menu-en',
    storage: { [THEME]: 'light', [LANG]: 'en' },
    act: (page) => page.hover('.account-dropdown'),
  },
  { name: 'page-shell-light-dialog-it', storage: { [THEME]: 'light', [LANG]: 'it' }, act: showDialog },
  { name: 'page-shell-dark-dialog-de', storage: {}, act: showDialog },
];

// Some progress and a My Words list, so the rings are not all empty.
const DECK_STORE = {
  [STORAGE_KEYS.DATA_FILE_PREFIX + 'app_data.json']: JSON.stringify({
    word_progress: { 'Bom dia': { lvl: 5, next: 1 }, 'Olá': { lvl: 6, next: 1 } },
  }),
  [STORAGE_KEYS.DATA_FILE_PREFIX + 'user_custom.json']: JSON.stringify(['Bom dia', 'Tem troco?']),
};

// Progress over every level of one deck, and a streak with a milestone.
const STATS_STORE = {
  [STORAGE_KEYS.DATA_FILE_PREFIX + 'app_data.json']: JSON.stringify({
    word_progress: Object.fromEntries(
      ['Olá, tudo bem?', 'Tudo bem, e tu?', 'Como está?', 'Muito bem, obrigado.', 'Como te chamas?', 'De onde és?',
        'Sou da Alemanha.', 'Onde moras?', 'Moro aqui perto.', 'Quantos anos tens?', 'O que fazes?',
        'Trabalho como engenheira.']
        .map((word, index) => [word, { lvl: [1, 2, 2, 3, 3, 3, 4, 5, 5, 6, 7, 1][index], next: 4102444800 }]),
    ),
  }),
  [STORAGE_KEYS.STREAK]: JSON.stringify({ count: 35, lastDate: '2026-01-01' }),
};

const goTo = (hash, ready) => async (page) => {
  await page.evaluate((hash) => { window.location.hash = hash; }, hash);
  await page.waitForSelector(ready);
};

for (const theme of ['dark', 'light']) {
  SHOTS.push(
    {
      name: `stats-${theme}`,
      storage: { ...STATS_STORE, [THEME]: theme, [LANG]: 'en' },
      act: goTo('#stats?deck=smalltalk', '.stats-container'),
    },
    {
      name: `settings-${theme}`,
      storage: {
        ...STATS_STORE,
        [THEME]: theme,
        [STORAGE_KEYS.SETTINGS]: JSON.stringify({ muted: true, windowSize: { w: 1280, h: 800 } }),
      },
      act: async (page) => {
        await goTo('#settings', '.settings-container')(page);
        await page.hover('.reset-link');
      },
    },
  );
  SHOTS.push(
    {
      name: `decks-${theme}`,
      storage: { ...DECK_STORE, [THEME]: theme },
      act: (page) => page.hover('.deck-card[data-deck-id="a1"] .deck-title'),
    },
    {
      name: `decks-info-${theme}`,
      storage: { ...DECK_STORE, [THEME]: theme },
      act: (page) => page.click('.deck-card[data-deck-id="compras"] .info-btn'),
    },
  );
}

// Goes to a trainer address and waits for what it draws.
const trainer = (fragment, selector, then) => async (page) => {
  await page.evaluate((fragment) => navigate(fragment), fragment);
  await page.waitForSelector(selector);
  if (then) await then(page);
};

for (const theme of ['dark', 'light']) {
  const storage = { ...DECK_STORE, [THEME]: theme };
  SHOTS.push(
    { name: `trainer-setup-${theme}`, storage, act: trainer('trainer?deck=a1', '.setup-box [data-mode]') },
    {
      name: `trainer-count-${theme}`,
      storage,
      act: trainer('trainer?deck=a1', '.setup-box [data-mode]', async (page) => {
        await page.click('[data-mode="flash"]');
        await page.hover('.count-btn[data-limit="20"]');
      }),
    },
    { name: `trainer-card-${theme}`, storage, act: trainer('trainer?deck=a1&limit=10&mode=flash', '#flashcard') },
    {
      name: `trainer-flipped-${theme}`,
      storage: { ...storage, [LANG]: 'fr' },
      act: trainer('trainer?deck=smalltalk&limit=10&mode=flash', '#flashcard', async (page) => {
        await page.keyboard.press('Space');
        await page.hover('#slow-btn');
      }),
    },
    {
      name: `trainer-finished-${theme}`,
      storage: { [THEME]: theme, [LANG]: 'en' },
      act: trainer('trainer?deck=user_custom&limit=10&mode=flash', '.finished-box'),
    },
    { name: `trainer-error-${theme}`, storage, act: trainer('trainer?deck=missing&limit=10', '.trainer-error') },
  );
}

// A stored session of one phrase with a verb hint, so the card is known.
const HINT_SESSION = {
  [STORAGE_KEYS.DATA_FILE_PREFIX + 'app_data.json']: JSON.stringify({
    'vc_session:smalltalk:10:flash': { cardIds: ['Sou da Alemanha.'], history: [], ignore: [] },
  }),
};

// Types into the writing card: its own phrase, or `text`.
const typeAnswer = (text, selector) => async (page) => {
  await page.waitForSelector('#write-input:focus');
  await page.keyboard.type(text ?? (await page.evaluate(() => trainerState.currentWord)));
  await page.keyboard.press('Enter');
  await page.waitForSelector(selector);
};

for (const theme of ['dark', 'light']) {
  const storage = { ...DECK_STORE, [THEME]: theme };
  const write = 'trainer?deck=a1&limit=10&mode=write';
  SHOTS.push(
    { name: `writing-card-${theme}`, storage, act: trainer(write, '#write-input:focus') },
    {
      name: `writing-right-${theme}`,
      storage: { ...storage, [LANG]: 'en' },
      act: trainer(write, '#write-input', typeAnswer(null, '.write-correct')),
    },
    {
      name: `writing-wrong-${theme}`,
      storage: { ...storage, [LANG]: 'it' },
      act: trainer(write, '#write-input', typeAnswer('non lo so', '.write-next')),
    },
    {
      name: `verb-hint-card-${theme}`,
      storage: { ...storage, ...HINT_SESSION },
      act: trainer('trainer?deck=smalltalk&limit=10&mode=flash', '#flashcard', async (page) => {
        await page.keyboard.press('Space');
        await page.hover('.verb-highlight');
      }),
    },
    {
      name: `verb-popup-${theme}`,
      storage: { ...storage, ...HINT_SESSION, [LANG]: 'en' },
      act: trainer('trainer?deck=smalltalk&limit=10&mode=flash', '#flashcard', async (page) => {
        await page.keyboard.press('Space');
        await page.click('.verb-highlight');
        await page.waitForSelector('.verb-popup');
      }),
    },
  );
}

// The README's pictures: the deck list and a turned card, in English, drawn
// with fewer pixels than the window has so the committed files stay small.
const README_SHOTS = [
  { name: 'deck-list', storage: { ...DECK_STORE, [THEME]: 'light', [LANG]: 'en' } },
  {
    name: 'card',
    storage: { ...DECK_STORE, ...HINT_SESSION, [LANG]: 'en' },
    act: trainer('trainer?deck=smalltalk&limit=10&mode=flash', '#flashcard', (page) => page.keyboard.press('Space')),
  },
];
const README_SCALE = 0.6;

const readme = process.argv.includes('--readme');
const shots = readme ? README_SHOTS : SHOTS;
const outDir = readme ? path.join(REPO_ROOT, 'docs/images') : SCREENSHOT_DIR;
const scale = readme ? README_SCALE : 1;

const env = await startPageEnv();
try {
  await mkdir(outDir, { recursive: true });
  for (const { name, storage, act } of shots) {
    const { page, pageErrors } = await env.openPage('', { storage, scale });
    await page.waitForSelector('#deck-list .deck-card');
    await page.evaluate(() => document.fonts.ready);
    if (act) await act(page);
    const file = path.join(outDir, `${name}.png`);
    await page.screenshot({ path: file });
    for (const err of pageErrors) {
      console.error(`${name}: page error: ${err.message}`);
      process.exitCode = 1;
    }
    console.log(file);
    await page.context().close();
  }
} finally {
  await env.close();
}
