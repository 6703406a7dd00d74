#!/usr/bin/env bash
# Writes the 54 Inter 18pt font files into web/fonts/ (nine weights, upright
# and italic, as .ttf, .woff and .woff2) and Inter's licence into LICENSES/.
# Source: the variable fonts of npm's inter-ui package (optical-size and
# weight axes), fetched into a temporary folder, never into the project.
# Needs: npm, /usr/bin/python3 with fontTools and Brotli (Debian packages
# python3-fonttools and python3-brotli). Takes several minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly PACKAGE=inter-ui@4.1.1
python=/usr/bin/python3
"$python" -c 'import fontTools, brotli' 2>/dev/null || {
  echo "make-fonts: needs python3-fonttools and python3-brotli (apt-get install python3-fonttools python3-brotli)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-save --no-audit --no-fund --ignore-scripts "$PACKAGE" >/dev/null
src=$work/node_modules/inter-ui

rm -f web/fonts/Inter18pt-*
"$python" scripts/make-fonts.py "$src/variable/InterVariable.woff2" "$src/variable/InterVariable-Italic.woff2" web/fonts
mkdir -p LICENSES
cp "$src/LICENSE.txt" LICENSES/Inter-OFL.txt
