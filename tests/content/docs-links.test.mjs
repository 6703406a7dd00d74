// Every relative link in the README and the documents in docs/ leads to a
// file that exists and, with a fragment, to a heading of that document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { anchorsOf, brokenLinks, headingSlug, relativeLinks } from './lib/doc-links.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const documents = [
  'README.md',
  ...readdirSync(path.join(root, 'docs')).filter((name) => name.endsWith('.md')).map((name) => `docs/${name}`),
];

test('the README and every document in docs/ have no broken relative link', () => {
  assert.ok(documents.length > 1, 'docs/ holds documents');
  for (const document of documents) {
    assert.deepEqual(brokenLinks(path.join(root, document)), [], document);
  }
});

test('headings turn into the anchors the repository host gives them', () => {
  const cases = [
    ['Two commands (fresh Debian 12, run as root or with sudo)', 'two-commands-fresh-debian-12-run-as-root-or-with-sudo'],
    ["When the web view's sandbox cannot start", 'when-the-web-views-sandbox-cannot-start'],
    ['`VOCANTA_UPDATE_PUBKEY` and the key', 'vocanta_update_pubkey-and-the-key'],
    ['Start, memory and rendering', 'start-memory-and-rendering'],
    ['A [linked](other.md) heading', 'a-linked-heading'],
    ['Élan — vitesse', 'élan--vitesse'],
  ];
  for (const [heading, slug] of cases) assert.equal(headingSlug(heading), slug, heading);
  assert.deepEqual([...anchorsOf('# Notes\n\n## Notes\n\n### Notes\n')], ['notes', 'notes-1', 'notes-2']);
});

test('links are found in wrapped text and images, and not in code', () => {
  const text = [
    'See [the second', 'part](b.md#part) and ![a picture](img/a.png "title").',
    '',
    'Code: `[not](a-link.md)` and [outside](https://example.org/x).',
    '',
    '    [indented](code.md)',
    '',
    '```',
    '[fenced](code.md)',
    '```',
    '',
    '- a list item with [a link](#top)',
  ].join('\n');
  assert.deepEqual(relativeLinks(text), ['b.md#part', 'img/a.png', '#top']);
});

test('a missing file, a missing heading and an anchor into a non-Markdown file are reported', () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'doc-links-'));
  try {
    writeFileSync(path.join(dir, 'other.md'), '# Other\n\n## Moved here\n');
    writeFileSync(path.join(dir, 'notes.txt'), 'plain\n');
    writeFileSync(
      path.join(dir, 'index.md'),
      [
        '# Index',
        '',
        '[fine](other.md#moved-here) [fine too](#index) [folder](.)',
        '[gone](missing.md) [old section](other.md#old-section) [here](#nowhere) [text](notes.txt#plain)',
      ].join('\n'),
    );
    assert.deepEqual(brokenLinks(path.join(dir, 'index.md')), [
      'missing.md: no such file',
      'other.md#old-section: no such heading',
      '#nowhere: no such heading',
      'notes.txt#plain: an anchor in a file that is not Markdown',
    ]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
