// Verb hints and their popup in the page: what a click on a hint opens, in
// which language, and how the popup closes and is replaced.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startPageEnv, STORAGE_KEYS } from './harness.mjs';

let env;
before(async () => {
  env = await startPageEnv();
});
after(() => env.close());

// Opens the deck list in `lang` and shows `phrase` with its hints in a test
// area, as the back of a flashcard would. Clicks that leave the area's hints
// are counted in window.areaClicks.
async function showPhrase(phrase, { lang = 'de', verbs } = {}) {
  const opened = await env.openPage('', { storage: { [STORAGE_KEYS.LANG]: lang } });
  if (verbs) {
    await opened.page.route('**/data/verbs.json', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(verbs) }));
  }
  await opened.page.evaluate(async (text) => {
    await loadVerbs();
    const area = document.createElement('div');
    area.id = 'hint-area';
    area.innerHTML = highlightVerbs(text);
    window.areaClicks = 0;
    area.addEventListener('click', () => window.areaClicks++);
    document.body.append(area);
  }, phrase);
  return opened;
}

// The open popups, each as the texts it shows.
function readPopups(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.verb-popup-overlay')].map((overlay) => ({
      infinitive: overlay.querySelector('.vp-infin')?.textContent,
      translation: overlay.querySelector('.vp-trans')?.textContent,
      header: overlay.querySelector('.vp-header')?.textContent,
      tables: [...overlay.querySelectorAll('.vp-table')].map((table) => ({
        caption: table.querySelector('caption').textContent,
        rows: [...table.querySelectorAll('tr')].map((row) => [
          row.querySelector('.vp-person').textContent,
          row.querySelector('.vp-form').textContent,
        ]),
      })),
      close: overlay.querySelector('.vp-close')?.textContent,
      last: overlay === document.body.lastElementChild,
    })),
  );
}

describe('the popup of a hint', () => {
  test('"Foi um prazer." opens ser in German, with both tables, without reaching the card', async () => {
    const { page, pageErrors } = await showPhrase('Foi um prazer.');
    assert.deepEqual(
      await page.evaluate(() => [...document.querySelectorAll('#hint-area .verb-highlight')].map((el) => [el.textContent, el.dataset.verbIdx])),
      [['Foi', '0']],
    );
    await page.click('.verb-highlight');
    assert.deepEqual(await readPopups(page), [
      {
        infinitive: 'ser',
        translation: 'sein (dauerhaft)',
        header: 'ser sein (dauerhaft)',
        tables: [
          {
            caption: 'Presente',
            rows: [['eu', 'sou'], ['tu', 'és'], ['ele/ela/você', 'é'], ['nós', 'somos'], ['vocês/eles/elas', 'são']],
          },
          {
            caption: 'Pretérito Perfeito',
            rows: [['eu', 'fui'], ['tu', 'foste'], ['ele/ela/você', 'foi'], ['nós', 'fomos'], ['vocês/eles/elas', 'foram']],
          },
        ],
        close: '\u00D7',
        last: true,
      },
    ]);
    assert.equal(await page.evaluate(() => window.areaClicks), 0);
    assert.deepEqual(pageErrors, []);
  });

  test('Italian dizer shows "dire"; a second hint replaces the popup', async () => {
    const { page } = await showPhrase('Diz que sim, vai!', { lang: 'it' });
    await page.click('.verb-highlight >> text=Diz');
    assert.deepEqual((await readPopups(page)).map((p) => [p.infinitive, p.translation]), [['dizer', 'dire']]);
    // The layer covers the page; the second hint is opened as a click on it would.
    await page.evaluate(() => document.querySelectorAll('#hint-area .verb-highlight')[1].click());
    assert.deepEqual((await readPopups(page)).map((p) => [p.infinitive, p.translation]), [['ir', 'andare']]);
  });

  test('clicks inside the box keep it; the layer outside and the close button close it', async () => {
    const { page } = await showPhrase('Como está?');
    assert.equal(await page.evaluate(() => document.querySelector('#hint-area').innerHTML),
      'Como <button type="button" class="verb-highlight" data-verb-idx="1" onclick="showVerbPopup(1, event)">está</button>?');
    await page.click('.verb-highlight');
    await page.click('.vp-table >> nth=0');
    await page.click('.vp-header');
    assert.equal((await readPopups(page)).length, 1);
    await page.mouse.click(10, 10);
    assert.equal((await readPopups(page)).length, 0);
    await page.click('.verb-highlight');
    await page.click('.vp-close');
    assert.equal((await readPopups(page)).length, 0);
  });
});

describe('a table of other content', () => {
  const verbs = {
    irregular_verbs: [
      {
        infinitiv: 'pôr <b>',
        translations: { en: 'to put <i>', de: '' },
        present: { eu: 'ponho', tu: '', nos: 'pomos' },
      },
      { infinitiv: 'nada', present: { eu: 'nado' } },
    ],
  };

  test('no translation for the language falls back to English; missing tenses and persons are left out; texts stay plain', async () => {
    const { page } = await showPhrase('Ponho a mesa.', { lang: 'fr', verbs });
    await page.click('.verb-highlight');
    const [popup] = await readPopups(page);
    assert.equal(popup.infinitive, 'pôr <b>');
    assert.equal(popup.translation, 'to put <i>');
    assert.deepEqual(popup.tables, [{ caption: 'Presente', rows: [['eu', 'ponho'], ['nós', 'pomos']] }]);
  });

  test('a verb without any translation shows none', async () => {
    const { page } = await showPhrase('Nado.', { lang: 'de', verbs });
    await page.click('.verb-highlight');
    const [popup] = await readPopups(page);
    assert.equal(popup.translation, '');
    assert.equal(popup.infinitive, 'nada');
  });
});
