#!/usr/bin/env node
// Counts the shipped phrases that show at least one verb hint on a flashcard,
// so deck edits can be checked against the number the product promises.
// The marking rule is the page's own (web/js/trainer.js, run under Node), not
// a copy. Usage: node scripts/check-verb-hints.mjs [--list]
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';
import { loadPage, plain } from '../tests/unit/load-page.mjs';

const WEB_DATA = fileURLToPath(new URL('../web/data/', import.meta.url));
const page = loadPage(['decks.js', 'trainer.js']);

// Every form of every verb, the infinitive included: form key → verb positions.
export function buildVerbLookup(verbTable) {
  return plain(page.buildVerbLookup(verbTable.irregular_verbs));
}

// The pieces a phrase is cut into before each piece is looked up.
export function cutPhrase(phrase) {
  return plain(page.cutVerbPieces(phrase));
}

// The verb positions a phrase's pieces open, one per hinted piece.
export function verbHints(phrase, lookup) {
  return plain(page.verbHintPieces(phrase, lookup))
    .filter(({ verb }) => verb !== null)
    .map(({ text, verb }) => ({ piece: text, verb }));
}

export function loadShippedDecks(dataDir = WEB_DATA) {
  const catalog = JSON.parse(readFileSync(path.join(dataDir, 'flashcards', 'index.json'), 'utf8'));
  return catalog.decks.map(({ file }) => {
    const id = file.replace(/\.json$/, '');
    const deck = JSON.parse(readFileSync(path.join(dataDir, 'flashcards', `${id}.json`), 'utf8'));
    return { id, deck };
  });
}

export function hintedPhrases(dataDir = WEB_DATA) {
  const lookup = buildVerbLookup(JSON.parse(readFileSync(path.join(dataDir, 'verbs.json'), 'utf8')));
  const phrases = new Set(loadShippedDecks(dataDir).flatMap(({ deck }) => Object.keys(deck.items ?? {})));
  return [...phrases].filter((phrase) => verbHints(phrase, lookup).length > 0);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const hinted = hintedPhrases();
  if (process.argv.includes('--list')) for (const phrase of hinted) console.log(phrase);
  console.log(hinted.length);
}
