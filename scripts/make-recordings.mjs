// Brings web/data/audio/ in line with the decks that ship recordings: one MP3
// per phrase, named by the recording name rule. Recordings of phrases that no
// longer exist are deleted; only missing ones are spoken, so reruns are cheap.
// Run through make-recordings.sh, which checks the tools first.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generateCleanFileName } from '../tests/content/lib/recording-name.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const DECK_DIR = join(ROOT, 'web/data/flashcards');
const AUDIO_DIR = join(ROOT, 'web/data/audio');
const RECORDED_DECKS = ['a1', 'smalltalk', 'eu_pt_check'];

const RATE = 44100;
// A learner hears each syllable better a little below the voice's default speed.
const WORDS_PER_MINUTE = 160;
// Shorter speech is padded to this length with silence on both sides, which
// keeps a 128 kbit/s file of a one-syllable word safely above 11 kB.
const MIN_SECONDS = 0.8;

function phrasesOf(deckId) {
  const deck = JSON.parse(readFileSync(join(DECK_DIR, `${deckId}.json`), 'utf8'));
  return Object.keys(deck.items);
}

function wantedRecordings() {
  const wanted = new Map();
  for (const deckId of RECORDED_DECKS) {
    for (const phrase of phrasesOf(deckId)) {
      const name = generateCleanFileName(phrase);
      const other = wanted.get(name);
      if (other !== undefined && other !== phrase) {
        throw new Error(`"${phrase}" and "${other}" would share the recording ${name}`);
      }
      wanted.set(name, phrase);
    }
  }
  return wanted;
}

function run(cmd, args, input) {
  return execFileSync(cmd, args, { input, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'] });
}

// sox without dither and with a fixed seed, so the same phrase always gives
// the same bytes.
function sox(...args) {
  return run('sox', ['-R', '-D', '-V1', ...args]);
}

function frames(wav) {
  return Number(run('soxi', ['-s', wav]).toString().trim());
}

function speak(phrase, target) {
  const work = mkdtempSync(join(tmpdir(), 'vocanta-rec-'));
  try {
    const raw = join(work, 'speech.wav');
    const trimmed = join(work, 'trimmed.wav');
    const padded = join(work, 'padded.wav');
    const mp3 = join(work, 'speech.mp3');
    // The text goes in on standard input so that no phrase can read as an option.
    run('espeak-ng', ['-v', 'pt', '-s', String(WORDS_PER_MINUTE), '-b', '1', '--stdin', '-w', raw], phrase);
    sox(raw, '-c', '1', '-b', '16', trimmed,
      'silence', '1', '0.02', '-50d', 'reverse', 'silence', '1', '0.02', '-50d', 'reverse',
      'rate', '-v', String(RATE));
    const missing = Math.max(0, Math.ceil(MIN_SECONDS * RATE) - frames(trimmed));
    const before = Math.floor(missing / 2);
    sox(trimmed, padded, 'pad', `${before}s`, `${missing - before}s`);
    run('lame', ['--silent', '--noreplaygain', '--cbr', '-b', '128', '-m', 'm', '-q', '2', padded, mp3]);
    run('eyeD3', ['--quiet', '--no-color', '--no-config', '--v2', '--to-v2.4', `--title=${phrase}`, mp3]);
    // Copied under a temporary name first: an interrupted run leaves no
    // half-written recording that a rerun would take as done.
    const partial = `${target}.part`;
    copyFileSync(mp3, partial);
    renameSync(partial, target);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

function main() {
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
    if (existsSync(target)) continue;
    speak(phrase, target);
    made += 1;
  }
  console.log(`recordings: ${wanted.size} wanted, ${made} made, ${removed} removed`);
}

main();
