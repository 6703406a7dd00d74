const INTERVALS = [0, 60, 600, 86400, 345600, 1209600];

function _nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

// Level and due time after one answer. Levels go on counting past 5 while the
// interval stays at the longest one.
function answerRule(level, correct, now) {
  if (!correct) return { lvl: 0, next: now + INTERVALS[0] };
  const lvl = (level || 0) + 1;
  return { lvl, next: now + INTERVALS[Math.min(lvl, 5)] };
}

// The one call both card modes make per answer: the in-memory item changes
// first, so a later answer in the same session starts from the new values
// even when storing them fails.
async function recordAnswer(items, word, correct, mode) {
  const item = items[word];
  const { lvl, next } = answerRule(item.lvl, correct, _nowSeconds());
  item.lvl = lvl;
  item.next = next;
  await saveWordProgress(word, lvl, next, mode);
  return { lvl, next };
}

// Never-answered phrases (due time 0) first, then the longest overdue; the
// sort is stable, so equal due times keep deck order.
function dueOrder(items) {
  return Object.keys(items)
    .map((word, index) => ({ word, index, due: items[word].next || 0 }))
    .sort((a, b) => a.due - b.due || a.index - b.index)
    .map((entry) => entry.word);
}

function _overlayProgress(items, progress) {
  for (const word of Object.keys(items)) {
    if (!Object.hasOwn(progress, word)) continue;
    const record = progress[word];
    items[word].lvl = record.lvl;
    items[word].next = record.next;
  }
  return items;
}

async function _customDeckItems() {
  if (typeof buildCustomItems !== 'function') return {};
  return buildCustomItems(await loadCustomList());
}

async function loadDeckData(deckId, mode) {
  const deck = await fetchDeckFile(deckId);
  const items = deckId === 'user_custom' ? await _customDeckItems() : deck.items;
  _overlayProgress(items, await loadAllWordProgress(mode));
  return {
    items,
    metadata: deck.metadata ?? { titles: {} },
    title: deckTitle(deck.metadata, deckId, getLang()),
  };
}
