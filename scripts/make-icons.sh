#!/usr/bin/env bash
# Renders the program icons in host/icons/ from host/icons/icon.svg: the three
# PNG sizes the window and desktop use, a macOS .icns and a Windows .ico.
# Needs: rsvg-convert (librsvg2-bin), png2icns (icnsutils) and ImageMagick's
# convert (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in rsvg-convert png2icns convert; do
  command -v "$tool" >/dev/null || {
    echo "make-icons: needs $tool (apt-get install librsvg2-bin icnsutils imagemagick)" >&2
    exit 1
  }
done

icons=host/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { rsvg-convert --width "$1" --height "$1" "$icons/icon.svg" --output "$2"; }

render 32 "$icons/32x32.png"
render 128 "$icons/128x128.png"
render 256 "$icons/128x128@2x.png"

for size in 16 24 32 48 64 128 256 512; do render "$size" "$work/$size.png"; done
png2icns "$icons/icon.icns" "$work"/{16,32,128,256,512}.png >/dev/null
# -strip keeps creation dates out, so reruns give the same bytes.
convert "$work"/{16,24,32,48,64,256}.png -strip "$icons/icon.ico"
ls -l "$icons"
