#!/usr/bin/env bash
# Synthesises the three effect sounds of the trainer into web/sounds/ with sox:
# stereo, 24-bit, 96 kHz PCM WAV with a plain 16-byte format chunk, cut to an
# exact number of samples. Reruns give byte-identical files: no dither, fixed
# random seed.
# Needs: sox (Debian package sox).
set -euo pipefail
cd "$(dirname "$0")/.."

command -v sox >/dev/null || { echo "make-sounds: needs sox (apt-get install sox)" >&2; exit 1; }

readonly RATE=96000
out=web/sounds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Intermediate layers are 32-bit float so that mixing never quantises.
sx() { sox -R -D -V1 "$@"; }
FLOAT=(-r "$RATE" -e floating-point -b 32)

# tone FILE SHAPE START LENGTH RELEASE KIND FREQ...: one note of the given
# generators (mixed) beginning at START seconds, with a 5 ms attack and a
# release of the sox fade SHAPE: "l" rings like a struck bar, "q" and "h" hold
# and then die away like blown notes.
tone() {
  local file=$1 shape=$2 start=$3 length=$4 release=$5 kind=$6
  shift 6
  local gens=()
  for f in "$@"; do gens+=("$kind" "$f"); done
  sx -n "${FLOAT[@]}" -c "$#" "$work/gen.wav" synth "$length" "${gens[@]}"
  sx "$work/gen.wav" "$work/mono.wav" remix -
  sx "$work/mono.wav" "$file" fade "$shape" 0.005 "$length" "$release" pad "$start"
}

# write_sound SAMPLES NAME LAYER...: mix the layers, give them a little room,
# bring the peak to -3 dBFS, and write exactly SAMPLES frames of stereo 24-bit.
write_sound() {
  local samples=$1 name=$2
  shift 2
  if (($# > 1)); then sx -m "$@" "$work/mix.wav"; else cp "$1" "$work/mix.wav"; fi
  sx "$work/mix.wav" "$work/room.wav" remix 1 1 reverb 25 50 40 pad 0 3 gain -n -3
  sx "$work/room.wav" -t wavpcm -r "$RATE" -c 2 -e signed-integer -b 24 "$out/$name.wav" \
    trim 0 "${samples}s" fade t 0 "${samples}s" 0.01
}

# correct: a rising two-note chime, C6 then G6, each with a soft octave.
tone "$work/c1.wav" l 0 0.5 0.45 sine 1046.50 2093.00
tone "$work/c2.wav" l 0.1 0.5 0.45 sine 1567.98 3135.96
write_sound $((RATE * 6 / 10)) correct "$work/c1.wav" "$work/c2.wav"

# wrong: a short low buzz, two detuned square waves through a low-pass.
tone "$work/w0.wav" l 0 0.12 0.04 square 110 116.5
sx "$work/w0.wav" "$work/w1.wav" lowpass 900
write_sound $((RATE * 12 / 100)) wrong "$work/w1.wav"

# finish: a short fanfare, a rising G4-C5-E5 pickup into a held C major chord,
# with brassy sawtooth voices softened by a low-pass.
tone "$work/f1.wav" q 0.00 0.16 0.05 sawtooth 392.00
tone "$work/f2.wav" q 0.16 0.16 0.05 sawtooth 523.25
tone "$work/f3.wav" q 0.32 0.16 0.05 sawtooth 659.26
tone "$work/f4.wav" h 0.48 2.25 1.7 sawtooth 523.25 659.26 783.99 1046.50
sx -m "$work/f1.wav" "$work/f2.wav" "$work/f3.wav" "$work/f4.wav" "$work/f5.wav"
sx "$work/f5.wav" "$work/f6.wav" lowpass 2500
write_sound $((RATE * 28 / 10)) finish "$work/f6.wav"

ls -l "$out"
