// The verb table web/data/verbs.json and the verb hints it gives the shipped
// phrases, counted with the page's marking rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { buildVerbLookup, cutPhrase, verbHints, hintedPhrases } from '../../scripts/check-verb-hints.mjs';

const table = JSON.parse(readFileSync(fileURLToPath(new URL('../../web/data/verbs.json', import.meta.url)), 'utf8'));
const verbs = table.irregular_verbs;
const PERSONS = ['eu', 'tu', 'ele_ela_voce', 'nos', 'voces_eles_elas'];
const INFINITIVES = ['ser', 'estar', 'ter', 'fazer', 'ir', 'poder', 'dizer', 'querer', 'trazer', 'ver'];
const position = (infinitive) => INFINITIVES.indexOf(infinitive);

test('the table holds the ten verbs in order, each complete', () => {
  assert.deepEqual(Object.keys(table), ['irregular_verbs']);
  assert.deepEqual(verbs.map((v) => v.infinitiv), INFINITIVES);
  for (const verb of verbs) {
    assert.deepEqual(Object.keys(verb), ['infinitiv', 'translations', 'present', 'preterito'], verb.infinitiv);
    assert.deepEqual(Object.keys(verb.translations), ['de', 'en', 'fr', 'it'], verb.infinitiv);
    for (const tense of ['present', 'preterito']) {
      assert.deepEqual(Object.keys(verb[tense]), PERSONS, `${verb.infinitiv} ${tense}`);
      for (const form of Object.values(verb[tense])) {
        assert.match(form, /^\p{Ll}+$/u, verb.infinitiv);
        assert.equal(form, form.normalize('NFC'), verb.infinitiv);
      }
    }
    for (const text of Object.values(verb.translations)) assert.ok(text.trim() !== '', verb.infinitiv);
  }
});

const SPOT_CHECKS = [
  ['ser', 'translations', 'de', 'sein (dauerhaft)'],
  ['estar', 'translations', 'fr', 'être (temporaire/lieu)'],
  ['poder', 'translations', 'en', 'to be able to / can'],
  ['dizer', 'translations', 'it', 'dire'],
  ['ser', 'present', 'ele_ela_voce', 'é'],
  ['ter', 'present', 'voces_eles_elas', 'têm'],
  ['ver', 'present', 'voces_eles_elas', 'veem'],
  ['fazer', 'present', 'eu', 'faço'],
  ['poder', 'preterito', 'ele_ela_voce', 'pôde'],
  ['trazer', 'preterito', 'nos', 'trouxemos'],
  ['ver', 'preterito', 'ele_ela_voce', 'viu'],
  ['querer', 'preterito', 'tu', 'quiseste'],
];

test('spot checks of translations and forms', () => {
  for (const [infinitive, member, key, expected] of SPOT_CHECKS) {
    assert.equal(verbs[position(infinitive)][member][key], expected, `${infinitive} ${member}.${key}`);
  }
});

test('ser and ir share their preterite, dizer repeats disse', () => {
  const ser = verbs[position('ser')].preterito;
  assert.deepEqual(verbs[position('ir')].preterito, ser);
  const lookup = buildVerbLookup(table);
  for (const form of Object.values(ser)) assert.deepEqual(lookup.get(form), [position('ser'), position('ir')]);
  assert.deepEqual(lookup.get('disse'), [position('dizer'), position('dizer')]);
});

test('cutting a phrase into pieces', () => {
  const cases = [
    ['Sou da Alemanha.', ['Sou', ' ', 'da', ' ', 'Alemanha', '.']],
    ['Como está?', ['Como', ' ', 'está', '?']],
    ['Pode dar-me o talão?', ['Pode', ' ', 'dar-me', ' ', 'o', ' ', 'talão', '?']],
    ['Sim,está', ['Sim', ',está']],
    ['Até já!!', ['Até', ' ', 'já', '!', '!']],
    ['Estou à procura de...', ['Estou', ' ', 'à', ' ', 'procura', ' ', 'de', '.', '.', '.']],
    ['a  b', ['a', '  ', 'b']],
  ];
  for (const [phrase, pieces] of cases) {
    assert.deepEqual(cutPhrase(phrase), pieces, phrase);
    assert.equal(cutPhrase(phrase).join(''), phrase);
  }
});

test('which pieces become hints, and for which verb', () => {
  const lookup = buildVerbLookup(table);
  const cases = [
    ['Sou da Alemanha.', [['Sou', 'ser']]],
    ['É muito caro.', [['É', 'ser']]],
    ['Pode dar-me o talão?', [['Pode', 'poder']]],
    ['Foi um prazer.', [['Foi', 'ser']]],
    ['Como está?', [['está', 'estar']]],
    ['Sim,está', [[',está', 'estar']]],
    ['O que estás a fazer?', [['estás', 'estar'], ['fazer', 'fazer']]],
    ['Diz-me a verdade.', []],
    ['Como te chamas?', []],
    ['Queria um café, por favor.', []],
  ];
  for (const [phrase, expected] of cases) {
    const hints = verbHints(phrase, lookup).map(({ piece, verb }) => [piece, INFINITIVES[verb]]);
    assert.deepEqual(hints, expected, phrase);
  }
});

test('a form written in decomposed Unicode still finds its verb', () => {
  const lookup = buildVerbLookup(table);
  assert.deepEqual(verbHints('E\u0301 tarde.', lookup).map(({ verb }) => verb), [position('ser')]);
});

test('65 distinct shipped phrases carry at least one verb hint', () => {
  assert.equal(hintedPhrases().length, 65);
});
