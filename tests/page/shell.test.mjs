// The page shell in the browser runtime: first start, theme, language menu,
// routing, confirmation dialog, flashcard keys and the vendor's legal pages.
// Where routing is under test the views are recorders, so each pass shows
// exactly which entry operation ran.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BUILD_DIR, readStorage, startPageEnv, STORAGE_KEYS, WITHOUT_VIEWS } from './harness.mjs';

const MOON = '\u{1F319}';
const SUN = '\u2600\uFE0F';

// The vendor origin this build was configured with.
function buildVendorOrigin() {
  const cache = readFileSync(path.join(BUILD_DIR, 'CMakeCache.txt'), 'utf8');
  const match = /^VOCANTA_VENDOR_ORIGIN:STRING=(.*)$/m.exec(cache);
  assert.ok(match, 'VOCANTA_VENDOR_ORIGIN in the build cache');
  return match[1];
}

function installRecorders() {
  window.__calls = [];
  for (const name of ['showDecks', 'showTrainer', 'showStats', 'showSettings', 'initStreak', 'checkForUpdate']) {
    window[name] = () => window.__calls.push(name);
  }
}

const RECORDED = { init: installRecorders, replace: WITHOUT_VIEWS };

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

function takeCalls(page) {
  return page.evaluate(() => window.__calls.splice(0));
}

// Changes the fragment and resolves once its "hashchange" event has been
// handled: a listener added now runs after the router's, so every pass that
// change causes has run by then.
function changeFragment(page, fragment) {
  return page.evaluate((fragment) => new Promise((resolve) => {
    window.addEventListener('hashchange', () => resolve(), { once: true });
    window.location.hash = fragment;
  }), fragment);
}

// The entry operations one fragment change ran.
async function routeTo(page, fragment) {
  await page.evaluate(() => {
    window.__calls.length = 0;
  });
  await changeFragment(page, fragment);
  return takeCalls(page);
}

function shellState(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    themeIcon: document.getElementById('theme-btn').textContent,
    flag: document.getElementById('current-flag').textContent,
    accountLabels: [...document.querySelectorAll('#account-menu .item-label')].map((e) => e.textContent),
    activeLangs: [...document.querySelectorAll('#lang-menu .dropdown-item.active')].map((e) => e.dataset.lang),
    menuOpen: document.querySelector('.lang-dropdown').classList.contains('active'),
    colorBg: getComputedStyle(document.documentElement).getPropertyValue('--color-bg').trim(),
  }));
}

