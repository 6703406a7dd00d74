// The answer rule and the due order: pure rules of the learning engine.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { loadPage, pageValue, plain } from './load-page.mjs';

const NOW = 1_800_000_000;
const page = loadPage(['trainer.js']);

describe('answer rule', () => {
  const cases = [
    { before: 0, right: { lvl: 1, next: NOW + 60 } },
    { before: 1, right: { lvl: 2, next: NOW + 600 } },
    { before: 2, right: { lvl: 3, next: NOW + 86400 } },
    { before: 3, right: { lvl: 4, next: NOW + 345600 } },
    { before: 4, right: { lvl: 5, next: NOW + 1209600 } },
    { before: 5, right: { lvl: 6, next: NOW + 1209600 } },
    { before: 9, right: { lvl: 10, next: NOW + 1209600 } },
    { before: undefined, right: { lvl: 1, next: NOW + 60 } },
    { before: null, right: { lvl: 1, next: NOW + 60 } },
  ];

  test('right answers climb one level, wrong answers drop to 0 and are due at once', () => {
    for (const c of cases) {
      assert.deepEqual(plain(page.answerRule(c.before, true, NOW)), c.right, `right answer at level ${c.before}`);
      assert.deepEqual(plain(page.answerRule(c.before, false, NOW)), { lvl: 0, next: NOW }, `wrong answer at level ${c.before}`);
    }
    assert.deepEqual(plain(pageValue(page, 'INTERVALS')), [0, 60, 600, 86400, 345600, 1209600]);
  });
});

describe('due order', () => {
  const cases = [
    {
      name: 'nothing answered keeps deck order',
      items: { c: { next: 0 }, a: { next: 0 }, b: {} },
      order: ['c', 'a', 'b'],
    },
    {
      name: 'never answered first, then the longest overdue; ties in deck order',
      items: { late: { next: 300 }, new1: { next: 0 }, early: { next: 100 }, tie: { next: 300 }, new2: {} },
      order: ['new1', 'new2', 'early', 'late', 'tie'],
    },
    {
      name: 'a phrase failed just now sorts after every never-answered phrase',
      items: { failed: { lvl: 0, next: NOW }, fresh: { lvl: 0, next: 0 }, future: { lvl: 5, next: NOW + 1209600 } },
      order: ['fresh', 'failed', 'future'],
    },
    { name: 'an empty deck has an empty order', items: {}, order: [] },
  ];
  for (const { name, items, order } of cases) {
    test(name, () => {
      assert.deepEqual(plain(page.dueOrder(items)), order);
    });
  }
});
