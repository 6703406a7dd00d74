// Deck catalog and deck files as shipped in web/data/flashcards/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const FLASHCARDS = fileURLToPath(new URL('../../web/data/flashcards/', import.meta.url));
const LANGS = ['de', 'en', 'fr', 'it'];
const LEARNER_PHRASE_KEYS = ['de', 'en', 'fr', 'it', 'lvl', 'next'];

const SHIPPED = [
  { file: 'smalltalk.json', catalogTitle: 'Smalltalk-Phrasen', sort: 1, items: 50, info: false,
    titles: { en: 'Small Talk Phrases', de: 'Smalltalk-Phrasen', fr: 'Phrases de conversation', it: 'Frasi da conversazione' } },
  { file: 'eu_pt_check.json', catalogTitle: 'EU-PT-Test', sort: 1, items: 20, info: true,
    titles: { en: 'EU/PT Check', de: 'EU-PT-Test', fr: 'EU/PT Test', it: 'Verifica EU/PT' } },
  { file: 'a1.json', catalogTitle: 'A1-Wortschatz (erweitert)', sort: 3, items: 200, info: false,
    titles: { en: 'A1 Vocabulary (Extended)', de: 'A1-Wortschatz (erweitert)', fr: 'Vocabulaire A1 (étendu)', it: 'Vocabolario A1 (esteso)' } },
  { file: 'test.json', catalogTitle: 'test', sort: 4, items: 2, info: false,
    titles: { en: 'Test', de: 'Test', fr: 'Test', it: 'Test' } },
  { file: 'compras.json', catalogTitle: 'Einkaufen / Compras', sort: 5, items: 51, info: true,
    titles: { en: 'Shopping in Portugal', de: 'Einkaufen in Portugal', fr: 'Faire les courses au Portugal', it: 'Fare la spesa in Portogallo' } },
  { file: 'love.json', catalogTitle: 'Liebe & Beziehungen', sort: 7, items: 58, info: true,
    titles: { en: 'Love & Relationships', de: 'Liebe & Beziehungen', fr: 'Amour & Relations', it: 'Amore & Relazioni' } },
  { file: 'user_custom.json', catalogTitle: 'My Words', sort: -1, items: 0, info: false,
    titles: { en: 'My Words', de: 'Meine Wörter', fr: 'Mes Mots', it: 'Le Mie Parole' } },
];

const readText = (file) => readFileSync(FLASHCARDS + file, 'utf8');
const decks = new Map(SHIPPED.map(({ file }) => [file.replace(/\.json$/, ''), JSON.parse(readText(file))]));
const studyDecks = [...decks].filter(([id]) => id !== 'user_custom');
const itemsOf = (id) => decks.get(id).items;

test('the catalog lists the seven decks in catalog order with their fallback titles', () => {
  const catalog = JSON.parse(readText('index.json'));
  assert.deepEqual(Object.keys(catalog), ['decks']);
  assert.deepEqual(catalog.decks, SHIPPED.map(({ file, catalogTitle }) => ({ file, title: catalogTitle })));
});

for (const { file, sort, items, info, titles } of SHIPPED) {
  const id = file.replace(/\.json$/, '');
  test(`${file}: metadata, item count and layout`, () => {
    const deck = decks.get(id);
    const raw = readText(file);
    assert.deepEqual(Object.keys(deck), ['_metadata', 'items'], 'metadata first, then the items');
    const meta = deck._metadata;
    assert.deepEqual(meta.titles, titles);
    assert.equal(meta.sort, sort);
    assert.deepEqual(meta.languages, LANGS);
    assert.equal('info' in meta, info);
    assert.equal(Object.keys(deck.items).length, items);
    // JSON.parse keeps only the last of two equal keys; counting item lines
    // catches a phrase written twice in one file and checks one item per line.
    const itemLines = raw.split('\n').filter((line) => /^ {4}"(?:[^"\\]|\\.)*": \{.*\},?$/.test(line));
    assert.equal(itemLines.length, items);
    assert.doesNotMatch(raw, /\\u[0-9a-fA-F]{4}/, 'characters are written as themselves');
    if (id === 'user_custom') {
      assert.deepEqual(Object.keys(meta), ['titles', 'sort', 'languages']);
      return;
    }
    assert.match(meta.last_opened, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$/);
    assert.ok(!Number.isNaN(Date.parse(meta.last_opened)));
    const statKeys = Object.keys(meta.stats);
    assert.ok(statKeys.length === 0 || statKeys.join() === 'total_phrases,learned_count,total_levels_sum', statKeys.join());
    for (const value of Object.values(meta.stats)) assert.equal(typeof value, 'number');
  });
}