describe('first start', () => {
  test('an empty store on a system in no interface language, dark: German, dark, the moon, stored', async () => {
    const { page, pageErrors } = await env.openPage('');
    assert.deepEqual(await shellState(page), {
      lang: 'de',
      theme: 'dark',
      themeIcon: MOON,
      flag: '🇩🇪',
      accountLabels: ['Hilfe', 'Einstellungen'],
      activeLangs: ['de'],
      menuOpen: false,
      colorBg: '#121212',
    });
    const stored = await readStorage(page);
    assert.equal(stored[STORAGE_KEYS.LANG], 'de');
    assert.equal(stored[STORAGE_KEYS.THEME], 'dark');
    const shown = await page.evaluate(() => ({
      badge: document.getElementById('streak-badge').style.display,
      account: getComputedStyle(document.querySelector('.account-dropdown')).display,
      visiblePages: [...document.querySelectorAll('.page:not(.hidden)')].map((e) => e.id),
    }));
    assert.deepEqual(shown, { badge: '', account: 'block', visiblePages: ['page-decks'] });
    assert.deepEqual(pageErrors, []);
  });

  const systems = [
    { locale: 'en-GB', colorScheme: 'light', lang: 'en', theme: 'light', flag: '🇬🇧', labels: ['Help', 'Settings'], bg: '#f4f7f6' },
    { locale: 'fr-CH', colorScheme: 'dark', lang: 'fr', theme: 'dark', flag: '🇫🇷', labels: ['Aide', 'Paramètres'], bg: '#121212' },
    { locale: 'pt-PT', colorScheme: 'dark', lang: 'de', theme: 'dark', flag: '🇩🇪', labels: ['Hilfe', 'Einstellungen'], bg: '#121212' },
  ];
  for (const { locale, colorScheme, lang, theme, flag, labels, bg } of systems) {
    test(`a system in ${locale} preferring ${colorScheme} colours starts in "${lang}" and ${theme}, stored at once`, async () => {
      const { page, pageErrors } = await env.openPage('', { locale, colorScheme });
      const state = await shellState(page);
      assert.deepEqual(
        [state.lang, state.theme, state.themeIcon, state.flag, state.accountLabels, state.activeLangs, state.colorBg],
        [lang, theme, theme === 'dark' ? MOON : SUN, flag, labels, [lang], bg],
      );
      const stored = await readStorage(page);
      assert.deepEqual([stored[STORAGE_KEYS.LANG], stored[STORAGE_KEYS.THEME]], [lang, theme]);
      assert.deepEqual(pageErrors, []);
    });
  }

  test('a stored choice wins over the system', async () => {
    const { page } = await env.openPage('', {
      locale: 'en-GB',
      colorScheme: 'light',
      storage: { [STORAGE_KEYS.LANG]: 'it', [STORAGE_KEYS.THEME]: 'dark' },
    });
    const state = await shellState(page);
    assert.deepEqual([state.lang, state.theme, state.accountLabels], ['it', 'dark', ['Aiuto', 'Impostazioni']]);
  });

  test('the start sequence: streak, then the view of the fragment, then the update check', async () => {
    const { page } = await env.openPage('#settings?x=1', RECORDED);
    assert.deepEqual(await takeCalls(page), ['initStreak', 'showSettings', 'checkForUpdate']);
  });
});

describe('theme', () => {
  test('a click switches to light with the sun, and light survives a reload', async () => {
    const { page } = await env.openPage('', RECORDED);
    await page.click('#theme-btn');
    let state = await shellState(page);
    assert.deepEqual([state.theme, state.themeIcon, state.colorBg], ['light', SUN, '#f4f7f6']);
    assert.equal((await readStorage(page))[STORAGE_KEYS.THEME], 'light');

    await page.reload();
    state = await shellState(page);
    assert.deepEqual([state.theme, state.themeIcon, state.colorBg], ['light', SUN, '#f4f7f6']);

    await page.click('#theme-btn');
    state = await shellState(page);
    assert.deepEqual([state.theme, state.themeIcon, state.colorBg], ['dark', MOON, '#121212']);
    assert.equal((await readStorage(page))[STORAGE_KEYS.THEME], 'dark');
  });

  test('a stored unknown theme shows the light colours with the sun; a click stores "dark"', async () => {
    const { page } = await env.openPage('', { ...RECORDED, storage: { [STORAGE_KEYS.THEME]: 'sepia' } });
    let state = await shellState(page);
    assert.deepEqual([state.theme, state.themeIcon, state.colorBg], ['sepia', SUN, '#f4f7f6']);
    await page.click('#theme-btn');
    state = await shellState(page);
    assert.deepEqual([state.theme, state.themeIcon], ['dark', MOON]);
    assert.equal((await readStorage(page))[STORAGE_KEYS.THEME], 'dark');
  });
});

