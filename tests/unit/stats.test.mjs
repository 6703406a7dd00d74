// The statistics' counts: every phrase in exactly one level bar, read by the
// same rule as the deck list's rings, whatever a hand-edited document holds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage, plain } from './load-page.mjs';

const page = loadPage(['decks.js', 'trainer.js', 'stats.js']);

test('odd levels each fall into one bar; the bars add up to the total', () => {
  // level, bar
  const table = [
    [-1, 0],
    [0, 0],
    [2.5, 2],
    [6, 5],
    [9, 5],
    ['3', 3],
    [null, 0],
    [undefined, 0],
    ['many', 0],
  ];
  const items = Object.fromEntries(table.map(([lvl], index) => [`p${index}`, { lvl, next: 0 }]));
  const counts = plain(page.statsCounts(items, 100));
  const expected = [0, 0, 0, 0, 0, 0];
  for (const [, bar] of table) expected[bar] += 1;
  assert.deepEqual(counts.buckets, expected);
  assert.equal(counts.buckets.reduce((sum, count) => sum + count, 0), counts.total);
  assert.deepEqual([counts.total, counts.learned, counts.inProgress], [9, 2, 2]);
  for (const [lvl, bar] of table) {
    assert.equal(page.levelBucket(lvl), bar, JSON.stringify(lvl));
    // the deck list's ring counts a phrase as learned exactly when its bar is the last
    assert.equal(page.levelBucket(lvl) === 5, (lvl || 0) >= 5, JSON.stringify(lvl));
  }
});
