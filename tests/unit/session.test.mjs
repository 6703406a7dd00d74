// Study session rules: the route, the next-card draw with its held-back list,
// building and resuming a session, the card's texts, and the MD5 under the
// recording file names.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import { loadPage, plain } from './load-page.mjs';

const page = loadPage(['storage.js', 'i18n.js', 'decks.js', 'vendor/md5.js', 'trainer.js'], {
  storage: { vc_lang: 'en' },
});

// A random source that yields the given numbers in turn.
function seeded(...values) {
  let index = 0;
  return () => values[index++ % values.length];
}

describe('trainer route', () => {
  const cases = [
    ['deck=a1', { deckId: 'a1', limit: 0, mode: 'flash' }],
    ['deck=a1&limit=20&mode=write&t=1', { deckId: 'a1', limit: 20, mode: 'write' }],
    ['deck=a1&limit=abc&mode=', { deckId: 'a1', limit: 0, mode: 'flash' }],
    ['deck=a1&limit=-5', { deckId: 'a1', limit: 0, mode: 'flash' }],
    ['limit=10', { deckId: '', limit: 10, mode: 'flash' }],
    ['deck=user_custom&limit=200', { deckId: 'user_custom', limit: 200, mode: 'flash' }],
  ];
  for (const [query, expected] of cases) {
    test(query, () => {
      assert.deepEqual(plain(page.trainerRoute(new URLSearchParams(query))), expected);
    });
  }
});

describe('next flashcard', () => {
  const cases = [
    { name: 'no phrase left', remaining: [], ignore: [], random: [0], card: null },
    { name: 'uniform: 0 takes the first candidate', remaining: ['a', 'b', 'c'], ignore: [], random: [0], card: 'a' },
    { name: 'uniform: just below 1 takes the last', remaining: ['a', 'b', 'c'], ignore: [], random: [0.999999], card: 'c' },
    { name: 'uniform: the middle third', remaining: ['a', 'b', 'c'], ignore: [], random: [0.5], card: 'b' },
    { name: 'held-back phrases are not drawn', remaining: ['a', 'b', 'c'], ignore: ['a', 'b'], random: [0], card: 'c' },
    { name: 'all held back: the first remaining in session order', remaining: ['b', 'a'], ignore: ['a', 'b'], random: [0.9], card: 'b' },
  ];
  for (const { name, remaining, ignore, random, card } of cases) {
    test(name, () => {
      assert.equal(page.nextFlashcard(remaining, ignore, seeded(...random)), card);
    });
  }

  test('every candidate comes up with the same chance', () => {
    const counts = { a: 0, b: 0, c: 0, d: 0 };
    for (let i = 0; i < 400; i += 1) counts[page.nextFlashcard(['a', 'b', 'c', 'd', 'x'], ['x'], () => i / 400)] += 1;
    assert.deepEqual(counts, { a: 100, b: 100, c: 100, d: 100 });
  });
});

describe('answers on the done and held-back lists', () => {
  test('A wrong, then B wrong: A comes again as the first remaining phrase', () => {
    let lists = { history: [], ignore: [] };
    lists = page.afterFlashAnswer(lists.history, lists.ignore, 'A', false);
    assert.equal(page.nextFlashcard(['A', 'B'], lists.ignore, () => 0), 'B');
    lists = page.afterFlashAnswer(lists.history, lists.ignore, 'B', false);
    assert.deepEqual(plain(lists), { history: [], ignore: ['A', 'B'] });
    assert.equal(page.nextFlashcard(['A', 'B'], lists.ignore, () => 0.99), 'A');
  });

  test('a fourth wrong answer pushes the oldest held-back phrase out', () => {
    let lists = { history: [], ignore: [] };
    for (const word of ['A', 'B', 'C', 'D']) lists = page.afterFlashAnswer(lists.history, lists.ignore, word, false);
    assert.deepEqual(plain(lists.ignore), ['B', 'C', 'D']);
    assert.equal(page.nextFlashcard(['A', 'B', 'C', 'D', 'E'], lists.ignore, () => 0), 'A');
  });

  test('a right answer is done once and leaves the held-back list', () => {
    let lists = { history: ['X'], ignore: ['A', 'B'] };
    lists = page.afterFlashAnswer(lists.history, lists.ignore, 'A', true);
    lists = page.afterFlashAnswer(lists.history, lists.ignore, 'A', true);
    assert.deepEqual(plain(lists), { history: ['X', 'A'], ignore: ['B'] });
  });
});