describe('language menu', () => {
  test('the trigger toggles the menu and a click elsewhere closes it', async () => {
    const { page } = await env.openPage('', RECORDED);
    await page.click('#lang-trigger');
    assert.equal((await shellState(page)).menuOpen, true);
    await page.click('#lang-trigger');
    assert.equal((await shellState(page)).menuOpen, false);
    await page.click('#lang-trigger');
    await page.click('#decks-title');
    assert.equal((await shellState(page)).menuOpen, false);
  });

  test('choosing the current language changes nothing and leaves the menu open', async () => {
    const { page } = await env.openPage('', RECORDED);
    await takeCalls(page);
    await page.click('#lang-trigger');
    await page.click('#lang-menu [data-lang="de"]');
    const state = await shellState(page);
    assert.deepEqual([state.menuOpen, state.lang, state.activeLangs], [true, 'de', ['de']]);
    assert.deepEqual(await takeCalls(page), []);
  });

  test('choosing another language closes the menu, re-renders the view and persists', async () => {
    const { page } = await env.openPage('', RECORDED);
    await takeCalls(page);
    await page.click('#lang-trigger');
    await page.click('#lang-menu [data-lang="it"]');
    const expected = {
      lang: 'it',
      flag: '🇮🇹',
      accountLabels: ['Aiuto', 'Impostazioni'],
      activeLangs: ['it'],
      menuOpen: false,
    };
    const pick = ({ lang, flag, accountLabels, activeLangs, menuOpen }) =>
      ({ lang, flag, accountLabels, activeLangs, menuOpen });
    assert.deepEqual(pick(await shellState(page)), expected);
    assert.deepEqual(await takeCalls(page), ['showDecks']);
    assert.equal((await readStorage(page))[STORAGE_KEYS.LANG], 'it');
    const checks = await page.evaluate(() => [...document.querySelectorAll('#lang-menu .item-check')]
      .map((check) => getComputedStyle(check).opacity));
    assert.deepEqual(checks, ['0', '0', '0', '1']);

    await page.reload();
    assert.deepEqual(pick(await shellState(page)), expected);
  });

  test('the re-render runs the entry operation of the visible view', async () => {
    const { page } = await env.openPage('', RECORDED);
    await page.evaluate(() => {
      document.getElementById('page-decks').classList.add('hidden');
      document.getElementById('page-stats').classList.remove('hidden');
      window.__calls.length = 0;
    });
    await page.click('#lang-trigger');
    await page.click('#lang-menu [data-lang="fr"]');
    assert.deepEqual(await takeCalls(page), ['showStats']);
  });
});

describe('routing', () => {
  const table = [
    ['decks', 'showDecks'],
    ['settings?x', 'showSettings'],
    ['', 'showDecks'],
    ['stats?deck=a1&mode=write', 'showStats'],
    ['decks?x', 'showDecks'],
    ['trainer?deck=a1&limit=10', 'showTrainer'],
    ['verbs', 'showDecks'],
    ['settings', 'showSettings'],
    ['constructor', 'showDecks'],
    ['Decks', 'showDecks'],
    ['stats', 'showStats'],
  ];

  test('each fragment runs exactly one entry operation, chosen by the part before "?"', async () => {
    const { page } = await env.openPage('', RECORDED);
    for (const [fragment, entry] of table) {
      assert.deepEqual(await routeTo(page, fragment), [entry], `#${fragment}`);
    }
  });

  test('every pass shows the streak badge and the account menu again', async () => {
    const { page } = await env.openPage('', RECORDED);
    await page.evaluate(() => {
      document.getElementById('streak-badge').style.display = 'none';
      document.querySelector('.account-dropdown').style.display = 'none';
    });
    await routeTo(page, 'settings');
    const display = await page.evaluate(() => [
      document.getElementById('streak-badge').style.display,
      document.querySelector('.account-dropdown').style.display,
    ]);
    assert.deepEqual(display, ['', '']);
  });

  test('clicking the logo on "#" routes nothing', async () => {
    const { page } = await env.openPage('#settings', RECORDED);
    await page.click('.logo');
    await page.waitForFunction(() => window.__calls.includes('showDecks'));
    await takeCalls(page);
    assert.equal(await page.evaluate(() => window.location.hash), '');
    await page.click('.logo');
    // Fragment changes are handled in order: a pass caused by the second
    // click would run before the one caused here.
    await changeFragment(page, 'stats');
    assert.deepEqual(await takeCalls(page), ['showStats']);
  });

  test('showPage shows one page container and hides every other one', async () => {
    const { page } = await env.openPage('', RECORDED);
    const visible = () => page.evaluate(() =>
      [...document.querySelectorAll('.page')].filter((p) => !p.classList.contains('hidden')).map((p) => p.id));
    assert.deepEqual(await visible(), ['page-decks']);
    for (const id of ['page-stats', 'page-settings', 'page-trainer', 'page-decks']) {
      await page.evaluate((id) => showPage(id), id);
      assert.deepEqual(await visible(), [id]);
    }
  });

  test('a pass started inside a pass returns at once', async () => {
    const { page } = await env.openPage('', RECORDED);
    await page.evaluate(() => {
      window.showStats = () => {
        window.__calls.push('showStats');
        handleRoute();
      };
    });
    assert.deepEqual(await routeTo(page, 'stats?deck=a1'), ['showStats']);
  });

  test('a failing view does not stop later passes', async () => {
    const { page, pageErrors } = await env.openPage('', RECORDED);
    await page.evaluate(() => {
      window.showTrainer = () => {
        window.__calls.push('showTrainer');
        throw new Error('trainer broke');
      };
    });
    assert.deepEqual(await routeTo(page, 'trainer?deck=a1'), ['showTrainer']);
    assert.deepEqual(await routeTo(page, 'settings'), ['showSettings']);
    assert.deepEqual(pageErrors.map((e) => e.message), ['trainer broke']);
  });

  test('a view that navigates while starting is routed in a fresh pass', async () => {
    const { page } = await env.openPage('', RECORDED);
    await page.evaluate(() => {
      window.__calls.length = 0;
      window.showTrainer = () => {
        window.__calls.push('showTrainer');
        navigate('');
      };
    });
    await page.evaluate(() => { window.location.hash = 'trainer'; });
    await page.waitForFunction(() => window.__calls.length >= 2);
    assert.deepEqual(await takeCalls(page), ['showTrainer', 'showDecks']);
  });
});

