// Small readers for the headers of the shipped media, enough to check their
// formats without any decoder.

const MPEG1_LAYER3_KBPS = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1];
const MPEG1_RATES = [44100, 48000, 32000, -1];
const CHANNEL_MODES = ['stereo', 'joint stereo', 'dual channel', 'mono'];
const SAMPLES_PER_FRAME = 1152;

function syncsafe(buf, at) {
  return (buf[at] << 21) | (buf[at + 1] << 14) | (buf[at + 2] << 7) | buf[at + 3];
}

// ID3v2 tag at the start of the file: version, total length and text frames.
// Only v2.4 frames (syncsafe sizes) are decoded; for other versions the
// frames list stays empty, which a caller checking for v2.4 already rejects.
export function readId3v2(buf) {
  if (buf.length < 10 || buf.toString('latin1', 0, 3) !== 'ID3') return null;
  const major = buf[3];
  const hasFooter = (buf[5] & 0x10) !== 0;
  const bodyEnd = 10 + syncsafe(buf, 6);
  const frames = new Map();
  for (let at = 10; major === 4 && at + 10 <= bodyEnd && buf[at] !== 0;) {
    const id = buf.toString('latin1', at, at + 4);
    const size = syncsafe(buf, at + 4);
    const body = buf.subarray(at + 10, at + 10 + size);
    if (id.startsWith('T') && body[0] === 3) frames.set(id, body.subarray(1).toString('utf8').replace(/\0+$/, ''));
    at += 10 + size;
  }
  return { major, length: bodyEnd + (hasFooter ? 10 : 0), frames };
}

export function hasId3v1(buf) {
  return buf.length >= 128 && buf.toString('latin1', buf.length - 128, buf.length - 125) === 'TAG';
}

// One MPEG-1 Layer III frame header; null when the bytes are no such header.
export function readMpegFrame(buf, at) {
  if (at + 4 > buf.length || buf[at] !== 0xff || (buf[at + 1] & 0xe0) !== 0xe0) return null;
  const version = (buf[at + 1] >> 3) & 3;
  const layer = (buf[at + 1] >> 1) & 3;
  if (version !== 3 || layer !== 1) return null;
  const kbps = MPEG1_LAYER3_KBPS[buf[at + 2] >> 4];
  const sampleRate = MPEG1_RATES[(buf[at + 2] >> 2) & 3];
  if (kbps <= 0 || sampleRate < 0) return null;
  const padding = (buf[at + 2] >> 1) & 1;
  return {
    kbps,
    sampleRate,
    channelMode: CHANNEL_MODES[buf[at + 3] >> 6],
    length: Math.floor((144 * kbps * 1000) / sampleRate) + padding,
  };
}

// Walks every frame from the end of the ID3v2 tag to the end of the file;
// the stream is whole only when the frames fill it exactly.
export function readMp3(buf) {
  const tag = readId3v2(buf);
  const audioEnd = buf.length - (hasId3v1(buf) ? 128 : 0);
  const frames = [];
  let at = tag ? tag.length : 0;
  while (at < audioEnd) {
    const frame = readMpegFrame(buf, at);
    if (!frame) break;
    frames.push(frame);
    at += frame.length;
  }
  const first = frames[0] ?? null;
  return {
    tag,
    id3v1: hasId3v1(buf),
    first,
    frames,
    endsCleanly: at === audioEnd,
    seconds: first ? (frames.length * SAMPLES_PER_FRAME) / first.sampleRate : 0,
  };
}

// RIFF/WAVE: the format chunk as written and the length of the data chunk.
export function readWav(buf) {
  if (buf.toString('latin1', 0, 4) !== 'RIFF' || buf.toString('latin1', 8, 12) !== 'WAVE') return null;
  const result = { riffSize: buf.readUInt32LE(4), fmt: null, dataBytes: null };
  for (let at = 12; at + 8 <= buf.length;) {
    const id = buf.toString('latin1', at, at + 4);
    const size = buf.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      result.fmt = {
        chunkSize: size,
        formatTag: buf.readUInt16LE(at + 8),
        channels: buf.readUInt16LE(at + 10),
        sampleRate: buf.readUInt32LE(at + 12),
        byteRate: buf.readUInt32LE(at + 16),
        blockAlign: buf.readUInt16LE(at + 20),
        bitsPerSample: buf.readUInt16LE(at + 22),
      };
    } else if (id === 'data') {
      result.dataBytes = size;
    }
    at += 8 + size + (size & 1);
  }
  return result;
}

// Table directory of a TrueType font: tag -> { offset, length }.
function ttfTables(buf) {
  const tables = new Map();
  const count = buf.readUInt16BE(4);
  for (let i = 0; i < count; i += 1) {
    const rec = 12 + i * 16;
    tables.set(buf.toString('latin1', rec, rec + 4), { offset: buf.readUInt32BE(rec + 8), length: buf.readUInt32BE(rec + 12) });
  }
  return tables;
}

// The Windows Unicode English names of a TrueType font by name id, and its
// OS/2 weight class.
export function readTtfNames(buf) {
  const tables = ttfTables(buf);
  const { offset } = tables.get('name');
  const count = buf.readUInt16BE(offset + 2);
  const strings = offset + buf.readUInt16BE(offset + 4);
  const names = new Map();
  for (let i = 0; i < count; i += 1) {
    const rec = offset + 6 + i * 12;
    const [platform, encoding, language, nameId, length, start] = [0, 2, 4, 6, 8, 10].map((d) => buf.readUInt16BE(rec + d));
    if (platform !== 3 || encoding !== 1 || language !== 0x409) continue;
    const raw = Buffer.from(buf.subarray(strings + start, strings + start + length));
    names.set(nameId, raw.swap16().toString('utf16le'));
  }
  return { names, weightClass: buf.readUInt16BE(tables.get('OS/2').offset + 4) };
}
