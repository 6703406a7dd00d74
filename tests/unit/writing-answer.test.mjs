// The typed-answer check of writing mode: what the normalisation forgives and
// what must match exactly.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadPage } from './load-page.mjs';

const page = loadPage(['trainer.js']);

const CASES = [
  // phrase, typed, right
  ['Estou à procura de...', 'Estou à procura de...', true],
  ['Estou à procura de...', 'estou à procura de', true],
  ['Estou à procura de...', 'estou a procura de', false],
  ['Pequeno-almoço', 'Pequeno-almoço', true],
  ['Pequeno-almoço', 'pequenoalmoço', true],
  ['Pequeno-almoço', 'pequeno almoço', false],
  ['Pequeno-almoço', 'pequeno-almoco', false],
  ['Bom dia', 'Bom dia ', true],
  ['Bom dia', 'BOM DIA', true],
  ['Bom dia', 'Bom  dia', false],
  ['Bom dia', '\u00A0\t bom dia\u2003\n\uFEFF', true],
  ['Bom dia', '', false],
  ['Bom dia', '   ', false],
  ['Bom dia', '«Bom» (dia)!', true],
  ['Bom dia', 'Bom_dia', false],
  ['Bom dia', 'Bom-dia', false],
  ['Bom dia', 'Bom dia…', false],
  ['Bom dia', 'Bom dia—', false],
  // the typographic apostrophe stays and must match; the straight one goes
  ['Dá-me o teu número d’ajuda', 'dá-me o teu número dajuda', false],
  ['Dá-me o teu número d’ajuda', 'dá-me o teu número d’ajuda', true],
  ['Dá-me o teu número d’ajuda', "dá-me o teu número d'ajuda", false],
  ["O'Neill", 'oneill', true],
  // composed and decomposed accents are the same text; ÁGUA lower-cases fully
  ['Água', 'A\u0301gua', true],
  ['Água', 'ÁGUA', true],
  ['Água', 'agua', false],
  ['Como estás?', 'como estás;:', true],
  ['Olá', '"[{olá}]"', true],
];

test('the typed answer against the phrase, case by case', () => {
  for (const [phrase, typed, right] of CASES) {
    assert.equal(page.isAnswerRight(typed, phrase), right, `${JSON.stringify(typed)} for ${JSON.stringify(phrase)}`);
  }
});

test('normalisation removes the ignored characters without leaving blanks', () => {
  assert.equal(page.normalizeAnswer(' .,!?;:()[]{}"\'«»-_X y '), 'x y');
  assert.equal(page.normalizeAnswer('Pequeno-Almoço'), 'pequenoalmoço');
  assert.equal(page.normalizeAnswer('d’água…'), 'd’água…');
});

test('the writing draw takes any remaining phrase alike, held-back or not', () => {
  const seeded = (value) => () => value;
  assert.equal(page.nextWritingCard(['a', 'b', 'c'], seeded(0)), 'a');
  assert.equal(page.nextWritingCard(['a', 'b', 'c'], seeded(0.5)), 'b');
  assert.equal(page.nextWritingCard(['a', 'b', 'c'], seeded(0.9999999)), 'c');
  assert.equal(page.nextWritingCard([], seeded(0)), null);
});
