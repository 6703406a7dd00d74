// Fixture decks served in place of the shipped content through request
// interception, so a test controls exactly what the page reads under
// data/flashcards/.

export function deckFile({ titles, sort, info, items = {}, bare = false } = {}) {
  const metadata = {};
  if (titles) metadata.titles = titles;
  if (sort !== undefined) metadata.sort = sort;
  if (info !== undefined) metadata.info = info;
  if (bare) return items;
  return { _metadata: metadata, items };
}

// `count` phrases named prefix + number, the first `mastered` of them at
// level `level` in the deck file itself.
export function numberedItems(prefix, count, { mastered = 0, level = 5 } = {}) {
  const items = {};
  for (let i = 0; i < count; i += 1) {
    items[`${prefix} ${i + 1}`] = { de: `${prefix} de ${i + 1}`, lvl: i < mastered ? level : 0, next: 0 };
  }
  return items;
}

export function catalog(entries) {
  return { decks: entries.map(([file, title]) => ({ file, title })) };
}

// Serves `files` (name inside data/flashcards/ -> value) for every request
// under data/flashcards/; the folder itself is the key ''. A string value is
// sent as it stands (HTML listings, broken JSON), an object as JSON, a number
// as a bare status. Anything else answers 404. `hold`, a function of the
// name, may return a promise; that answer waits until it settles (see
// `deferred`). Returns the list of requested names.
export async function serveDecks(page, files, { hold = () => undefined } = {}) {
  const requested = [];
  await page.unrouteAll({ behavior: 'ignoreErrors' });
  await page.route('**/data/flashcards/**', async (route) => {
    const { pathname } = new URL(route.request().url());
    const name = decodeURIComponent(pathname.slice(pathname.indexOf('data/flashcards/') + 16));
    requested.push(name);
    await hold(name);
    const value = Object.hasOwn(files, name) ? files[name] : 404;
    if (typeof value === 'number') return route.fulfill({ status: value, body: '' });
    if (typeof value === 'string') {
      const type = name === '' ? 'text/html' : 'application/json';
      return route.fulfill({ status: 200, contentType: type, body: value });
    }
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(value) });
  });
  return requested;
}

// A promise with its resolve at hand, for holding answers until a test lets
// them go.
export function deferred() {
  let resolve;
  const promise = new Promise((done) => {
    resolve = done;
  });
  return { promise, resolve };
}
