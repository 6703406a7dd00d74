// The settings view in the browser runtime: what it shows from the store,
// the sound switch, the window-size list (with a stand-in bridge where a
// resize is asked for), the streak field, the keyboard, and the full reset
// with its dialog and its failure.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { dataFileKey, readStorage, startPageEnv, STORAGE_KEYS } from './harness.mjs';

const DOC_KEY = dataFileKey('app_data.json');
const LIST_KEY = dataFileKey('user_custom.json');
const { SETTINGS, STREAK, THEME, LANG, CUSTOM_LIST } = STORAGE_KEYS;

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

const openSettings = (storage = {}, options = {}) =>
  env.openPage('#settings', { storage: { [LANG]: 'en', ...storage }, ...options });

function readView(page) {
  return page.evaluate(() => ({
    soundOn: document.getElementById('mute-toggle').checked,
    size: document.getElementById('resolution-select').value,
    sizes: [...document.querySelectorAll('#resolution-select option')].map((o) => `${o.value}=${o.textContent}`),
    streak: document.getElementById('streak-input').value,
  }));
}

const choose = (page, value) => page.selectOption('#resolution-select', value);

describe('what the view shows', () => {
  test('an empty store: sound on, "Default", streak 0', async () => {
    const { page, pageErrors } = await openSettings();
    assert.deepEqual(await readView(page), {
      soundOn: true,
      size: '',
      sizes: [
        '=Default',
        '1024x768=1024 × 768',
        '1280x720=1280 × 720',
        '1280x800=1280 × 800',
        '1366x768=1366 × 768',
        '1440x900=1440 × 900',
        '1920x1080=1920 × 1080',
      ],
      streak: '0',
    });
    assert.deepEqual(await page.isHidden('#page-decks'), true);
    assert.deepEqual(pageErrors, []);
  });

  test('stored values are shown; a size that is no row and an unreadable record fall back', async () => {
    const cases = [
      [{ [SETTINGS]: '{"muted":true,"windowSize":{"w":1366,"h":768}}', [STREAK]: '{"count":42,"lastDate":"2026-01-01"}' }, false, '1366x768', '42'],
      [{ [SETTINGS]: '{"muted":false,"windowSize":{"w":800,"h":600}}' }, true, '', '0'],
      [{ [SETTINGS]: '{"muted":tru' }, true, '', '0'],
      // Only true silences the sounds, so only true shows the switch off.
      [{ [SETTINGS]: '{"muted":"yes"}' }, true, '', '0'],
      [{ [SETTINGS]: '{"muted":1}' }, true, '', '0'],
      // A count that is no number: the record reads as never practised.
      [{ [STREAK]: '{"count":"many","lastDate":"2026-01-01"}' }, true, '', '0'],
    ];
    for (const [storage, soundOn, size, streak] of cases) {
      const { page } = await openSettings(storage);
      const view = await readView(page);
      assert.deepEqual([view.soundOn, view.size, view.streak], [soundOn, size, streak], JSON.stringify(storage));
      assert.equal(await page.evaluate(() => isMuted()), !soundOn, JSON.stringify(storage));
    }
  });
});

describe('sound', () => {
  test('switching off stores muted true; an unknown member survives in its place', async () => {
    const cases = [
      [{}, '{"muted":true,"windowSize":null}'],
      [
        { [SETTINGS]: '{"volume":0.5,"windowSize":{"w":1024,"h":768},"muted":false}' },
        '{"muted":true,"windowSize":{"w":1024,"h":768},"volume":0.5}',
      ],
    ];
    for (const [storage, stored] of cases) {
      const { page } = await openSettings(storage);
      assert.equal(await page.evaluate(() => isMuted()), false);
      await page.click('.toggle-switch');
      assert.equal((await readStorage(page))[SETTINGS], stored);
      assert.equal(await page.evaluate(() => isMuted()), true);
      await page.click('.toggle-switch');
      assert.equal(await page.evaluate(() => isMuted()), false);
    }
  });
});

