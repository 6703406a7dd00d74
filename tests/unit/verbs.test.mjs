// The verb table's loading and the markup of verb hints on a flashcard's back.
// The cutting rule's cases and the count of hinted shipped phrases are content
// checks (tests/content/verbs.test.mjs), run through this same page code.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadPage, pageValue } from './load-page.mjs';
import { webFetch } from './web-fetch.mjs';

const SER = 0;
const ESTAR = 1;
const PODER = 5;

function pageWith(overrides) {
  const net = webFetch(overrides);
  const page = loadPage(['decks.js', 'trainer.js'], { globals: { fetch: net.fetch } });
  return { page, net };
}

// [text, verb position] of each hint in the markup, and the visible text.
function readMarkup(markup) {
  const hints = [...markup.matchAll(/<button type="button" class="verb-highlight" data-verb-idx="(\d+)" onclick="showVerbPopup\(\1, event\)">([^<]*)<\/button>/g)]
    .map((m) => [m[2], Number(m[1])]);
  const visible = markup.replace(/<[^>]+>/g, '').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  return { hints, visible };
}

describe('verb hints in the markup', () => {
  const { page } = pageWith();
  const loaded = page.loadVerbs();

  const cases = [
    ['Foi um prazer.', [['Foi', SER]]],
    ['Como está?', [['está', ESTAR]]],
    ['Pode dar-me o talão?', [['Pode', PODER]]],
    ['Sim,está bem', [[',está', ESTAR]]],
    ['É muito caro.', [['É', SER]]],
    ['Diz-me onde estás.', [['estás', ESTAR]]],
    ['Queria um café, por favor.', []],
  ];

  test('each hinted piece is marked with its verb; the visible text is the phrase', async () => {
    await loaded;
    for (const [phrase, hints] of cases) {
      const { hints: found, visible } = readMarkup(page.highlightVerbs(phrase));
      assert.deepEqual(found, hints, phrase);
      assert.equal(visible, phrase, phrase);
    }
  });

  test('the mark after a form stays outside the hint', async () => {
    await loaded;
    assert.equal(
      page.highlightVerbs('Como está?'),
      'Como <button type="button" class="verb-highlight" data-verb-idx="1" onclick="showVerbPopup(1, event)">está</button>?',
    );
  });

  test('phrase text is escaped, inside and outside a hint', async () => {
    await loaded;
    assert.equal(
      page.highlightVerbs('<b>é</b> & sou<i>'),
      '&lt;b&gt;é&lt;/b&gt; &amp; sou&lt;i&gt;',
    );
    assert.equal(page.highlightVerbs('Sou <x>'), '<button type="button" class="verb-highlight" data-verb-idx="0" onclick="showVerbPopup(0, event)">Sou</button> &lt;x&gt;');
  });
});

describe('loading the verb table', () => {
  test('read once per page life, also when asked again while loading', async () => {
    const { page, net } = pageWith();
    await Promise.all([page.loadVerbs(), page.loadVerbs()]);
    await page.loadVerbs();
    assert.deepEqual(net.requests, ['data/verbs.json']);
    assert.equal(pageValue(page, 'verbData').length, 10);
    assert.deepEqual([...pageValue(page, 'verbLookup').get('foi')], [SER, 4]);
  });

  const failures = [
    ['no file', 404],
    ['no answer', new Error('offline')],
    ['invalid JSON', '{"irregular_verbs": ['],
    ['a verb without infinitive', '{"irregular_verbs": [{"infinitiv": "ser", "present": {"eu": "sou"}}, {"present": {"eu": "vou"}}]}'],
    ['no verb list', '{}'],
  ];
  for (const [name, answer] of failures) {
    test(`${name}: no hints for the rest of the page's life, no second read, no message`, async () => {
      const { page, net } = pageWith({ 'data/verbs.json': answer });
      await page.loadVerbs();
      await page.loadVerbs();
      assert.equal(pageValue(page, 'verbLookup').size, 0);
      assert.equal(page.highlightVerbs('Sou da Alemanha.'), 'Sou da Alemanha.');
      assert.deepEqual(net.requests, ['data/verbs.json']);
      assert.deepEqual(page.consoleLines, []);
    });
  }

  test('before the table is read, phrases show without hints', () => {
    const { page } = pageWith();
    assert.equal(page.highlightVerbs('Sou da Alemanha.'), 'Sou da Alemanha.');
  });
});