describe('building and resuming a session', () => {
  const deck = { items: { a: { next: 50 }, b: { next: 0 }, c: { next: 10 } }, title: 'T', metadata: { titles: {} } };

  test('a new session takes the first phrases of the due order, all of them when the deck is smaller', () => {
    assert.deepEqual(plain(page.buildSessionState('d', deck, 2, 'flash', null).sessionCards), ['b', 'c']);
    const state = page.buildSessionState('d', deck, 10, 'flash', null);
    assert.deepEqual(plain({ cards: state.sessionCards, keys: state.wordKeys, history: state.history, ignore: state.ignore }), {
      cards: ['b', 'c', 'a'], keys: ['b', 'c', 'a'], history: [], ignore: [],
    });
    assert.equal(state.items, deck.items, 'the session works on the deck record\'s items');
    assert.deepEqual(plain(page.sessionProgress(state)), { done: 0, total: 3 });
  });

  test('a stored session resumes in stored order without the phrases that left the deck', () => {
    const stored = { cardIds: ['a', 'gone', 'c'], history: ['c'], ignore: ['a'] };
    const state = page.buildSessionState('d', deck, 10, 'flash', stored);
    assert.deepEqual(plain(page.sessionRecord(state)), { cardIds: ['a', 'c'], history: ['c'], ignore: ['a'] });
    assert.deepEqual(plain(page.remainingCards(state)), ['a']);
    assert.deepEqual(plain(page.sessionProgress(state)), { done: 1, total: 2 });
  });

  test('a stored record without cardIds starts anew; missing lists are empty', () => {
    assert.deepEqual(plain(page.sessionRecord(page.buildSessionState('d', deck, 1, 'flash', { history: ['a'] }))), {
      cardIds: ['b'], history: [], ignore: [],
    });
    assert.deepEqual(plain(page.sessionRecord(page.buildSessionState('d', deck, 1, 'flash', { cardIds: ['c'] }))), {
      cardIds: ['c'], history: [], ignore: [],
    });
  });
});

describe('card texts', () => {
  test('the front falls back to German, and to nothing', () => {
    assert.equal(page.cardFrontText({ en: 'Hello', de: 'Hallo' }, 'en'), 'Hello');
    assert.equal(page.cardFrontText({ en: '', de: 'Hallo' }, 'en'), 'Hallo');
    assert.equal(page.cardFrontText({ de: 'Hallo' }, 'fr'), 'Hallo');
    assert.equal(page.cardFrontText({ en: 'Hello' }, 'fr'), '');
  });

  test('the label names the interface language, or its code in capitals', () => {
    assert.equal(page.cardLabel('en'), 'English');
    assert.equal(page.cardLabel('pt'), 'PT');
  });
});

describe('recording file names', () => {
  // RFC 1321, appendix A.5.
  const vectors = [
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
    ['a', '0cc175b9c0f1b6a831c399e269772661'],
    ['abc', '900150983cd24fb0d6963f7d28e17f72'],
    ['message digest', 'f96b697d7cb7938d525a2f31aaf161d0'],
    ['abcdefghijklmnopqrstuvwxyz', 'c3fcd3d76192e4007dfb496cca67e13b'],
    ['ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789', 'd174ab98d277d9f5a5611c2c9f419d9f'],
    ['1234567890'.repeat(8), '57edf4a22be3c955ac49da2e2107b67a'],
  ];
  test('the page\'s MD5 gives RFC 1321\'s test digests', () => {
    for (const [text, digest] of vectors) assert.equal(page.md5(new TextEncoder().encode(text)), digest, JSON.stringify(text));
  });

  const names = [
    // full lower-case mapping: "İ" becomes "i" and a combining dot, two units
    ['İstanbul', 'i_stanbul'],
    // exactly 30 units kept, the underscore at the cut stays
    ['abcdefghij abcdefghij abcdefgh xyz', 'abcdefghij_abcdefghij_abcdefgh'],
    ['abcdefghij abcdefghij abcdefg xyz', 'abcdefghij_abcdefghij_abcdefg_'],
    // a lone surrogate is encoded as U+FFFD, as the platform's UTF-8 encoders do
    ['a\uD800b', 'a_b'],
  ];
  test('stems keep 30 UTF-16 units of the fully lower-cased phrase; the digest is of the phrase as written', () => {
    for (const [phrase, stem] of names) {
      const name = page.generateCleanFileName(phrase);
      const digest = createHash('md5').update(Buffer.from(phrase, 'utf8')).digest('hex').slice(0, 10);
      assert.equal(name, `${stem}_${digest}`);
    }
    assert.equal(page.recordingPath('Bom dia'), 'data/audio/bom_dia_a30cbd54e2.mp3');
  });
});