describe('confirmation dialog', () => {
  const MESSAGE = 'Apagar <b>tudo</b> & já?\u00a0Sim';

  async function openDialog(page) {
    await page.evaluate((message) => {
      window.__answer = 'pending';
      showConfirm(message).then((answer) => {
        window.__answer = answer;
      });
    }, MESSAGE);
    await page.waitForSelector('#confirm-overlay');
  }

  function dialogState(page) {
    return page.evaluate(() => ({
      answer: window.__answer,
      overlays: document.querySelectorAll('#confirm-overlay').length,
    }));
  }

  test('shows the escaped message and the two buttons in the current language', async () => {
    const { page } = await env.openPage('', { storage: { [STORAGE_KEYS.LANG]: 'fr' } });
    await openDialog(page);
    const dialog = await page.evaluate(() => {
      const overlay = document.getElementById('confirm-overlay');
      return {
        last: document.body.lastElementChild === overlay,
        className: overlay.className,
        message: overlay.querySelector('.confirm-popup .confirm-message').textContent,
        markup: overlay.querySelector('.confirm-message').innerHTML,
        buttons: [...overlay.querySelectorAll('.confirm-buttons button')].map((b) => [b.id, b.className, b.textContent]),
      };
    });
    assert.deepEqual(dialog, {
      last: true,
      className: 'confirm-overlay',
      message: MESSAGE,
      markup: 'Apagar &lt;b&gt;tudo&lt;/b&gt; &amp; já?&nbsp;Sim',
      buttons: [
        ['confirm-cancel', 'confirm-btn confirm-no', 'Annuler'],
        ['confirm-ok', 'confirm-btn confirm-yes', 'Confirmer'],
      ],
    });
  });

  const outcomes = [
    { name: 'confirm resolves true', click: (page) => page.click('#confirm-ok'), answer: true },
    { name: 'cancel resolves false', click: (page) => page.click('#confirm-cancel'), answer: false },
    { name: 'the backdrop resolves false', click: (page) => page.mouse.click(10, 10), answer: false },
    { name: 'Escape resolves false', click: (page) => page.keyboard.press('Escape'), answer: false },
  ];
  for (const { name, click, answer } of outcomes) {
    test(`${name} and removes the dialog`, async () => {
      const { page } = await env.openPage('');
      await openDialog(page);
      await click(page);
      await page.waitForFunction(() => window.__answer !== 'pending');
      assert.deepEqual(await dialogState(page), { answer, overlays: 0 });
    });
  }

  test('clicks on the message or the popup, and keys other than Escape, leave it open', async () => {
    const { page } = await env.openPage('');
    await openDialog(page);
    await page.click('.confirm-message');
    await page.click('.confirm-popup', { position: { x: 40, y: 12 } });
    await page.keyboard.press('a');
    await page.keyboard.press('ArrowDown');
    // The dialog closes inside the click handler, and the answer follows in a
    // microtask: both have run before this evaluation starts.
    assert.deepEqual(await dialogState(page), { answer: 'pending', overlays: 1 });
    await page.click('#confirm-cancel');
    await page.waitForFunction(() => window.__answer === false);
  });
});

