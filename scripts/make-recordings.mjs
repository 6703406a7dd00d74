// Brings web/data/audio/ in line with the decks that ship recordings: one MP3
// per phrase, named by the recording name rule. Recordings of phrases that no
// longer exist are deleted. Each recording carries a fingerprint of what was
// spoken and how; only recordings that are missing or whose fingerprint no
// longer matches are spoken again, so reruns are cheap and an edit of the
// pronunciation table remakes exactly the phrases it touches.
// Run through make-recordings.sh, which checks the tools first.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { integratedLoudness, pcm16ToSamples, peakDbfs } from '../tests/content/lib/audio-levels.mjs';
import { readId3v2 } from '../tests/content/lib/media-headers.mjs';
import { generateCleanFileName } from '../tests/content/lib/recording-name.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const DECK_DIR = join(ROOT, 'web/data/flashcards');
const AUDIO_DIR = join(ROOT, 'web/data/audio');
const PRONUNCIATIONS = join(ROOT, 'scripts/pronunciations.tsv');
export const RECORDED_DECKS = ['a1', 'smalltalk', 'eu_pt_check'];

export const RATE = 44100;
const VOICE = 'pt';
// A learner hears each syllable better a little below the voice's default speed.
const WORDS_PER_MINUTE = 160;
// Every recording is brought to this integrated loudness (EBU R128 measure),
// so no phrase is louder than the next. The EBU's broadcast level leaves the
// voice's peaks clear of full scale with room to spare.
export const TARGET_LUFS = -23;
// No sample may come closer to full scale than this after normalising; the
// MP3 encoder's overshoot stays below full scale.
const MAX_PEAK_DBFS = -1;
// Silence before and after the speech: the audio device wakes up during the
// lead without cutting the first syllable, and neither end clicks.
export const EDGE_SECONDS = 0.125;
// Short fades where speech was cut out of the voice's own silence.
const FADE_SECONDS = 0.008;
// The level below which the voice's output counts as silence when it is cut.
const TRIM_DB = -50;
// Shorter recordings get more silence at the end up to this length, which
// keeps a 128 kbit/s file of a one-syllable word safely above 11 kB.
const MIN_SECONDS = 0.8;
// Part of the fingerprint: raise it whenever the processing below changes in
// a way the settings above do not show.
const PIPELINE_VERSION = 2;
const FINGERPRINT_FRAME = 'vocanta-speech';

// The table as a map from word (small letters) to espeak-ng phonemes. An
// entry may also be a run of words separated by blanks, for a word that is
// said one way in that company and another way elsewhere; its phonemes then
// give one blank-separated word per word of the run.
export function loadPronunciations(file = PRONUNCIATIONS) {
  const table = new Map();
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const [word, phonemes, ipa, why] = line.split('\t');
    if (!word || !phonemes || !ipa || !why || word !== word.toLowerCase()
      || word.split(' ').length !== phonemes.split(' ').length) {
      throw new Error(`pronunciations.tsv: malformed line "${line}"`);
    }
    if (table.has(word)) throw new Error(`pronunciations.tsv: "${word}" twice`);
    table.set(word, phonemes);
  }
  return table;
}

// Letters joined by hyphens count as one word, as the voice reads them.
export const WORD = /\p{L}+(?:-\p{L}+)*/gu;

// After a word: blanks, then a word that begins with a vowel (h is silent).
const VOWEL_NEXT = /^ +[aeiouáàâãéêíóôõúh]/iu;

