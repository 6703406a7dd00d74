// A data document as a learner who has studied every shipped phrase in both
// modes would have it: 378 phrases in each progress map and 10 unfinished
// sessions.
export const PHRASES = 378;
export const SESSIONS = 10;

export function phrase(i) {
  return `Frase número ${i + 1}: não é difícil, pois não?`;
}

export function fullDocument() {
  const now = 1_800_000_000;
  const map = (offset) =>
    Object.fromEntries(Array.from({ length: PHRASES }, (_, i) => [phrase(i), { lvl: (i + offset) % 8, next: now + i * 60 }]));
  const doc = { word_progress: map(0), word_progress_write: map(3) };
  for (let s = 0; s < SESSIONS; s += 1) {
    const cardIds = Array.from({ length: 20 }, (_, i) => phrase(s * 20 + i));
    doc[`vc_session:deck${s}:20:${s % 2 ? 'write' : 'flash'}`] = { cardIds, history: cardIds.slice(0, 7), ignore: cardIds.slice(7, 9) };
  }
  doc.vc_deck_order = { user_custom: 0, smalltalk: 1, eu_pt_check: 2, a1: 3, test: 4, compras: 5, love: 6 };
  return doc;
}

// Runs in the page: one answer's store changes as the trainer asks for them
// (progress record, then session record, both at once), repeated `runs`
// times; gives the durations in milliseconds. The page's clock may count in
// whole milliseconds, so each duration is the mean of `group` answers.
export async function timeStoreChanges({ runs, count, group = 1 }) {
  const durations = [];
  const session = { cardIds: [], history: [], ignore: [] };
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    for (let j = 0; j < group; j += 1) {
      const n = i * group + j;
      const word = `Frase número ${(n % count) + 1}: não é difícil, pois não?`;
      session.history = [word];
      await Promise.all([saveWordProgress(word, (n % 6) + 1, 1_800_000_000 + n, 'flash'), saveSession('deck0', 20, session, 'flash')]);
    }
    durations.push((performance.now() - start) / group);
  }
  return durations;
}
