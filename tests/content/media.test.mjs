// Generated media in the content folder: pronunciation recordings, effect
// sounds and fonts, checked by their names and their headers.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import {
  EDGE_SECONDS, RATE, TARGET_LUFS, loadPronunciations, speechFingerprint, storedFingerprint,
} from '../../scripts/make-recordings.mjs';
import { edgeSilence, integratedLoudness, pcm16ToSamples, peakDbfs } from './lib/audio-levels.mjs';
import { readMp3, readTtfNames, readWav } from './lib/media-headers.mjs';
import { generateCleanFileName } from './lib/recording-name.mjs';

const WEB = join(dirname(fileURLToPath(import.meta.url)), '../../web');
const AUDIO_DIR = join(WEB, 'data/audio');
const RECORDED_DECKS = ['a1', 'smalltalk', 'eu_pt_check'];
const RECORDING_COUNT = 270;
const MIN_RECORDING_BYTES = 11 * 1024;
const MAX_RECORDING_BYTES = 55 * 1000;
// What a listener needs at the ends: enough silence that the audio device
// wakes up before the first syllable and nothing clicks, and not so much
// that the learner waits for the word.
const SILENCE_DB = -50;
const MIN_EDGE_SECONDS = 0.08;
const MAX_LEAD_SECONDS = 0.2;
const LOUDNESS_TOLERANCE_DB = 2;

// The decoder's own samples, 16-bit mono PCM at the file's rate.
async function decodeMp3(file) {
  const { stdout } = await promisify(execFile)('lame', ['--decode', '-t', '--quiet', file, '-'],
    { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 });
  return pcm16ToSamples(stdout);
}

async function mapTwoAtATime(items, fn) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next;
      next += 1;
      results[i] = await fn(items[i]);
    }
  };
  await Promise.all([worker(), worker()]);
  return results;
}

function deckPhrases(deckId) {
  const deck = JSON.parse(readFileSync(join(WEB, 'data/flashcards', `${deckId}.json`), 'utf8'));
  return Object.keys(deck.items);
}

describe('recording name rule', () => {
  const cases = [
    ['Bom dia', 'bom_dia_a30cbd54e2'],
    ['A conta, por favor.', 'a_conta__por_favor_d24b026894'],
    ['De onde és?', 'de_onde_és_85c3ddd092'],
    ['Água', 'água_3d9c163b74'],
    ['Tens de reparar o ecrã do teu telemóvel.', 'tens_de_reparar_o_ecrã_do_teu__cf142a6e62'],
    // a character outside the BMP is two code units, so two underscores
    ['A\u{1F44B}b', 'a__b_726ab5b1d9'],
    // decomposed "Á": no normalisation, so neither the letter nor the digest match "Água"
    ['A\u0301gua', 'a_gua_95d3c1c433'],
    // punctuation at both ends is stripped before the digest is appended
    ['«Olá!»', 'olá_ec9bc7d1c2'],
  ];
  for (const [phrase, name] of cases) {
    test(`${JSON.stringify(phrase)} -> ${name}`, () => {
      assert.equal(generateCleanFileName(phrase), name);
    });
  }
});

