// How the My Words deck's items are assembled from the list and the shipped
// decks.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadPage, plain } from './load-page.mjs';
import { webFetch } from './web-fetch.mjs';

function build(list, overrides) {
  const net = webFetch(overrides);
  const page = loadPage(['decks.js', 'trainer.js'], { globals: { fetch: net.fetch } });
  return page.buildCustomItems(list).then((items) => ({ items: plain(items), net, page }));
}

describe('My Words from the shipped decks', () => {
  test('decks in catalog order, the list order inside each deck', async () => {
    const { items } = await build(['Tem troco?', 'Bom dia']);
    assert.deepEqual(Object.keys(items), ['Bom dia', 'Tem troco?']);
    assert.equal(items['Bom dia'].en, 'Good morning');
  });

  test('listed phrases of one deck keep the list order', async () => {
    const { items } = await build(['Tem troco?', 'Posso pagar com cartão?', 'Boa noite', 'Bom dia']);
    assert.deepEqual(Object.keys(items), ['Posso pagar com cartão?', 'Boa noite', 'Bom dia', 'Tem troco?']);
  });

  test('an empty list reads no catalog and no deck', async () => {
    const { items, net } = await build([]);
    assert.deepEqual(items, {});
    assert.deepEqual(net.requests, []);
  });
});

const CATALOG = JSON.stringify({
  decks: [{ file: 'user_custom.json' }, { file: 'first.json' }, { file: 'gone.json' }, { file: 'second.json' }],
});
const FIXTURE = {
  'data/flashcards/index.json': CATALOG,
  'data/flashcards/user_custom.json': JSON.stringify({ items: { Olá: { de: 'aus der Liste', lvl: 9, next: 9 } } }),
  'data/flashcards/first.json': JSON.stringify({
    _metadata: { titles: { de: 'Erstes' } },
    items: { Olá: { de: 'Hallo (erstes)', lvl: 2, next: 50 }, Sim: { de: 'Ja' } },
  }),
  'data/flashcards/gone.json': 404,
  // A bare item map without "items" is a deck file too.
  'data/flashcards/second.json': JSON.stringify({ Olá: { de: 'Hallo (zweites)' }, Não: { de: 'Nein' } }),
};

describe('My Words over a fixture catalog', () => {
  test('the first deck that holds a phrase gives it; user_custom is never read; a missing deck is skipped', async () => {
    const { items, net } = await build(['Não', 'Olá', 'nowhere'], FIXTURE);
    assert.deepEqual(items, {
      Olá: { de: 'Hallo (erstes)', lvl: 2, next: 50 },
      Não: { de: 'Nein' },
    });
    assert.ok(!net.requests.includes('data/flashcards/user_custom.json'));
    assert.deepEqual(net.requests, [
      'data/flashcards/index.json',
      'data/flashcards/first.json',
      'data/flashcards/gone.json',
      'data/flashcards/second.json',
    ]);
  });

  test('built items are copies: changing one leaves the deck read next time alone', async () => {
    const net = webFetch(FIXTURE);
    const page = loadPage(['decks.js', 'trainer.js'], { globals: { fetch: net.fetch } });
    const first = await page.buildCustomItems(['Olá']);
    first['Olá'].lvl = 7;
    assert.equal((await page.buildCustomItems(['Olá']))['Olá'].lvl, 2);
  });

  const broken = [
    ['no catalog', { 'data/flashcards/index.json': 404 }],
    ['the catalog is not JSON', { 'data/flashcards/index.json': '{"decks": [' }],
    ['a deck file is not JSON', { 'data/flashcards/second.json': '{"Olá":' }],
    ['the catalog cannot be fetched', { 'data/flashcards/index.json': new Error('offline') }],
  ];
  for (const [name, override] of broken) {
    test(`${name}: the whole deck is empty`, async () => {
      const { items, page } = await build(['Olá', 'Não'], { ...FIXTURE, ...override });
      assert.deepEqual(items, {});
      assert.match(page.consoleLines.join('\n'), /^buildCustomItems failed:/);
    });
  }
});
