// The recording naming rule, shared by the recording generator and the
// content tests so that both agree on every shipped file name.
import { createHash } from 'node:crypto';

const ALLOWED = new Set('abcdefghijklmnopqrstuvwxyz0123456789àáâãçéêíóôõú');
const KEPT_UNITS = 30;
const DIGEST_DIGITS = 10;

// Works on UTF-16 code units, as the page does: a character outside the
// Basic Multilingual Plane becomes two underscores.
function cleanStem(phrase) {
  const lower = phrase.toLowerCase();
  let out = '';
  for (let i = 0; i < lower.length; i += 1) {
    const unit = lower[i];
    out += ALLOWED.has(unit) ? unit : '_';
  }
  return out.replace(/^_+|_+$/g, '').slice(0, KEPT_UNITS);
}

// The digest covers the phrase as written, without normalisation, so a
// differently composed spelling names a different file.
function shortDigest(phrase) {
  return createHash('md5').update(Buffer.from(phrase, 'utf8')).digest('hex').slice(0, DIGEST_DIGITS);
}

export function generateCleanFileName(phrase) {
  return `${cleanStem(phrase)}_${shortDigest(phrase)}`;
}
