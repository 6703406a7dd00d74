#!/usr/bin/env bash
# Speaks one recording per phrase of the decks a1, smalltalk and eu_pt_check
# into web/data/audio/ with espeak-ng's European Portuguese voice, the words
# of scripts/pronunciations.tsv said as that table gives them: silence
# trimmed, one loudness for all, short fades and 125 ms of silence at both
# ends, 44.1 kHz mono, MPEG-1 Layer III 128 kbit/s CBR, ID3v2.4 title.
# Rerunnable: deletes recordings no deck needs and remakes only those that
# are missing or were spoken from other text or settings.
# With --ipa it changes nothing and prints one line per recorded phrase: the
# phrase, a tab, and the IPA of what its recording says.
# Needs: node, and the Debian packages espeak-ng, sox, lame and eyed3.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for tool in node espeak-ng sox soxi lame eyeD3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "make-recordings: missing ${missing[*]} (apt-get install espeak-ng sox lame eyed3)" >&2
  exit 1
fi

node scripts/make-recordings.mjs "$@"
