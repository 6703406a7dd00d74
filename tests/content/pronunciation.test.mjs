// How the recordings pronounce the decks: the pronunciation table beside the
// recording generator, checked word by word against espeak-ng's own phoneme
// output, and every recorded phrase as the generator speaks it, checked for
// the voice's habits that are not Lisbon speech.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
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

const VOWELS = 'aeiouɐɨɛɔʊɑ';
const VOWEL = `[${VOWELS}]`;
const NOT_VOWEL = `(?![${VOWELS}])`;
const VOICELESS = /^[ptkfsʃ]/u;

// How a Lisbon speaker says the decks, as patterns over the IPA of each
// recording, stress marks left out where a pattern says so. A rule is one of
//   anywhere   a pattern that must not occur in the phrase's IPA (no stress marks)
//   word       a written word (small letters), optionally only after a
//              `previous` word, whose own IPA must match `ipa`
//   word with `before`: the IPA ending the word asks of the sound after it
//              (a pause, a voiceless or voiced consonant, a vowel)
// Each rule names a phrase the voice breaks it in when no table helps.
const RULES = [
  ['an approximant r', { anywhere: /ɹ/u, witness: 'Está bem, obrigado.' }],
  ['the diphthong [eɪ]', { anywhere: /eɪ/u, witness: 'Está bem, obrigado.' }],
  ['[s] before a consonant', { anywhere: /s[bdfgɡklmnprɾʁtvzʃʒʎɲxɣβð]/u, witness: 'Está bem, obrigado.' }],
  ['a vowel [ə] slipped in after r', { anywhere: /ə/u, witness: 'Boa tarde' }],
  ['[ŋ] closing a nasal vowel', { anywhere: /ŋ/u, witness: 'Bom dia' }],
  ['[m] or [n] closing a vowel at a word end or before a consonant',
    { anywhere: new RegExp(`${VOWEL}\u0303?[mn](?![${VOWELS}wj])`, 'u'), witness: 'Com licença' }],
  ['a nasal vowel before [m], [n] or [ɲ]', { anywhere: /\u0303[mnɲ]/u, witness: 'Casa de banho' }],
  ['[e] or [ɛ] where a palatal makes it [ɐ]',
    { anywhere: new RegExp(`e[ɲʎ]|ɛɲ|e[ʃʒ](?=${VOWEL})|[eɛ][jɪ]`, 'u'), witness: 'Boa ideia!' }],
  ['ou as a diphthong, not [o]', { word: /ou/u, ipa: /^(?!.*[oɔu][wʊ])/u, witness: 'Falo um pouco de português.' }],
  ['l closing a syllable said [w]', { word: /l(?![aeiouáàâãéêíóôõú])/u, ipa: new RegExp(`^(?!.*${VOWEL}w${NOT_VOWEL})`, 'u'),
    witness: 'Desculpa, não percebi.' }],
  ['há with [a]', { word: /^há$/u, ipa: /^[ˈˌ]?a$/u, witness: 'Cheguei há uma semana.' }],
  ['às with [a]', { word: /^às$/u, ipa: /^[ˈˌ]?a[ʃʒz]$/u, witness: 'Tomo o pequeno-almoço às oito.' }],
  ['a final s as [ʃ] before a pause or a voiceless consonant, [ʒ] before a voiced one, [z] before a vowel',
    { word: /[sz]$/u, before: { pause: /ʃ$/u, voiceless: /ʃ$/u, voiced: /ʒ$/u, vowel: /z$/u }, witness: 'De onde és?' }],
  ['the verb gosto with [ɔ]', { word: /^gosto$/u, previous: /^(?!muito$)/u, ipa: /ˈɔ/u, witness: 'Gosto de café.' }],
  ['the noun gosto with [o]', { word: /^gosto$/u, previous: /^muito$/u, ipa: /ˈo/u }],
  ['moras, tomo, fome, horas with [ɔ]', { word: /^(moras|tomo|fome|horas)$/u, ipa: /ˈɔ/u, witness: 'Tenho fome.' }],
  ['queres and aquela with [ɛ]', { word: /^(queres|aquela)$/u, ipa: /ˈɛ/u, witness: 'Queres vir connosco?' }],
  ['hotel and hospital beginning with [ɔ]', { word: /^(hotel|hospital)$/u, ipa: /^[ˈˌ]?ɔ/u, witness: 'Hotel' }],
];

