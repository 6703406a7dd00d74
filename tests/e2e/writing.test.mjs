// Writing mode in the real program: answers typed on the X keyboard into the
// window, judged, shown and stored in the data directory, and the streak
// they count, kept across a restart.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startDesktop, waitFor } from './harness.mjs';

const SESSION_KEY = 'vc_session:a1:10:write';
// Two phrases of the deck a1 that are plain ASCII, so xdotool types them as
// they stand.
const PHRASES = ['Bom dia', 'Boa noite'];

let desktop;
let app;
before(async () => {
  desktop = await startDesktop();
  // A stored session to resume: exactly these two phrases.
  desktop.writeDataFile('app_data.json', JSON.stringify({ [SESSION_KEY]: { cardIds: PHRASES, history: [], ignore: [] } }));
  app = await (await desktop.launch('vocanta')).loaded();
});
after(async () => {
  await app?.quit();
  await desktop?.close();
});

// Polls the page until `check` (a script body) returns something truthy.
function waitInPage(what, check, timeoutMs = 20000) {
  return waitFor(what, () => app.script(check), timeoutMs);
}

function readDoc() {
  return JSON.parse(desktop.readDataFile('app_data.json'));
}

async function typeIntoWindow(text) {
  await desktop.xdotool('search', '--onlyvisible', '--name', '^Vocanta$', 'windowactivate', '--sync');
  if (text) await desktop.xdotool('type', '--clearmodifiers', '--delay', '20', text);
  await desktop.xdotool('key', '--clearmodifiers', 'Return');
}

test('a right and a wrong answer typed on the keyboard', async () => {
  await app.script("localStorage.setItem('vc_lang', 'en'); navigate('trainer?deck=a1&limit=10&mode=write&t=1');");
  assert.equal(await app.script("return document.querySelector('#streak-badge .streak-num').textContent;"), '0');
  const first = await waitInPage(
    'the first writing card with its field focused',
    "return document.activeElement?.id === 'write-input' && trainerState.currentWord;",
  );
  assert.ok(PHRASES.includes(first));
  assert.equal(await app.script("return document.querySelector('.writing-card .card-label').textContent;"), 'English \u2192 PT');

  // Right: typed in lower case with a trailing full stop.
  await typeIntoWindow(first.toLowerCase() + '.');
  assert.equal(
    await waitInPage('the right outcome', "return document.querySelector('#write-result .write-correct')?.textContent;"),
    '\u2713 Correct!',
  );
  // The next card comes by itself once the recording has played (or could not).
  const second = await waitInPage(
    'the second card',
    "return document.activeElement?.id === 'write-input' && !document.getElementById('write-input').disabled && document.querySelector('.progress-text').textContent.startsWith('1 / 2') && trainerState.currentWord;",
  );
  assert.equal(second, PHRASES.find((phrase) => phrase !== first));
  let doc = readDoc();
  assert.equal(doc.word_progress_write[first].lvl, 1);
  assert.equal(await app.script("return document.querySelector('#streak-badge .streak-num').textContent;"), '1');
  assert.deepEqual(doc[SESSION_KEY].history, [first]);

  // Wrong: the phrase without its last letter (the session draws its two
  // cards in either order); the phrase is shown and Enter brings the next card.
  await typeIntoWindow(second.slice(0, -1).toLowerCase());
  assert.equal(
    await waitInPage('the wrong outcome', "return document.querySelector('.write-next') && document.querySelector('#write-result').textContent;"),
    `\u2717 Wrong \u2013 Correct: ${second}`,
  );
  // Below it, the answer corrected letter by letter, in both themes.
  assert.equal(
    await app.script("return document.querySelector('.write-diff-text').innerHTML;"),
    `${second.slice(0, -1)}<ins>${second.slice(-1)}</ins>`,
  );
  const theme = await app.script('return document.documentElement.dataset.theme;');
  for (const shown of ['light', 'dark']) {
    await app.script(`setTheme('${shown}');`);
    await app.screenshot(`writing-difference-${shown}`);
  }
  await app.script(`setTheme('${theme}');`);
  doc = readDoc();
  assert.equal(doc.word_progress_write[second].lvl, 0);
  assert.deepEqual(doc[SESSION_KEY].cardIds, [first, second]);
  await typeIntoWindow('');
  await waitInPage(
    'the same phrase again on a fresh card',
    "return !document.querySelector('.write-next') && document.activeElement?.id === 'write-input' && document.querySelector('#write-result').textContent === '';",
  );
  assert.equal(await app.script('return trainerState.currentWord;'), second);
  await app.screenshot('writing-card');

  // The streak counted the day once and outlives a restart.
  assert.equal(await app.script("return document.querySelector('#streak-badge .streak-num').textContent;"), '1');
  app = await (await app.restart('vocanta')).loaded();
  assert.equal(
    await waitInPage('the badge after a restart', "return document.querySelector('#streak-badge .streak-num')?.textContent;"),
    '1',
  );
});
