// The update banner and install button against a stand-in for the desktop
// program's bridge: the stand-in records every call and holds the install's
// answer until the test settles it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startPageEnv, STORAGE_KEYS } from './harness.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

// Runs before the page's scripts. `check` is what "plugin:updater|check"
// answers: { value } or { error }. Other commands reject, which the data
// layer reads as "no file".
function desktopStandIn(check) {
  window.__calls = [];
  const settled = [];
  window.__install = null;
  // Resolves once the check's answer and everything the page did with it
  // have run (a timer runs after every pending reaction).
  window.__checkDone = new Promise((resolve) => settled.push(resolve));
  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage;
    }
  }
  async function invoke(cmd, args) {
    window.__calls.push({ cmd, args });
    if (cmd === 'plugin:updater|check') {
      const answer = 'error' in check ? Promise.reject(check.error) : Promise.resolve(check.value);
      answer.finally(() => setTimeout(settled[0])).catch(() => {});
      return answer;
    }
    if (cmd === 'plugin:updater|download_and_install') {
      return new Promise((resolve, reject) => {
        window.__install = { resolve, reject, channel: args.onEvent instanceof Channel };
      });
    }
    throw 'unknown command';
  }
  window.__VOCANTA__ = { core: { invoke, Channel } };
}

const RECORD = {
  rid: 3,
  currentVersion: '0.1.0',
  version: '0.2.0',
  date: null,
  body: null,
  rawJson: { version: '0.2.0' },
};

function openDesktop(hash, check) {
  return env.openPage(hash, {
    storage: { [STORAGE_KEYS.LANG]: 'en' },
    init: desktopStandIn,
    initArg: check,
  });
}

function updateCalls(page) {
  return page.evaluate(() =>
    window.__calls.filter(({ cmd }) => cmd.startsWith('plugin:updater|')).map(({ cmd, args }) => ({
      cmd,
      rid: args?.rid,
    })));
}

function banner(page) {
  return page.evaluate(() => {
    const element = document.getElementById('update-banner');
    if (!element) return null;
    const button = element.querySelector('.update-btn');
    return {
      className: element.className,
      next: element.nextElementSibling?.id,
      parts: [...element.querySelector('.update-banner-inner').children].map((c) => c.className),
      icon: element.querySelector('.update-icon').textContent,
      text: element.querySelector('.update-text').textContent,
      button: button.textContent,
      disabled: button.disabled,
      close: element.querySelector('.update-close').textContent,
      position: getComputedStyle(element).position,
    };
  });
}

function failureLine(page) {
  return page.evaluate(() => document.querySelector('#update-banner .update-error')?.textContent ?? null);
}

describe('update banner', () => {
  test('a newer version shows the banner before the visible view', async () => {
    const { page, consoleLines } = await openDesktop('', { value: RECORD });
    await page.evaluate(() => window.__checkDone);
    assert.deepEqual(await banner(page), {
      className: 'update-banner',
      next: 'page-decks',
      parts: ['update-icon', 'update-text', 'update-btn', 'update-close'],
      icon: '🔄',
      text: 'Update 0.2.0 available!',
      button: 'Download & Install',
      disabled: false,
      close: '×',
      position: 'fixed',
    });
    assert.deepEqual(await updateCalls(page), [{ cmd: 'plugin:updater|check', rid: undefined }]);
    assert.equal(consoleLines.filter((l) => l.startsWith('Update')).length, 0);

    // With the deck list hidden, the banner goes before the view in sight,
    // and a new banner replaces the old one.
    const placed = await page.evaluate(() => {
      showPage('page-settings');
      showUpdateBanner('0.3.0');
      return [...document.querySelectorAll('.update-banner')].map((element) =>
        [element.nextElementSibling.id, element.querySelector('.update-text').textContent]);
    });
    assert.deepEqual(placed, [['page-settings', 'Update 0.3.0 available!']]);
  });

  test('no banner and no console line when there is no newer version', async () => {
    const { page, consoleLines } = await openDesktop('', { value: null });
    await page.evaluate(() => window.__checkDone);
    assert.equal(await banner(page), null);
    assert.equal(consoleLines.filter((l) => l.startsWith('Update')).length, 0);
  });

  test('a failed check writes one console line and shows nothing', async () => {
    const { page, consoleLines } = await openDesktop('', { error: 'the manifest has no entry' });
    await page.evaluate(() => window.__checkDone);
    assert.equal(await banner(page), null);
    assert.deepEqual(consoleLines.filter((l) => l.startsWith('Update')),
      ['Update check failed (non-critical): the manifest has no entry']);
  });

  test('the version is shown as text, and close removes the banner', async () => {
    const { page } = await openDesktop('', { value: { ...RECORD, version: '<b>9.0.0</b>' } });
    await page.evaluate(() => window.__checkDone);
    assert.equal((await banner(page)).text, 'Update <b>9.0.0</b> available!');
    // Replacement patterns in a version are plain text too.
    await page.evaluate(() => showUpdateBanner("$&$'$`$$1"));
    assert.equal((await banner(page)).text, "Update $&$'$`$$1 available!");
    await page.click('#update-banner .update-close');
    assert.equal(await banner(page), null);
  });
});