// Sounds near a rule that a Lisbon speaker does say, so the rules leave them
// alone: a recorded phrase, the IPA it holds, and why it is right.
const KNOWN_GOOD = [
  ['Velho', /ˈɛʎ/u, 'an open [ɛ] stays before a palatal; only a closed e becomes [ɐ]'],
  ['Mês', /ˈeʃ$/u, 'a final s is no palatal consonant: mês keeps its [e]'],
  ['Como está?', /mw ɨ/u, 'a final o before a vowel glides to [w]; the [m] before it opens that syllable'],
  ['Tomo o pequeno-almoço às oito.', /ɑlmˈosw /u, 'almoço: its l before m stays [l], its final o glides before às'],
  ['Sal', /ɑl$/u, 'a before a dark l is backed'],
  ['Boa viagem!', /ʒɐ̃j$/u, 'the nasal diphthong [ɐ̃j] of -em is no vowel closed by [m]'],
  ['Um', /^ˈu\u0303$/u, 'um alone is a stressed nasal [ũ]'],
];

// The sound after each word: a pause where the text puts punctuation
// between the words or the phrase ends, else the next word's first sound.
function following(phrase, words, tokens, i) {
  if (i === words.length - 1 || /[^\s]/u.test(phrase.slice(words[i].index + words[i][0].length, words[i + 1].index))) {
    return 'pause';
  }
  const next = tokens[i + 1].replace(/[ˈˌ]/gu, '');
  if (new RegExp(`^${VOWEL}`, 'u').test(next)) return 'vowel';
  return VOICELESS.test(next) ? 'voiceless' : 'voiced';
}

// The rules a phrase's IPA breaks, each with the words that break it.
function brokenRules(phrase, ipa) {
  const words = [...phrase.matchAll(WORD)];
  const tokens = ipa.split(' ');
  if (words.length !== tokens.length) return ['words and IPA do not line up'];
  const plain = ipa.replace(/[ˈˌː]/gu, '');
  const broken = [];
  for (const [name, rule] of RULES) {
    if (rule.anywhere) {
      if (rule.anywhere.test(plain)) broken.push(name);
      continue;
    }
    const culprits = words.filter((match, i) => {
      const word = match[0].toLowerCase();
      if (!rule.word.test(word) || (rule.previous && !rule.previous.test(words[i - 1]?.[0].toLowerCase() ?? ''))) {
        return false;
      }
      const token = tokens[i].replace(/ː/gu, '');
      return rule.before ? !rule.before[following(phrase, words, tokens, i)].test(token) : !rule.ipa.test(token);
    });
    if (culprits.length) broken.push(`${name}: ${culprits.map((match) => match[0]).join(', ')}`);
  }
  return broken;
}

// What every recording says, as the generator prints it.
function recordedIpa() {
  const out = execFileSync(fileURLToPath(new URL('../../scripts/make-recordings.sh', import.meta.url)), ['--ipa'],
    { maxBuffer: 16 * 1024 * 1024 }).toString();
  return out.split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
}

// The three faults the first table was made for, found with the same rules.
const FIRST_FAULTS = ['an approximant r', 'the diphthong [eɪ]', '[s] before a consonant'];
const faultsOf = (text, ipa) => brokenRules(text, ipa).filter((name) => FIRST_FAULTS.includes(name));

test('the table file: one entry per line with its IPA and reason, words in small letters', () => {
  const lines = readFileSync(TABLE_FILE, 'utf8').split('\n').filter((line) => line !== '' && !line.startsWith('#'));
  assert.equal(lines.length, table.size);
  for (const line of lines) {
    const [word, phonemes, ipa, why, ...rest] = line.split('\t');
    assert.deepEqual(rest, [], word);
    assert.match(word, /^\p{Ll}+(-\p{Ll}+)*( \p{Ll}+(-\p{Ll}+)*)*$/u, word);
    assert.doesNotMatch(phonemes, /\[|\]|[^\S ]| {2}/u, word);
    assert.equal(phonemes.split(' ').length, word.split(' ').length, word);
    assert.ok(ipa.trim() !== '' && why.trim() !== '', word);
  }
});

test('every word and run of words of the table stands in a recorded phrase', () => {
  const texts = phrases.map((phrase) => ` ${(phrase.match(WORD) ?? []).map((w) => w.toLowerCase()).join(' ')} `);
  assert.deepEqual([...table.keys()].filter((key) => !texts.some((text) => text.includes(` ${key} `))), []);
});