describe('flashcard keys', () => {
  // state: which of the card, the answer buttons and the writing field take
  // part; keys: pressed in order; calls: what reached the trainer.
  const cases = [
    { name: 'Space turns the card', state: { card: true }, keys: ['Space'],
      calls: [['flip', 'flashcard']], prevented: [true] },
    { name: 'ArrowDown turns the card', state: { card: true }, keys: ['ArrowDown'],
      calls: [['flip', 'flashcard']], prevented: [true] },
    { name: 'Space without a card still does not scroll', state: {}, keys: ['Space', 'ArrowDown'],
      calls: [], prevented: [true, true] },
    { name: 'answer keys do nothing while the buttons are hidden', state: { card: true, controls: 'hidden' },
      keys: ['1', 'Enter', 'ArrowRight'], calls: [], prevented: [false, false, false] },
    { name: 'answer keys answer once the buttons show', state: { card: true, controls: 'shown' },
      keys: ['1', 'Enter', 'ArrowRight'], calls: [['submit', false], ['submit', true], ['submit', true]],
      prevented: [true, true, true] },
    { name: 'keys in the writing field reach the field', state: { card: true, controls: 'shown', input: true },
      keys: ['Space', '1', 'Enter', 'ArrowDown'], calls: [], prevented: [false, false, false, false],
      typed: ' 1' },
  ];

  for (const { name, state, keys, calls, prevented, typed } of cases) {
    test(name, async () => {
      const { page } = await env.openPage('', RECORDED);
      await page.evaluate((state) => {
        document.getElementById('page-decks').classList.add('hidden');
        document.getElementById('page-trainer').classList.remove('hidden');
        const content = document.getElementById('trainer-content');
        content.innerHTML =
          (state.card ? '<div id="flashcard"></div>' : '') +
          (state.controls ? `<div id="controls" class="${state.controls === 'hidden' ? 'hidden' : ''}"></div>` : '') +
          (state.input ? '<input id="write-input">' : '');
        window.__keys = [];
        window.__prevented = [];
        window.flipCard = (event) => window.__keys.push(['flip', event.target.id]);
        window.submitAnswer = (correct) => window.__keys.push(['submit', correct]);
        window.addEventListener('keydown', (event) => window.__prevented.push(event.defaultPrevented));
      }, state);
      if (state.input) await page.focus('#write-input');
      for (const key of keys) await page.keyboard.press(key);
      const result = await page.evaluate(() => ({
        calls: window.__keys,
        prevented: window.__prevented,
        typed: document.getElementById('write-input')?.value,
      }));
      assert.deepEqual(result, { calls, prevented, typed });
    });
  }
});