describe('pronunciation recordings', () => {
  const phrases = [...new Set(RECORDED_DECKS.flatMap(deckPhrases))];
  const expected = new Map(phrases.map((p) => [`${generateCleanFileName(p)}.mp3`, p]));
  const files = readdirSync(AUDIO_DIR);

  test('one recording for each phrase of a1, smalltalk and eu_pt_check, and no other file', () => {
    assert.equal(phrases.length, RECORDING_COUNT);
    assert.equal(expected.size, RECORDING_COUNT, 'two phrases map to the same recording name');
    assert.deepEqual([...files].sort(), [...expected.keys()].sort());
  });

  test('the five example phrases have their recordings', () => {
    for (const name of ['bom_dia_a30cbd54e2', 'a_conta__por_favor_d24b026894', 'de_onde_és_85c3ddd092',
      'água_3d9c163b74', 'tens_de_mandar_arranjar_o_ecrã_9c4519d3b8']) {
      assert.ok(files.includes(`${name}.mp3`), name);
    }
  });

  test('every recording is MPEG-1 Layer III 128 kbit/s CBR, 44.1 kHz mono, ID3v2.4 titled with its phrase, no ID3v1', () => {
    for (const [file, phrase] of expected) {
      const buf = readFileSync(join(AUDIO_DIR, file));
      const mp3 = readMp3(buf);
      assert.equal(mp3.tag?.major, 4, `${file}: ID3v2.4 tag`);
      assert.equal(mp3.tag.frames.get('TIT2'), phrase, `${file}: title`);
      assert.equal(mp3.id3v1, false, `${file}: no ID3v1 tag`);
      assert.deepEqual(
        { kbps: mp3.first?.kbps, sampleRate: mp3.first?.sampleRate, channelMode: mp3.first?.channelMode },
        { kbps: 128, sampleRate: 44100, channelMode: 'mono' },
        `${file}: first frame`,
      );
      assert.ok(mp3.frames.every((f) => f.kbps === 128 && f.channelMode === 'mono'), `${file}: constant bit rate`);
      assert.ok(mp3.endsCleanly, `${file}: frames run to the end of the file`);
      assert.ok(buf.length >= MIN_RECORDING_BYTES && buf.length <= MAX_RECORDING_BYTES, `${file}: ${buf.length} bytes`);
    }
  });

  test('every recording was spoken from its phrase as the generator and the pronunciation table say it today', () => {
    const table = loadPronunciations();
    const stale = [...expected].filter(([file, phrase]) =>
      storedFingerprint(readFileSync(join(AUDIO_DIR, file))) !== speechFingerprint(phrase, table));
    assert.deepEqual(stale.map(([file]) => file), [], 'rerun scripts/make-recordings.sh');
  });

  test('every recording has silence at both ends, one loudness and no clipping', async () => {
    assert.equal(EDGE_SECONDS >= MIN_EDGE_SECONDS && EDGE_SECONDS <= MAX_LEAD_SECONDS, true);
    const faults = [];
    await mapTwoAtATime([...expected.keys()], async (file) => {
      const samples = await decodeMp3(join(AUDIO_DIR, file));
      const { lead, trail } = edgeSilence(samples, RATE, SILENCE_DB);
      const loudness = integratedLoudness(samples, RATE);
      const peak = peakDbfs(samples);
      if (lead < MIN_EDGE_SECONDS || lead > MAX_LEAD_SECONDS) faults.push(`${file}: ${lead.toFixed(3)} s before the speech`);
      if (trail < MIN_EDGE_SECONDS) faults.push(`${file}: ${trail.toFixed(3)} s after the speech`);
      if (!(Math.abs(loudness - TARGET_LUFS) <= LOUDNESS_TOLERANCE_DB)) faults.push(`${file}: ${loudness.toFixed(1)} LUFS`);
      if (peak >= -0.1) faults.push(`${file}: peak ${peak.toFixed(2)} dBFS`);
    });
    assert.deepEqual(faults, []);
  });
});

describe('levels of decoded speech', () => {
  const tone = (seconds, dbfs, hz = 1000) => Float32Array.from({ length: Math.round(seconds * RATE) },
    (_, i) => 10 ** (dbfs / 20) * Math.sin((2 * Math.PI * hz * i) / RATE));
  const joined = (...parts) => {
    const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
    parts.reduce((at, p) => { out.set(p, at); return at + p.length; }, 0);
    return out;
  };

  test('a full-scale 1 kHz sine measures -3.01 LUFS, the reference of the measure', () => {
    assert.ok(Math.abs(integratedLoudness(tone(2, 0), RATE) + 3.01) < 0.05);
  });

  test('the weighting favours the frequencies the ear favours', () => {
    const [low, mid, high] = [100, 1000, 10000].map((hz) => integratedLoudness(tone(2, -20, hz), RATE));
    assert.ok(low < mid - 1 && high > mid + 3, `${low} ${mid} ${high}`);
  });

  test('the gates leave silence out: padding barely moves a sound, and a word shorter than one block is measured', () => {
    const silence = (seconds) => new Float32Array(Math.round(seconds * RATE));
    const sound = tone(2, -20);
    assert.ok(Math.abs(integratedLoudness(joined(silence(1), sound, silence(1)), RATE) - integratedLoudness(sound, RATE)) < 1);
    assert.ok(Number.isFinite(integratedLoudness(joined(silence(0.25), tone(0.3, -20), silence(0.25)), RATE)));
    assert.equal(integratedLoudness(silence(1), RATE), -Infinity);
  });

  test('edge silence counts the quiet samples at each end', () => {
    const samples = joined(tone(0.1, -60), tone(0.5, -10), new Float32Array(RATE / 4));
    const { lead, trail } = edgeSilence(samples, RATE, -50);
    assert.ok(Math.abs(lead - 0.1) < 0.001 && Math.abs(trail - 0.25) < 0.001, `${lead} ${trail}`);
    assert.deepEqual(edgeSilence(tone(0.5, -10), RATE, -50).lead < 0.001, true);
  });
});

