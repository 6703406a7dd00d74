#!/usr/bin/env bash
# Installs a build tree under a temporary prefix and checks what a Linux
# desktop needs to find the program: the program itself, a valid desktop entry
# whose Exec and Icon resolve inside the prefix, the icons at the sizes their
# hicolor folders claim, valid AppStream metadata that launches that entry,
# and Debian's copyright and changelog. Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
app_id=com.vocanta.desktop
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

share=$prefix/share
entry=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
[[ -x $prefix/bin/vocanta ]] || fail "bin/vocanta is missing or not executable"

# Desktop entry: valid, starts the installed program, shows the installed
# icon, and sits in the categories the menus file it under.
desktop-file-validate "$entry" || fail "desktop-file-validate rejected $entry"
key() { sed -n "s/^$1=//p" "$entry"; }
exec_line=$(key Exec)
[[ -x $prefix/bin/${exec_line%% *} ]] || fail "Exec=$exec_line is not a program in bin/"
[[ $(key Icon) == "$app_id" ]] || fail "Icon=$(key Icon), expected $app_id"
# The window's class is the program name the program gives itself, the
# application id; the desktop matches its windows to the entry by it.
[[ $(key StartupWMClass) == "$app_id" ]] || fail "StartupWMClass=$(key StartupWMClass)"
[[ $(key Categories) == *"Education;"*"Languages;"* ]] || fail "Categories=$(key Categories)"

# Icons: one per size folder, the picture as large as the folder says.
for size in 32 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [[ ! -f $png ]]; then fail "$png is missing"; continue; fi
  file -b "$png" | grep -q "PNG image data, $size x $size," ||
    fail "$png is not a ${size}x${size} PNG: $(file -b "$png")"
done
svg=$share/icons/hicolor/scalable/apps/$app_id.svg
file -b "$svg" | grep -q "SVG" || fail "$svg is not an SVG"

# AppStream metadata: valid without the network, launching this entry.
appstreamcli validate --no-net "$metainfo" >/dev/null ||
  { appstreamcli validate --no-net "$metainfo" >&2; fail "appstreamcli rejected $metainfo"; }
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"

doc=$share/doc/vocanta
[[ -s $doc/copyright ]] || fail "$doc/copyright is missing"
gzip -t "$doc/changelog.gz" || fail "$doc/changelog.gz is not gzip"
gzip -t "$share/man/man1/vocanta.1.gz" || fail "the manual page is missing"

((failures == 0)) || exit 1
echo "installed files check out under a temporary prefix"
