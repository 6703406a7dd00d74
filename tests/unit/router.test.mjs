// The router's pure rules: the route table, the view's query, the legal
// addresses, and the table's agreement with the document's page containers.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { loadPage, pageValue, plain, WEB_JS } from './load-page.mjs';

const page = loadPage(['fs.js', 'storage.js', 'i18n.js', 'router.js'], { hash: '#trainer?deck=a1&limit=10' });

describe('route table', () => {
  const table = [
    ['', 'showDecks'],
    ['#', 'showDecks'],
    ['decks', 'showDecks'],
    ['#decks', 'showDecks'],
    ['decks?x', 'showDecks'],
    ['settings', 'showSettings'],
    ['settings?x', 'showSettings'],
    ['#stats?deck=a1&mode=write', 'showStats'],
    ['stats', 'showStats'],
    ['trainer?deck=a1&limit=10', 'showTrainer'],
    ['trainer?deck=a1?x', 'showTrainer'],
    ['verbs', 'showDecks'],
    ['Decks', 'showDecks'],
    ['constructor', 'showDecks'],
    ['__proto__', 'showDecks'],
    ['toString?x', 'showDecks'],
    ['?settings', 'showDecks'],
  ];

  test('only the part before the first "?" selects the view; anything unknown shows the deck list', () => {
    for (const [fragment, entry] of table) assert.equal(page.routeEntry(fragment), entry, JSON.stringify(fragment));
  });

  test('every route names a page container of the document and a distinct entry operation', () => {
    const routes = plain(pageValue(page, 'ROUTES'));
    const html = readFileSync(path.join(WEB_JS, '../index.html'), 'utf8');
    const containers = [...html.matchAll(/<div id="([^"]+)" class="page\b[^"]*"/g)].map((m) => m[1]);
    assert.deepEqual(Object.values(routes).map((r) => r.page), containers);
    const entries = Object.values(routes).map((r) => r.entry);
    assert.equal(new Set(entries).size, entries.length);
    assert.ok(Object.hasOwn(routes, pageValue(page, 'DEFAULT_ROUTE')));
  });
});

describe('route query', () => {
  const cases = [
    ['#trainer?deck=a1&limit=10&mode=write&t=1700000000123', { deck: 'a1', limit: '10', mode: 'write', t: '1700000000123' }],
    ['stats?deck=user_custom', { deck: 'user_custom' }],
    ['#settings', {}],
    ['', {}],
    ['#stats?', {}],
    ['#trainer?deck=caf%C3%A9&mode=', { deck: 'café', mode: '' }],
    ['#trainer?deck=a1?limit=5', { deck: 'a1?limit=5' }],
    ['#trainer?deck=a1&deck=b2', { deck: 'a1' }],
  ];

  test('the text after the first "?" is read as a URL query, percent-decoded; the first value counts', () => {
    for (const [fragment, params] of cases) {
      const query = page.routeQuery(fragment);
      const got = Object.fromEntries([...new Set(query.keys())].map((key) => [key, query.get(key)]));
      assert.deepEqual(got, params, fragment);
    }
  });

  test('without an argument it reads the current fragment', () => {
    assert.equal(page.routeQuery().get('limit'), '10');
    page.location.hash = '#stats?deck=love&mode=write';
    assert.equal(page.routeQuery().get('mode'), 'write');
  });
});

describe('legal addresses', () => {
  test('each page gets exactly one "lang=" query with the code, encoded', () => {
    const urls = pageValue(page, 'LEGAL_URLS');
    assert.deepEqual(Object.keys(urls), ['imprint', 'terms', 'privacy', 'faq']);
    assert.equal(page.legalAddress('faq', 'fr'), urls.faq + '?lang=fr');
    assert.ok(urls.imprint.endsWith('/impressum.php') && urls.terms.endsWith('/agb.php'));
    assert.ok(urls.privacy.endsWith('/datenschutz.php') && urls.faq.endsWith('/faq.php'));
    const edited = page.legalAddress('faq', 'de&lang=en#x');
    assert.equal(edited.split('lang=').length, 2);
    assert.ok(edited.endsWith('?lang=de%26lang%3Den%23x'));
  });

  test('an address that already has a query gets "&lang="', () => {
    pageValue(page, 'LEGAL_URLS').special = 'https://vendor.example/page.php?x=1';
    try {
      assert.equal(page.legalAddress('special', 'it'), 'https://vendor.example/page.php?x=1&lang=it');
    } finally {
      delete pageValue(page, 'LEGAL_URLS').special;
    }
  });
});