// The text handed to the voice: the phrase with every word of the table
// replaced by its phonemes in espeak-ng's [[...]] notation. A run of words
// in the table, written with nothing but blanks between them, wins over its
// words one by one.
export function spokenText(phrase, table) {
  const longest = Math.max(1, ...[...table.keys()].map((key) => key.split(' ').length));
  const words = [...phrase.matchAll(WORD)];
  const end = (match) => match.index + match[0].length;
  let spoken = '';
  let copied = 0;
  for (let i = 0; i < words.length;) {
    let taken = 1;
    for (let n = Math.min(longest, words.length - i); n >= 1; n -= 1) {
      const run = words.slice(i, i + n);
      const joined = run.every((word, k) => k === 0 || /^ +$/u.test(phrase.slice(end(run[k - 1]), word.index)));
      let phonemes = joined ? table.get(run.map((word) => word[0].toLowerCase()).join(' ')) : undefined;
      if (phonemes === undefined) continue;
      // The voice's s# takes [ʒ] before a vowel too; a Lisbon speaker links
      // it to the next word's vowel (or silent h) with [z].
      if (VOWEL_NEXT.test(phrase.slice(end(run[n - 1])))) phonemes = phonemes.replace(/s#$/u, 'z');
      spoken += `${phrase.slice(copied, run[0].index)}[[${phonemes}]]`;
      copied = end(run[n - 1]);
      taken = n;
      break;
    }
    i += taken;
  }
  return spoken + phrase.slice(copied);
}

export function speechFingerprint(phrase, table) {
  const settings = { text: spokenText(phrase, table), VOICE, WORDS_PER_MINUTE, TARGET_LUFS, EDGE_SECONDS, FADE_SECONDS,
    TRIM_DB, MIN_SECONDS, RATE, PIPELINE_VERSION };
  return createHash('sha256').update(JSON.stringify(settings)).digest('hex').slice(0, 16);
}

export function recordedPhrases() {
  const phrases = new Set();
  for (const deckId of RECORDED_DECKS) {
    const deck = JSON.parse(readFileSync(join(DECK_DIR, `${deckId}.json`), 'utf8'));
    for (const phrase of Object.keys(deck.items)) phrases.add(phrase);
  }
  return [...phrases];
}

function wantedRecordings() {
  const wanted = new Map();
  for (const phrase of recordedPhrases()) {
    const name = generateCleanFileName(phrase);
    const other = wanted.get(name);
    if (other !== undefined && other !== phrase) {
      throw new Error(`"${phrase}" and "${other}" would share the recording ${name}`);
    }
    wanted.set(name, phrase);
  }
  return wanted;
}

// The fingerprint stored in a recording's tag, or null.
export function storedFingerprint(mp3) {
  const frame = readId3v2(mp3)?.frames.get('TXXX') ?? '';
  const [description, value] = frame.split('\0');
  return description === FINGERPRINT_FRAME ? value : null;
}

function run(cmd, args, input) {
  return execFileSync(cmd, args, {
    input, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'], maxBuffer: 64 * 1024 * 1024,
  });
}

// sox without dither and with a fixed seed, so the same phrase always gives
// the same bytes.
function sox(...args) {
  return run('sox', ['-R', '-D', '-V1', ...args]);
}

function frames(wav) {
  return Number(run('soxi', ['-s', wav]).toString().trim());
}

function samplesOf(wav) {
  return pcm16ToSamples(sox(wav, '-t', 'raw', '-e', 'signed-integer', '-b', '16', '-c', '1', '-'));
}

// The voice as every recording uses it, reading the phrase's spoken text on
// standard input, so that no phrase can read as an option. `output` says
// what comes out: a WAV file, or the IPA of the phonemes it would say.
function voice(phrase, table, output) {
  return run('espeak-ng', ['-v', VOICE, '-s', String(WORDS_PER_MINUTE), '-b', '1', '--stdin', ...output],
    spokenText(phrase, table));
}

// What the recording of a phrase says, as IPA on one line: the clauses the
// voice prints on lines of their own are joined by a blank.
export function spokenIpa(phrase, table) {
  return voice(phrase, table, ['-q', '--ipa']).toString().trim().split(/\s+/u).join(' ');
}

function speak(phrase, table, target) {
  const work = mkdtempSync(join(tmpdir(), 'vocanta-rec-'));
  try {
    const raw = join(work, 'speech.wav');
    const trimmed = join(work, 'trimmed.wav');
    const shaped = join(work, 'shaped.wav');
    const finished = join(work, 'finished.wav');
    const mp3 = join(work, 'speech.mp3');
    voice(phrase, table, ['-w', raw]);
    sox(raw, '-c', '1', '-b', '16', trimmed,
      'silence', '1', '0.02', `${TRIM_DB}d`, 'reverse', 'silence', '1', '0.02', `${TRIM_DB}d`, 'reverse',
      'rate', '-v', String(RATE));
    const edge = Math.round(EDGE_SECONDS * RATE);
    const tail = Math.max(edge, Math.ceil(MIN_SECONDS * RATE) - frames(trimmed) - edge);
    sox(trimmed, shaped, 'fade', 't', String(FADE_SECONDS), '-0', String(FADE_SECONDS), 'pad', `${edge}s`, `${tail}s`);
    // Measured as the listener gets it, silence included: the gates of the
    // measure leave the silence out, and a word shorter than one 400 ms
    // block is still measured.
    const samples = samplesOf(shaped);
    const loudness = integratedLoudness(samples, RATE);
    if (!Number.isFinite(loudness)) throw new Error(`"${phrase}": the voice gave no audible speech`);
    const gain = TARGET_LUFS - loudness;
    const peak = peakDbfs(samples) + gain;
    if (peak > MAX_PEAK_DBFS) {
      throw new Error(`"${phrase}": at ${TARGET_LUFS} LUFS its peak would reach ${peak.toFixed(1)} dBFS`);
    }
    sox(shaped, finished, 'gain', gain.toFixed(2));
    run('lame', ['--silent', '--noreplaygain', '--cbr', '-b', '128', '-m', 'm', '-q', '2', finished, mp3]);
    run('eyeD3', ['--quiet', '--no-color', '--no-config', '--v2', '--to-v2.4', `--title=${phrase}`,
      `--user-text-frame=${FINGERPRINT_FRAME}:${speechFingerprint(phrase, table)}`, mp3]);
    // Copied under a temporary name first: an interrupted run leaves no
    // half-written recording that a rerun would take as done.
    const partial = `${target}.part`;
    copyFileSync(mp3, partial);
    renameSync(partial, target);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// One line per recorded phrase: the phrase, a tab, what its recording says.
function printIpa() {
  const table = loadPronunciations();
  for (const phrase of recordedPhrases()) process.stdout.write(`${phrase}\t${spokenIpa(phrase, table)}\n`);
}

function main() {
  if (process.argv.includes('--ipa')) {
    printIpa();
    return;
  }
  const table = loadPronunciations();
  const wanted = wantedRecordings();
  mkdirSync(AUDIO_DIR, { recursive: true });
  let removed = 0;
  for (const file of readdirSync(AUDIO_DIR)) {
    if (!file.endsWith('.mp3') || !wanted.has(file.slice(0, -4))) {
      rmSync(join(AUDIO_DIR, file));
      removed += 1;
    }
  }
  let made = 0;
  for (const [name, phrase] of wanted) {
    const target = join(AUDIO_DIR, `${name}.mp3`);
    if (existsSync(target) && storedFingerprint(readFileSync(target)) === speechFingerprint(phrase, table)) continue;
    speak(phrase, table, target);
    made += 1;
  }
  console.log(`recordings: ${wanted.size} wanted, ${made} made, ${removed} removed`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) main();
