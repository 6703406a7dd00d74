// How the recordings pronounce the decks: the pronunciation table beside the
// recording generator, checked word by word against espeak-ng's own phoneme
// output, and every recorded phrase as the generator speaks it, checked for
// the voice's habits that are not Lisbon speech.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { WORD, loadPronunciations, recordedPhrases, spokenText } from '../../scripts/make-recordings.mjs';

const TABLE_FILE = fileURLToPath(new URL('../../scripts/pronunciations.tsv', import.meta.url));
const table = loadPronunciations(TABLE_FILE);
const phrases = recordedPhrases();

// One espeak-ng run for many texts: each text is a paragraph of its own,
// followed by a marker sentence whose IPA no Portuguese text gives.
const MARKER = "[[z'izizi]].";
const MARKER_IPA = /z[ˈˌ]?iz[ˈˌ]?iz[ˈˌ]?i/u;

function ipaOf(texts) {
  const out = execFileSync('espeak-ng', ['-v', 'pt', '-q', '--ipa', '-b', '1', '--stdin'], {
    input: texts.map((text) => `${text}\n\n${MARKER}\n\n`).join(''),
    maxBuffer: 16 * 1024 * 1024,
  }).toString();
  const parts = out.split(/\s+/u).join(' ').split(MARKER_IPA).map((part) => part.trim());
  assert.equal(parts.length, texts.length + 1, 'one answer per text');
  return parts.slice(0, texts.length);
}

// What espeak-ng's European voice does that a Lisbon speaker does not: an
// English approximant r, the diphthong [eɪ] for nasal -em/-en and for ei, and
// an [s] before a consonant (est- said [est] instead of [ɨʃt]).
const FAULTS = [
  ['approximant r', /ɹ/u],
  ['[eɪ]', /eɪ/u],
  ['[s] before a consonant', /s[bdfgɡklmnprɾʁtvzʃʒʎɲxɣβð]/u],
];

function faultsOf(ipa) {
  const plain = ipa.replace(/[ˈˌː]/gu, '');
  return FAULTS.filter(([, pattern]) => pattern.test(plain)).map(([name]) => name);
}

test('the table file: one entry per line with its IPA and reason, words in small letters', () => {
  const lines = readFileSync(TABLE_FILE, 'utf8').split('\n').filter((line) => line !== '' && !line.startsWith('#'));
  assert.equal(lines.length, table.size);
  for (const line of lines) {
    const [word, phonemes, ipa, why, ...rest] = line.split('\t');
    assert.deepEqual(rest, [], word);
    assert.match(word, /^\p{Ll}+(-\p{Ll}+)*$/u, word);
    assert.doesNotMatch(phonemes, /\[|\]|\s/u, word);
    assert.ok(ipa.trim() !== '' && why.trim() !== '', word);
  }
});

test('every word of the table stands in a recorded phrase', () => {
  const words = new Set(phrases.flatMap((phrase) => (phrase.match(WORD) ?? []).map((w) => w.toLowerCase())));
  assert.deepEqual([...table.keys()].filter((word) => !words.has(word)), []);
});

test('the phonemes of every entry give the IPA the table states', () => {
  const rows = readFileSync(TABLE_FILE, 'utf8').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#')).map((line) => line.split('\t'));
  const heard = ipaOf(rows.map(([, phonemes]) => `[[${phonemes}]].`));
  const differing = rows.map(([word, , ipa], i) => [word, ipa, heard[i]]).filter(([, ipa, got]) => ipa !== got);
  assert.deepEqual(differing, []);
});

test('spoken text: table words are replaced whole, whatever their capitals, other words stay', () => {
  const sample = new Map([['está', "ySt'a"], ['bem', "b'&~j"], ['bem-vindo', "b,&~jv'iNdU"]]);
  assert.equal(spokenText('Está bem, bem-vindo!', sample), "[[ySt'a]] [[b'&~j]], [[b,&~jv'iNdU]]!");
  assert.equal(spokenText('Estás bem?', sample), "Estás [[b'&~j]]?");
  assert.equal(spokenText('Bem-vinda', sample), 'Bem-vinda', 'a hyphenated word is looked up whole');
});

test('without the table the voice shows each fault, with it no recorded phrase shows any', () => {
  const witnesses = ['Está bem, obrigado.', 'Estás a ouvir-me?'];
  const [bare, fixed] = [ipaOf(witnesses), ipaOf(witnesses.map((p) => spokenText(p, table)))];
  assert.deepEqual(faultsOf(bare[0]).sort(), FAULTS.map(([name]) => name).sort(), bare[0]);
  assert.deepEqual(fixed.map(faultsOf), [[], []], fixed.join(' | '));

  const spoken = ipaOf(phrases.map((phrase) => spokenText(phrase, table)));
  const faulty = phrases.map((phrase, i) => [phrase, spoken[i], faultsOf(spoken[i])]).filter(([, , found]) => found.length);
  assert.deepEqual(faulty, []);
});
