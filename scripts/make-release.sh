#!/usr/bin/env bash
# Builds a portable Linux release of the program: the tarball the update
# plug-in installs (one top folder "Vocanta" holding the program and the
# portable-installation marker), its minisign signature, and the update
# manifest the update service answers with.
#
#   scripts/make-release.sh --program PATH --key SECRET_KEY --base-url URL --out DIR
#                           [--version VERSION] [--notes TEXT] [--pub-date RFC3339]
#
# --program   the built program (build/release/host/src/app/vocanta)
# --key       minisign secret key; its public key is the build's
#             VOCANTA_UPDATE_PUBKEY (Base64 of the .pub file: base64 -w0 KEY.pub)
# --base-url  where the tarball will be published (https); the manifest's
#             url is BASE-URL/TARBALL
# --version   the release's version (default: the project's version)
# Writes DIR/vocanta-VERSION-linux-ARCH.tar.gz, its .minisig and DIR/manifest.json.
# Needs: minisign, tar, gzip, base64, node.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

program='' key='' base_url='' out='' version='' notes='' pub_date=''
while [[ $# -gt 0 ]]; do
  case $1 in
    --program) program=$2 ;;
    --key) key=$2 ;;
    --base-url) base_url=$2 ;;
    --out) out=$2 ;;
    --version) version=$2 ;;
    --notes) notes=$2 ;;
    --pub-date) pub_date=$2 ;;
    *) echo "make-release: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
for name in program key base_url out; do
  [[ -n ${!name} ]] || { echo "make-release: --${name//_/-} is required" >&2; exit 2; }
done
[[ $base_url == https://* ]] || { echo "make-release: --base-url must be https" >&2; exit 2; }
[[ -x $program ]] || { echo "make-release: $program is not a program" >&2; exit 2; }
for tool in minisign tar gzip base64 node; do
  command -v "$tool" >/dev/null || { echo "make-release: needs $tool" >&2; exit 1; }
done
if [[ -z $version ]]; then
  version=$(sed -n 's/^project(vocanta VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
fi
[[ -n $pub_date ]] || pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
arch=$(uname -m)
tarball=vocanta-$version-linux-$arch.tar.gz

mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/Vocanta"
install -m 0755 "$program" "$stage/Vocanta/vocanta"
# The marker tells the update plug-in that this folder is a portable
# installation it may replace; it holds the release's version for people.
printf '%s\n' "$version" > "$stage/Vocanta/.vocanta-portable"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$pub_date" \
  -C "$stage" -cf - Vocanta | gzip -n -9 > "$out/$tarball"

minisign -S -s "$key" -m "$out/$tarball" -x "$out/$tarball.minisig" \
  -t "vocanta $version linux-$arch" >/dev/null

VERSION=$version NOTES=$notes PUB_DATE=$pub_date URL=${base_url%/}/$tarball \
SIGNATURE=$(base64 -w0 "$out/$tarball.minisig") KEY="linux-$arch-portable" \
  node -e '
    const e = process.env;
    const manifest = { version: e.VERSION, pub_date: e.PUB_DATE,
      platforms: { [e.KEY]: { url: e.URL, signature: e.SIGNATURE } } };
    if (e.NOTES) manifest.notes = e.NOTES;
    process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
  ' > "$out/manifest.json"
echo "make-release: $out/$tarball, $out/$tarball.minisig, $out/manifest.json"