describe('effect sounds', () => {
  const sounds = [
    ['correct.wav', 57600],
    ['wrong.wav', 11520],
    ['finish.wav', 268800],
  ];

  test('the sounds folder holds exactly the three effect sounds', () => {
    assert.deepEqual(readdirSync(join(WEB, 'sounds')).sort(), sounds.map(([f]) => f).sort());
  });

  for (const [file, frames] of sounds) {
    test(`${file}: plain PCM, stereo, 24-bit, 96 kHz, ${frames / 96000} s`, () => {
      const buf = readFileSync(join(WEB, 'sounds', file));
      const wav = readWav(buf);
      assert.ok(wav, 'RIFF/WAVE header');
      assert.equal(wav.riffSize, buf.length - 8);
      assert.deepEqual(wav.fmt, {
        chunkSize: 16,
        formatTag: 1,
        channels: 2,
        sampleRate: 96000,
        byteRate: 96000 * 6,
        blockAlign: 6,
        bitsPerSample: 24,
      });
      assert.equal(wav.dataBytes, frames * 6);
    });
  }
});

describe('fonts', () => {
  const weights = [
    ['Thin', 100], ['ExtraLight', 200], ['Light', 300], ['Regular', 400], ['Medium', 500],
    ['SemiBold', 600], ['Bold', 700], ['ExtraBold', 800], ['Black', 900],
  ];
  const styles = weights.flatMap(([name, weight]) => [
    { style: name, weight },
    { style: name === 'Regular' ? 'Italic' : `${name}Italic`, weight },
  ]);
  const signatures = { ttf: '00010000', woff: '774f4646', woff2: '774f4632' };
  const fontDir = join(WEB, 'fonts');

  test('the fonts folder holds exactly the 54 Inter 18pt files', () => {
    const expected = styles.flatMap(({ style }) => Object.keys(signatures).map((ext) => `Inter18pt-${style}.${ext}`));
    assert.equal(expected.length, 54);
    assert.deepEqual(readdirSync(fontDir).sort(), expected.sort());
  });

  test('every font file starts with the signature of its format', () => {
    for (const { style } of styles) {
      for (const [ext, signature] of Object.entries(signatures)) {
        const file = join(fontDir, `Inter18pt-${style}.${ext}`);
        const head = readFileSync(file).subarray(0, 8);
        assert.equal(head.subarray(0, 4).toString('hex'), signature, file);
        if (ext !== 'ttf') assert.equal(head.subarray(4, 8).toString('hex'), signatures.ttf, `${file}: TrueType inside`);
        assert.ok(statSync(file).size > 50_000, `${file}: a whole font`);
      }
    }
  });

  test('every instance is named for its style in the family "Inter 18pt" with its weight class', () => {
    for (const { style, weight } of styles) {
      const { names, weightClass } = readTtfNames(readFileSync(join(fontDir, `Inter18pt-${style}.ttf`)));
      assert.equal(names.get(6), `Inter18pt-${style}`, style);
      assert.equal(names.get(16) ?? names.get(1), 'Inter 18pt', style);
      assert.equal(weightClass, weight, style);
    }
  });
});