test('every item has four translations and starts new and due, but for the one scheduled phrase', () => {
  const scheduled = { deck: 'eu_pt_check', phrase: 'Vou apanhar o comboio na Gare do Oriente.', next: 1780422357 };
  for (const [id, deck] of studyDecks) {
    for (const [phrase, item] of Object.entries(deck.items)) {
      const where = `${id}: ${phrase}`;
      assert.deepEqual(Object.keys(item), LEARNER_PHRASE_KEYS, where);
      for (const lang of LANGS) {
        assert.equal(typeof item[lang], 'string', where);
        assert.ok(item[lang].trim() !== '' && item[lang] === item[lang].trim(), `${where} (${lang})`);
      }
      const expectedNext = id === scheduled.deck && phrase === scheduled.phrase ? scheduled.next : 0;
      assert.equal(item.lvl, 0, where);
      assert.equal(item.next, expectedNext, where);
    }
  }
  assert.equal(itemsOf(scheduled.deck)[scheduled.phrase].next, scheduled.next);
});

test('phrase keys are NFC text without stray blanks', () => {
  for (const [id, deck] of studyDecks) {
    for (const phrase of Object.keys(deck.items)) {
      assert.equal(phrase, phrase.normalize('NFC'), `${id}: ${phrase}`);
      assert.equal(phrase, phrase.trim(), `${id}: ${phrase}`);
      assert.doesNotMatch(phrase, /\s{2}|\s[.,!?]/u, `${id}: ${phrase}`);
    }
  }
});

test('381 items hold 378 phrases; only three phrases stand in two decks', () => {
  const decksOf = new Map();
  let total = 0;
  for (const [id, deck] of studyDecks) {
    for (const phrase of Object.keys(deck.items)) {
      total += 1;
      decksOf.set(phrase, [...(decksOf.get(phrase) ?? []), id]);
    }
  }
  assert.equal(total, 381);
  assert.equal(decksOf.size, 378);
  const shared = [...decksOf].filter(([, ids]) => ids.length > 1);
  assert.deepEqual(shared.sort(), [
    ['A conta, por favor.', ['smalltalk', 'compras']],
    ['Posso pagar com cartão?', ['smalltalk', 'compras']],
    ['Só tenho dinheiro.', ['smalltalk', 'compras']],
  ].sort());
  for (const [phrase, ids] of shared) {
    for (const lang of LANGS) {
      assert.equal(new Set(ids.map((id) => itemsOf(id)[phrase][lang])).size, 1, `${phrase} (${lang}): one text in every deck`);
    }
  }
  assert.equal(itemsOf('compras')['Só tenho dinheiro.'].fr, "Je n'ai que du liquide.");
});

test('telling items', () => {
  assert.deepEqual(itemsOf('a1')['Bom dia'],
    { de: 'Guten Morgen', en: 'Good morning', fr: 'Bonjour', it: 'Buongiorno', lvl: 0, next: 0 });
  assert.deepEqual(Object.keys(itemsOf('test')), ['ser', 'sou']);
});

// Phrases other parts of the product use as examples, in the deck where the
// example makes sense; the ones with named recordings sit in recorded decks.
const QUOTED = [
  ['Bom dia', 'a1'], ['Olá', 'a1'], ['Água', 'a1'], ['Pequeno-almoço', 'a1'], ['Mãe', 'a1'], ['Não', 'a1'],
  ['Como te chamas?', 'smalltalk'], ['Sou da Alemanha.', 'smalltalk'], ['Foi um prazer.', 'smalltalk'],
  ['Como está?', 'smalltalk'], ['De onde és?', 'smalltalk'], ['A conta, por favor.', 'smalltalk'],
  ['Tens de mandar arranjar o ecrã do teu telemóvel.', 'eu_pt_check'],
  ['Estou à procura de...', 'compras'], ['É muito caro.', 'compras'], ['Pode dar-me o talão?', 'compras'],
  ['Tem troco?', 'compras'],
];

test('the phrases quoted as examples stand in their decks', () => {
  for (const [phrase, id] of QUOTED) assert.ok(phrase in itemsOf(id), `${phrase} in ${id}`);
});

// Lisbon usage. Each word or formula the check deck is about stands on exactly
// one of its cards, so no card repeats another's lesson; the grammar it shows
// (estar a + infinitive, a pronoun hung on the verb, the past in -ámos) may recur. No Brazilian
// variant appears in any deck.
const EUROPEAN_WORDS = [
  /comboio/i, /autocarro/i, /paragem/i, /telemóvel/i, /ecrã/i, /frigorífico/i, /pequeno-almoço/i, /casa de banho/i,
  /talho/i, /ementa/i, /bica/i, /sumo/i, /rapariga/i, /fixe/i, /connosco/i, /se faz favor/i, /^(O senhor|A senhora) /,
  /(?<!\p{L})gira(?!\p{L})/iu,
];
const EUROPEAN_GRAMMAR = [
  /(?<!\p{L})(estou|estás|está|estamos|estão) a \p{L}+r(?!\p{L})/iu, /\p{L}-(me|te)(?!\p{L})/u, /^Pode dar-me/,
  /^(Tens|Queres|Estás|Conheces)(?!\p{L})/u, /\p{L}ámos(?!\p{L})/u,
];
const BRAZILIAN = ['você', 'ônibus', 'trem', 'celular', 'tela', 'café da manhã', 'banheiro', 'geladeira', 'açougue',
  'sorvete', 'suco', 'xícara', 'cardápio', 'cafezinho'];