describe('legal and help pages', () => {
  const links = [
    ['#app-footer a:nth-child(1)', '/impressum.php'],
    ['#app-footer a:nth-child(2)', '/agb.php'],
    ['#app-footer a:nth-child(3)', '/datenschutz.php'],
    ['#account-menu .dropdown-item:nth-child(1)', '/faq.php'],
  ];

  function recordOpens() {
    window.__opened = [];
    window.open = (url, target) => {
      window.__opened.push([url, target]);
      return null;
    };
  }

  async function clickLink(page, selector) {
    if (selector.startsWith('#account-menu')) await page.hover('.account-dropdown');
    await page.click(selector);
  }

  for (const lang of ['de', 'fr', 'xx']) {
    test(`browser runtime, language "${lang}": a new window on the vendor's page, no route`, async () => {
      const origin = buildVendorOrigin();
      const { page } = await env.openPage('#stats?deck=a1', { ...RECORDED, storage: { [STORAGE_KEYS.LANG]: lang } });
      await page.evaluate(recordOpens);
      await takeCalls(page);
      for (const [selector] of links) await clickLink(page, selector);
      const opened = await page.evaluate(() => window.__opened);
      assert.deepEqual(opened, links.map(([, p]) => [`${origin}${p}?lang=${lang}`, '_blank']));
      for (const [url] of opened) assert.equal(url.split('lang=').length, 2);
      assert.equal(await page.evaluate(() => window.location.hash), '#stats?deck=a1');
      assert.deepEqual(await takeCalls(page), []);
    });
  }

  test('the vendor origin is the build setting, an https origin', async () => {
    const origin = buildVendorOrigin();
    assert.match(origin, /^https:\/\/[^/?#]+$/);
    const { page } = await env.openPage('', RECORDED);
    assert.equal(await page.evaluate(() => VENDOR_ORIGIN), origin);
  });

  function installOpenUrlBridge(reject) {
    window.__invoked = [];
    window.__VOCANTA__ = {
      core: {
        invoke(cmd, args) {
          window.__invoked.push([cmd, args]);
          if (cmd === 'open_url' && !reject) return Promise.resolve(null);
          return Promise.reject('open: no handler for the address');
        },
      },
    };
  }

  for (const reject of [false, true]) {
    test(`desktop runtime: open_url through the bridge${reject ? ', a failure changes nothing' : ''}`, async () => {
      const origin = buildVendorOrigin();
      const { page, pageErrors } = await env.openPage('', {
        replace: WITHOUT_VIEWS,
        storage: { [STORAGE_KEYS.LANG]: 'it' },
        init: installOpenUrlBridge,
        initArg: reject,
      });
      await page.evaluate(recordOpens);
      for (const [selector] of links) await clickLink(page, selector);
      // A rejection nobody handles is reported once the task that made it
      // ends; a task queued now runs after that report.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve)));
      const state = await page.evaluate(() => ({
        invoked: window.__invoked.filter(([cmd]) => cmd === 'open_url'),
        opened: window.__opened,
        hash: window.location.hash,
      }));
      assert.deepEqual(state, {
        invoked: links.map(([, p]) => ['open_url', { url: `${origin}${p}?lang=it` }]),
        opened: [],
        hash: '',
      });
      assert.deepEqual(pageErrors, []);
    });
  }
});

describe('layout', () => {
  for (const size of [{ width: 600, height: 500 }, { width: 1200, height: 900 }, { width: 1920, height: 1080 }]) {
    test(`at ${size.width} by ${size.height} the column is centred and at most 720 px, the footer in the corner`, async () => {
      const { page } = await env.openPage('', RECORDED);
      await page.setViewportSize(size);
      const boxes = await page.evaluate(() => {
        const rect = (el) => el.getBoundingClientRect().toJSON();
        return {
          app: rect(document.getElementById('app')),
          footer: rect(document.getElementById('app-footer')),
          viewport: document.documentElement.clientWidth,
        };
      });
      assert.ok(boxes.app.width <= 720, `column ${boxes.app.width} px`);
      assert.ok(Math.abs(boxes.app.left - (boxes.viewport - boxes.app.right)) <= 1, 'column centred');
      assert.equal(Math.round(size.width - boxes.footer.right), 12);
      assert.equal(Math.round(size.height - boxes.footer.bottom), 8);
    });
  }
});
