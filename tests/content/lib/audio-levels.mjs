// Levels of decoded speech: integrated loudness after ITU-R BS.1770-4 (the
// measure EBU R128 uses), sample peak, and the silence at either end. Shared
// by the recording generator, which normalises to one loudness, and the
// content tests, which check the shipped recordings against it.

// K-weighting for any sample rate: the high shelf and the high pass of
// BS.1770 given by their analog corner frequencies, gains and Q factors, so a
// 44.1 kHz signal is weighted exactly as the standard's 48 kHz tables weight
// theirs.
function kWeightingStages(rate) {
  const shelfK = Math.tan((Math.PI * 1681.974450955533) / rate);
  const shelfQ = 0.7071752369554196;
  const vh = 10 ** (3.999843853973347 / 20);
  const vb = vh ** 0.4996667741545416;
  const shelfA0 = 1 + shelfK / shelfQ + shelfK * shelfK;
  const passK = Math.tan((Math.PI * 38.13547087602444) / rate);
  const passQ = 0.5003270373238773;
  const passA0 = 1 + passK / passQ + passK * passK;
  return [
    {
      b: [(vh + (vb * shelfK) / shelfQ + shelfK * shelfK) / shelfA0, (2 * (shelfK * shelfK - vh)) / shelfA0,
        (vh - (vb * shelfK) / shelfQ + shelfK * shelfK) / shelfA0],
      a: [(2 * (shelfK * shelfK - 1)) / shelfA0, (1 - shelfK / shelfQ + shelfK * shelfK) / shelfA0],
    },
    {
      b: [1, -2, 1],
      a: [(2 * (passK * passK - 1)) / passA0, (1 - passK / passQ + passK * passK) / passA0],
    },
  ];
}

function biquad(input, { b, a }) {
  const out = new Float64Array(input.length);
  let x1 = 0; let x2 = 0; let y1 = 0; let y2 = 0;
  for (let i = 0; i < input.length; i += 1) {
    const x = input[i];
    const y = b[0] * x + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
    x2 = x1; x1 = x; y2 = y1; y1 = y;
    out[i] = y;
  }
  return out;
}

const powerToLufs = (power) => -0.691 + 10 * Math.log10(power);

// Integrated loudness in LUFS of one channel (samples in -1..1): mean square
// of the K-weighted signal over 400 ms blocks that overlap by 75 %, blocks
// below -70 LUFS dropped, then blocks more than 10 LU below the rest dropped.
// -Infinity for a signal with no block above the absolute gate.
export function integratedLoudness(samples, rate) {
  const weighted = kWeightingStages(rate).reduce(biquad, samples);
  const block = Math.round(0.4 * rate);
  const step = Math.round(0.1 * rate);
  const energy = new Float64Array(weighted.length + 1);
  for (let i = 0; i < weighted.length; i += 1) energy[i + 1] = energy[i] + weighted[i] * weighted[i];
  const powers = [];
  for (let start = 0; start + block <= weighted.length; start += step) {
    powers.push((energy[start + block] - energy[start]) / block);
  }
  const mean = (list) => list.reduce((s, p) => s + p, 0) / list.length;
  const audible = powers.filter((p) => powerToLufs(p) > -70);
  if (audible.length === 0) return -Infinity;
  const relativeGate = powerToLufs(mean(audible)) - 10;
  return powerToLufs(mean(audible.filter((p) => powerToLufs(p) > relativeGate)));
}

export function peakDbfs(samples) {
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  return 20 * Math.log10(peak);
}

// Seconds of silence, every sample below thresholdDb (dBFS), before the
// first and after the last louder sample.
export function edgeSilence(samples, rate, thresholdDb) {
  const limit = 10 ** (thresholdDb / 20);
  let first = 0;
  while (first < samples.length && Math.abs(samples[first]) < limit) first += 1;
  let last = samples.length - 1;
  while (last >= first && Math.abs(samples[last]) < limit) last -= 1;
  return { lead: first / rate, trail: (samples.length - 1 - last) / rate };
}

// Signed 16-bit little-endian PCM, one channel, as samples in -1..1.
export function pcm16ToSamples(buf) {
  const samples = new Float32Array(Math.floor(buf.length / 2));
  for (let i = 0; i < samples.length; i += 1) samples[i] = buf.readInt16LE(2 * i) / 32768;
  return samples;
}
