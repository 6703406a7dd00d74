#!/usr/bin/env node
// Counts the shipped phrases that show at least one verb hint on a flashcard,
// following the page's marking rule, so deck edits can be checked against the
// number the product promises. Usage: node scripts/check-verb-hints.mjs [--list]
import { readFileSync } from 'node:fs';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const WEB_DATA = fileURLToPath(new URL('../web/data/', import.meta.url));
const MARKS = new Set(['.', ',', '!', '?', ';', ':']);
const MARKS_RE = /[.,!?;:]/g;

const lookupKey = (text) => text.toLowerCase().normalize('NFC');

// Every form of every verb, the infinitive included, keyed as the page keys them.
export function buildVerbLookup(verbTable) {
  const lookup = new Map();
  verbTable.irregular_verbs.forEach((verb, position) => {
    const forms = [verb.infinitiv, ...Object.values(verb.present ?? {}), ...Object.values(verb.preterito ?? {})];
    for (const form of forms) {
      const key = lookupKey(form);
      if (!lookup.has(key)) lookup.set(key, []);
      lookup.get(key).push(position);
    }
  });
  return lookup;
}

// Blank runs are pieces of their own; a mark opens a new piece unless it
// already stands at the start of the current one, so "é," gives "é" and ","
// while ",é" stays whole.
export function cutPhrase(phrase) {
  const pieces = [];
  for (const stretch of phrase.split(/(\s+)/u)) {
    if (stretch === '') continue;
    if (/^\s+$/u.test(stretch)) {
      pieces.push(stretch);
      continue;
    }
    let current = '';
    for (const ch of stretch) {
      if (MARKS.has(ch) && current !== '') {
        pieces.push(current);
        current = '';
      }
      current += ch;
    }
    pieces.push(current);
  }
  return pieces;
}

// The verb positions a phrase's pieces open, one per hinted piece.
export function verbHints(phrase, lookup) {
  const hints = [];
  for (const piece of cutPhrase(phrase)) {
    const key = lookupKey(piece.replace(MARKS_RE, ''));
    if (key !== '' && lookup.has(key)) hints.push({ piece, verb: lookup.get(key)[0] });
  }
  return hints;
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