test('the phonemes of every entry give the IPA the table states', () => {
  const rows = readFileSync(TABLE_FILE, 'utf8').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#')).map((line) => line.split('\t'));
  const heard = ipaOf(rows.map(([, phonemes]) => `[[${phonemes}]].`));
  const differing = rows.map(([word, , ipa], i) => [word, ipa, heard[i]]).filter(([, ipa, got]) => ipa !== got);
  assert.deepEqual(differing, []);
  const voiceless = rows.filter(([, , ipa]) => ipa.split(' ').some((word) => !new RegExp(VOWEL, 'u').test(word)));
  assert.deepEqual(voiceless, [], 'phonemes the voice does not know are left out silently: every word keeps a vowel');
});

test('spoken text: table words are replaced whole, whatever their capitals, other words stay', () => {
  const sample = new Map([['está', "ySt'a"], ['bem', "b'&~j"], ['bem-vindo', "b,&~jv'iNdU"]]);
  assert.equal(spokenText('Está bem, bem-vindo!', sample), "[[ySt'a]] [[b'&~j]], [[b,&~jv'iNdU]]!");
  assert.equal(spokenText('Estás bem?', sample), "Estás [[b'&~j]]?");
  assert.equal(spokenText('Bem-vinda', sample), 'Bem-vinda', 'a hyphenated word is looked up whole');
  const runs = new Map([['gosto', "g'Os#tU"], ['muito gosto', "m'u~jtU g'os#tU"], ['às', "'as#"]]);
  assert.equal(spokenText('Gosto muito. Com muito gosto!', runs), "[[g'Os#tU]] muito. Com [[m'u~jtU g'os#tU]]!");
  assert.equal(spokenText('Muito, gosto.', runs), "Muito, [[g'Os#tU]].", 'a run holds only across blanks');
  assert.equal(spokenText('Às oito, às horas, às dez.', runs), "[['az]] oito, [['az]] horas, [['as#]] dez.",
    'an s# before a vowel or h links with [z]');
});

test('without the table the voice shows each fault, with it no recorded phrase shows any', () => {
  const witnesses = ['Está bem, obrigado.', 'Estás a ouvir-me?'];
  const [bare, fixed] = [ipaOf(witnesses), ipaOf(witnesses.map((p) => spokenText(p, table)))];
  assert.deepEqual(faultsOf(witnesses[0], bare[0]).sort(), [...FIRST_FAULTS].sort(), bare[0]);
  assert.deepEqual(fixed.map((ipa, i) => faultsOf(witnesses[i], ipa)), [[], []], fixed.join(' | '));

  const spoken = ipaOf(phrases.map((phrase) => spokenText(phrase, table)));
  const faulty = phrases.map((phrase, i) => [phrase, spoken[i], faultsOf(phrase, spoken[i])])
    .filter(([, , found]) => found.length);
  assert.deepEqual(faulty, []);
});

test('each Lisbon rule catches the bare voice in its witness phrase', () => {
  const rules = RULES.filter(([, rule]) => rule.witness);
  const heard = ipaOf(rules.map(([, rule]) => rule.witness));
  const missed = rules.map(([name, rule], i) => [name, rule.witness, heard[i]])
    .filter(([name, witness, ipa]) => !brokenRules(witness, ipa).some((broken) => broken.startsWith(name)));
  assert.deepEqual(missed, []);
});

test('what every recording says keeps every Lisbon rule, and asking changes no recording', () => {
  const audio = fileURLToPath(new URL('../../web/data/audio/', import.meta.url));
  const snapshot = () => readdirSync(audio).map((file) => [file, statSync(audio + file).mtimeMs]);
  const before = snapshot();
  const lines = recordedIpa();
  assert.deepEqual(snapshot(), before);
  assert.deepEqual(lines.map(([phrase]) => phrase), phrases, 'one line per recorded phrase, in deck order');
  const breaking = lines.map(([phrase, ipa]) => [phrase, ipa, brokenRules(phrase, ipa)])
    .filter(([, , broken]) => broken.length);
  assert.deepEqual(breaking, [], `${breaking.length} of ${lines.length} recorded phrases break a rule`);
  const said = new Map(lines);
  const misheard = KNOWN_GOOD.filter(([phrase, form]) => !form.test(said.get(phrase) ?? ''))
    .map(([phrase, form]) => [phrase, String(form), said.get(phrase)]);
  assert.deepEqual(misheard, [], 'the sounds the rules leave alone are in the recordings');
});