describe('install button', () => {
  test('one click downloads once, with the button disabled until the answer', async () => {
    const { page, consoleLines } = await openDesktop('', { value: RECORD });
    await page.evaluate(() => window.__checkDone);
    await page.click('#update-banner .update-btn');
    await page.evaluate(() => startUpdate());  // a second click while the first runs
    assert.deepEqual(await updateCalls(page), [
      { cmd: 'plugin:updater|check', rid: undefined },
      { cmd: 'plugin:updater|download_and_install', rid: 3 },
    ]);
    assert.equal(await page.evaluate(() => window.__install.channel), true);
    const running = await banner(page);
    assert.equal(running.button, '⏳ Downloading…');
    assert.equal(running.disabled, true);

    // Failure: the button comes back for another try.
    await page.evaluate(() => {
      window.__install.reject('signature: the signature does not match the file');
      return new Promise((resolve) => setTimeout(resolve));
    });
    const failed = await banner(page);
    assert.equal(failed.button, 'Download & Install');
    assert.equal(failed.disabled, false);
    assert.equal(await failureLine(page), 'The update could not be verified and was not installed.');
    assert.deepEqual(consoleLines.filter((l) => l.startsWith('Update')),
      ['Update failed: signature: the signature does not match the file']);

    // Success on the next try removes the banner; the reason goes as it starts.
    await page.click('#update-banner .update-btn');
    assert.equal(await failureLine(page), null);
    await page.evaluate(() => {
      window.__install.resolve(null);
      return new Promise((resolve) => setTimeout(resolve));
    });
    assert.equal(await banner(page), null);
    assert.equal((await updateCalls(page)).length, 3);
  });
});

describe('failure reasons', () => {
  test('each kind of failure is said in words in the learner\'s language', async () => {
    const cases = [
      ['folder: the folder /opt/Vocanta cannot be changed by this user (Permission denied)', {
        en: 'Vocanta’s folder cannot be changed by you. Move it into your home folder, or install the package.',
        de: 'Den Ordner von Vocanta kannst du nicht ändern. Verschiebe ihn in deinen persönlichen Ordner oder installiere das Paket.',
      }],
      ['download: the server answered with status 503', { en: 'The download failed. Please try again later.' }],
      ['signature: the archive is signed as "vocanta 0.1.9 linux-x86_64"', {
        en: 'The update could not be verified and was not installed.',
      }],
      ['unpack: link leaving the folder refused: esc', { en: 'The update could not be installed.' }],
      ['an update is already running', { it: 'Non è stato possibile installare l’aggiornamento.' }],
    ];
    for (const [error, expected] of cases) {
      for (const [lang, text] of Object.entries(expected)) {
        const { page, consoleLines } = await env.openPage('', {
          storage: { [STORAGE_KEYS.LANG]: lang },
          init: desktopStandIn,
          initArg: { value: RECORD },
        });
        await page.evaluate(() => window.__checkDone);
        await page.click('#update-banner .update-btn');
        await page.evaluate((message) => {
          window.__install.reject(message);
          return new Promise((resolve) => setTimeout(resolve));
        }, error);
        assert.equal(await failureLine(page), text, `${lang}: ${error}`);
        assert.deepEqual(consoleLines.filter((l) => l.startsWith('Update')), [`Update failed: ${error}`]);
        await page.close();
      }
    }
  });
});

describe('outside the desktop program', () => {
  test('the browser and a mobile shell make no update request', async () => {
    const mobile = () => {
      window.VocantaMobileFiles = {
        readFile: () => Promise.reject(new Error('none')),
        writeFile: () => Promise.resolve(),
      };
    };
    for (const init of [undefined, mobile]) {
      const opened = await env.openPage('', { storage: { [STORAGE_KEYS.LANG]: 'en' }, init });
      const origin = new URL(env.baseUrl).origin;
      const requests = [];
      opened.page.on('request', (request) => requests.push(request.url()));
      const runtime = await opened.page.evaluate(async () => {
        await checkForUpdate();
        return getRuntime();
      });
      assert.equal(runtime, init ? 'mobile-shell' : 'browser');
      assert.equal(await banner(opened.page), null);
      assert.deepEqual(requests.filter((url) => !url.startsWith(origin)), []);
      assert.equal(opened.consoleLines.filter((l) => l.startsWith('Update')).length, 0);
    }
  });
});