describe('playing the recording on turning', () => {
  test('absent means on; the switch stores `autoplay` after the other members and keeps an unknown one', async () => {
    const cases = [
      [{}, true, '{"muted":false,"windowSize":null,"autoplay":false}', '{"muted":false,"windowSize":null,"autoplay":true}'],
      [
        { [SETTINGS]: '{"volume":0.5,"muted":true}' },
        true,
        '{"muted":true,"windowSize":null,"volume":0.5,"autoplay":false}',
        '{"muted":true,"windowSize":null,"volume":0.5,"autoplay":true}',
      ],
      [
        { [SETTINGS]: '{"muted":false,"windowSize":null,"autoplay":false}' },
        false,
        '{"muted":false,"windowSize":null,"autoplay":true}',
        '{"muted":false,"windowSize":null,"autoplay":false}',
      ],
    ];
    for (const [storage, on, afterOne, afterTwo] of cases) {
      const { page, pageErrors } = await openSettings(storage);
      const shown = () => page.evaluate(() => [document.getElementById('autoplay-toggle').checked, playsOnTurn()]);
      assert.deepEqual(await shown(), [on, on], JSON.stringify(storage));
      await page.click('.toggle-switch:has(#autoplay-toggle)');
      assert.equal((await readStorage(page))[SETTINGS], afterOne);
      assert.deepEqual(await shown(), [!on, !on]);
      await page.click('.toggle-switch:has(#autoplay-toggle)');
      assert.equal((await readStorage(page))[SETTINGS], afterTwo);
      assert.deepEqual(pageErrors, []);
    }
  });

  test('the row sits below the sound row, named by its label in each language', async () => {
    const texts = {
      en: 'Play the recording when a card turns',
      de: 'Aufnahme beim Umdrehen abspielen',
      fr: 'Lire l’enregistrement quand la carte se retourne',
      it: 'Riprodurre la registrazione quando la carta si gira',
    };
    for (const [lang, label] of Object.entries(texts)) {
      const { page } = await openSettings({ [LANG]: lang });
      const rows = await page.evaluate(() =>
        [...document.querySelectorAll('.settings-item input, .settings-item select')].map((control) => control.id));
      assert.deepEqual(rows.slice(0, 3), ['mute-toggle', 'autoplay-toggle', 'resolution-select']);
      assert.equal(await page.getByRole('checkbox', { name: label, exact: true }).count(), 1, lang);
    }
  });
});

describe('window size', () => {
  // A stand-in bridge that records resize requests; file reads find nothing
  // and a resize fails when the test says so.
  function recordingBridge() {
    window.__resizes = [];
    window.__failResize = false;
    window.__VOCANTA__ = {
      core: {
        invoke: async (cmd, args) => {
          if (cmd === 'resize_window') {
            window.__resizes.push(args);
            if (window.__failResize) throw 'no main window';
            return null;
          }
          throw 'read: not found';
        },
      },
    };
  }

  test('in the program a size is stored and asked of the host; "Default" stores null and resizes nothing', async () => {
    const { page } = await openSettings({}, { init: recordingBridge });
    const steps = [
      ['1280x800', { w: 1280, h: 800 }, [{ width: 1280, height: 800 }]],
      ['', null, []],
      ['1920x1080', { w: 1920, h: 1080 }, [{ width: 1920, height: 1080 }]],
    ];
    for (const [value, windowSize, resizes] of steps) {
      await page.evaluate(() => { window.__resizes = []; });
      await choose(page, value);
      const stored = JSON.parse((await readStorage(page))[SETTINGS]);
      assert.deepEqual(stored, { muted: false, windowSize }, value);
      assert.deepEqual(await page.evaluate(() => window.__resizes), resizes, value);
    }
    // opening the view again preselects the stored size
    await page.evaluate(() => showSettings());
    assert.equal((await readView(page)).size, '1920x1080');
  });

  test('a failed resize is swallowed and the choice stays stored', async () => {
    const { page, pageErrors } = await openSettings({}, { init: recordingBridge });
    await page.evaluate(() => { window.__failResize = true; });
    const logged = page.waitForEvent('console', (msg) => msg.text().startsWith('tryResizeWindow failed:'));
    await choose(page, '1024x768');
    assert.equal((await logged).text(), 'tryResizeWindow failed: no main window');
    assert.deepEqual(JSON.parse((await readStorage(page))[SETTINGS]).windowSize, { w: 1024, h: 768 });
    assert.deepEqual(pageErrors, []);
  });

  test('in the browser a size is stored and nothing else happens; a value that does not parse is ignored', async () => {
    const { page, pageErrors } = await openSettings();
    await choose(page, '1280x800');
    assert.equal((await readStorage(page))[SETTINGS], '{"muted":false,"windowSize":{"w":1280,"h":800}}');
    await page.evaluate(() => applyResolution('widexhigh'));
    await page.evaluate(() => applyResolution('1280'));
    assert.equal((await readStorage(page))[SETTINGS], '{"muted":false,"windowSize":{"w":1280,"h":800}}');
    assert.deepEqual(pageErrors, []);
  });

  test('arrow keys change the focused window-size list', async () => {
    const { page } = await openSettings();
    await page.focus('#resolution-select');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal((await readView(page)).size, '1280x720');
    assert.deepEqual(JSON.parse((await readStorage(page))[SETTINGS]).windowSize, { w: 1280, h: 720 });
    await page.keyboard.press('ArrowUp');
    assert.equal((await readView(page)).size, '1024x768');
  });
});