const GERUND_AFTER_ESTAR = /(^|\P{L})(estou|estás|está|estamos|estão) \p{L}+ndo(\P{L}|$)/iu;

test('the check deck gives each European word its own card and no deck uses a Brazilian one', () => {
  const checkPhrases = Object.keys(itemsOf('eu_pt_check'));
  for (const usage of EUROPEAN_WORDS) {
    assert.equal(checkPhrases.filter((p) => usage.test(p)).length, 1, String(usage));
  }
  for (const usage of EUROPEAN_GRAMMAR) assert.ok(checkPhrases.some((p) => usage.test(p)), String(usage));
  const untaught = checkPhrases.filter((p) => ![...EUROPEAN_WORDS, ...EUROPEAN_GRAMMAR].some((usage) => usage.test(p)));
  assert.deepEqual(untaught, [], 'every card shows at least one European usage');
  for (const [id, deck] of studyDecks) {
    for (const phrase of Object.keys(deck.items)) {
      for (const word of BRAZILIAN) {
        assert.doesNotMatch(phrase, new RegExp(`(^|\\P{L})${word}(\\P{L}|$)`, 'iu'), `${id}: ${phrase}`);
      }
      assert.doesNotMatch(phrase, GERUND_AFTER_ESTAR, `${id}: ${phrase}`);
    }
  }
});

// A fragment the deck list shows as markup: paragraph, bold heading, list of
// categories, with entities, and every opened element closed again.
function assertInfoFragment(html, where) {
  assert.match(html, /<p>[^]+?<\/p>/, where);
  assert.match(html, /<(b|strong)>[^<]+<\/\1>/, where);
  assert.match(html, /<ul>(\s*<li>[^]+?<\/li>)+\s*<\/ul>/, where);
  assert.match(html, /&(ndash|amp);/, where);
  assert.doesNotMatch(html, /&(?![a-z]+;|#\d+;)/, `${where}: bare ampersand`);
  const open = [];
  for (const [, closing, name] of html.matchAll(/<(\/?)([a-z]+)[^>]*>/g)) {
    if (!closing) open.push(name);
    else assert.equal(open.pop(), name, `${where}: </${name}>`);
  }
  assert.deepEqual(open, [], where);
}

test('compras, love and eu_pt_check describe themselves per language', () => {
  for (const id of ['compras', 'love', 'eu_pt_check']) {
    const { info } = decks.get(id)._metadata;
    assert.deepEqual(Object.keys(info).sort(), LANGS);
    for (const lang of LANGS) assertInfoFragment(info[lang], `${id}/${lang}`);
  }
});

test('the sample data document speaks of shipped phrases and decks', () => {
  const sample = JSON.parse(readFileSync(new URL('../../web/data/app_data.json', import.meta.url), 'utf8'));
  const phrases = new Set(studyDecks.flatMap(([, deck]) => Object.keys(deck.items)));
  for (const map of ['word_progress', 'word_progress_write']) {
    assert.ok(Object.keys(sample[map]).length > 0, map);
    for (const [phrase, record] of Object.entries(sample[map])) {
      assert.ok(phrases.has(phrase), phrase);
      assert.deepEqual(Object.keys(record), ['lvl', 'next'], phrase);
      assert.ok(Number.isInteger(record.lvl) && Number.isInteger(record.next), phrase);
    }
  }
  const sessionKeys = Object.keys(sample).filter((key) => key.startsWith('vc_session:'));
  assert.ok(sessionKeys.length > 0);
  for (const key of sessionKeys) {
    const [, deckId, limit, mode] = key.split(':');
    assert.ok(decks.has(deckId) && /^\d+$/.test(limit) && ['flash', 'write'].includes(mode), key);
    const { cardIds, history, ignore } = sample[key];
    assert.equal(cardIds.length, Number(limit), key);
    for (const phrase of [...cardIds, ...history, ...ignore]) assert.ok(phrase in itemsOf(deckId), phrase);
  }
  assert.deepEqual(Object.keys(sample.vc_deck_order).sort(), [...decks.keys()].sort());
});