describe('streak field', () => {
  test('a typed count is stored with today and shown on the badge', async () => {
    const { page } = await openSettings();
    await page.fill('#streak-input', '30');
    await page.dispatchEvent('#streak-input', 'change');
    const stored = JSON.parse((await readStorage(page))[STREAK]);
    assert.equal(stored.count, 30);
    assert.equal(stored.lastDate, await page.evaluate(() => todayStr()));
    assert.equal(await page.textContent('#streak-badge .streak-num'), '30');
    assert.equal(await page.getAttribute('#streak-badge .streak-icon', 'class'), 'streak-icon streak-master');
  });
});

describe('reset all data', () => {
  const PROGRESS_DOC = {
    word_progress: { 'Olá, tudo bem?': { lvl: 6, next: 1 } },
    word_progress_write: { 'Olá, tudo bem?': { lvl: 2, next: 1 } },
    'vc_session:smalltalk:10:flash': { cardIds: ['Olá, tudo bem?'], history: [], ignore: [] },
    'vc_session:smalltalk:10': { cardIds: [], history: [], ignore: [] },
    vc_deck_order: { smalltalk: 0, a1: 1 },
    other: 'kept',
  };
  const STORE = {
    [THEME]: 'light',
    [LANG]: 'en',
    [SETTINGS]: '{"muted":true,"windowSize":{"w":1024,"h":768}}',
    [STREAK]: '{"count":12,"lastDate":"2026-01-01"}',
    [CUSTOM_LIST]: 'old',
    [DOC_KEY]: JSON.stringify(PROGRESS_DOC),
    [LIST_KEY]: '["Olá, tudo bem?"]',
  };

  test('cancel or a click on the backdrop changes nothing', async () => {
    const { page } = await openSettings(STORE);
    for (const close of [() => page.click('#confirm-cancel'), () => page.mouse.click(5, 5)]) {
      await page.click('.reset-link');
      assert.equal(
        await page.textContent('.confirm-message'),
        'Delete ALL progress, settings, and streak data? This cannot be undone.',
      );
      await close();
      await page.waitForSelector('#confirm-overlay', { state: 'detached' });
      assert.deepEqual(await readStorage(page), STORE);
      assert.equal(await page.evaluate(() => window.location.hash), '#settings');
    }
  });

  test('a confirmed reset: every deck at 0 %, badge 0, defaults next visit, theme and language kept', async () => {
    const { page } = await openSettings(STORE);
    await page.waitForSelector('#streak-badge .streak-num');
    assert.equal(await page.textContent('#streak-badge .streak-num'), '12');
    await page.click('.reset-link');
    await page.click('#confirm-ok');
    await page.waitForSelector('#page-decks:not(.hidden) #deck-list .deck-card');
    const percents = await page.$$eval('#deck-list .progress-label', (labels) => labels.map((l) => l.textContent));
    assert.ok(percents.length > 1);
    assert.ok(percents.every((pct) => pct === '0%'), percents.join(' '));
    assert.equal(await page.textContent('#streak-badge .streak-num'), '0');
    assert.equal(await page.getAttribute('#streak-badge .streak-icon', 'class'), 'streak-icon streak-beginner');

    const stored = await readStorage(page);
    assert.deepEqual(JSON.parse(stored[DOC_KEY]), { other: 'kept' });
    assert.deepEqual(
      Object.keys(stored).sort(),
      [DOC_KEY, LIST_KEY, LANG, THEME].sort(),
    );
    assert.equal(stored[THEME], 'light');
    assert.equal(stored[LANG], 'en');
    assert.equal(stored[LIST_KEY], '["Olá, tudo bem?"]');

    await page.evaluate(() => { window.location.hash = '#settings'; });
    await page.waitForSelector('#page-settings:not(.hidden) #resolution-select');
    const view = await readView(page);
    assert.deepEqual([view.soundOn, view.size, view.streak], [true, '', '0']);
  });

  test('a failing data-file write shows the red line and keeps streak and settings', async () => {
    const failWrite = (key) => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name, value) {
        if (name === key && window.__failWrites) throw new Error('disk full');
        return setItem.call(this, name, value);
      };
    };
    const { page } = await openSettings(STORE, { init: failWrite, initArg: DOC_KEY });
    await page.evaluate(() => { window.__failWrites = true; });
    for (const lines of [1, 2]) {
      await page.click('.reset-link');
      await page.click('#confirm-ok');
      await page.waitForFunction((n) => document.querySelectorAll('.settings-error').length === n, lines);
    }
    const errors = await page.$$eval('#settings-content > .settings-error', (els) =>
      els.map((el) => [el.textContent, getComputedStyle(el).color, el === el.parentElement.lastElementChild]),
    );
    assert.deepEqual(errors, [
      ['Fehler: disk full', 'rgb(210, 54, 56)', false],
      ['Fehler: disk full', 'rgb(210, 54, 56)', true],
    ]);
    assert.deepEqual(await readStorage(page), STORE);
    assert.equal(await page.evaluate(() => window.location.hash), '#settings');
    assert.equal(await page.textContent('#streak-badge .streak-num'), '12');
  });
});
