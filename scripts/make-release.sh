#!/usr/bin/env bash
# Builds a Linux release of the program: the Debian package, and the
# portable tarball the update plug-in installs (one top folder "Vocanta"
# holding the program, the portable-installation marker and a short guide)
# with its minisign signature and the update manifest the update service
# answers with. Both carry the same program.
#
#   scripts/make-release.sh --key SECRET_KEY --public-key PUBLIC_KEY --base-url URL --out DIR
#                           [--notes TEXT] [--pub-date RFC3339] [-- CMAKE_ARGS...]
#
# builds the program with dev/package.sh (Release, Debian's hardening flags,
# the public key built in as the update key), checks the package with
# lintian, and writes DIR/vocanta_VERSION_ARCH.deb beside the tarball.
#
#   scripts/make-release.sh --program PATH --key SECRET_KEY --base-url URL --out DIR
#                           [--public-key PUBLIC_KEY] [--version VERSION] [--notes TEXT] [--pub-date RFC3339]
#
# packs a program built elsewhere (build/release/host/src/app/vocanta) as
# the tarball alone.
#
# --key         minisign secret key
# --public-key  its public key (the .pub file); the build's VOCANTA_UPDATE_PUBKEY
#               is its Base64 (base64 -w0 KEY.pub). The signature is checked
#               against it, so a mismatched pair fails here, not at the learner's
# --base-url    where the tarball will be published (https); the manifest's
#               url is BASE-URL/TARBALL
# --version     the release's version (default: the project's version)
# Writes DIR/vocanta-VERSION-linux-ARCH.tar.gz, its .minisig and DIR/manifest.json.
# The signature's trusted comment, "vocanta VERSION linux-ARCH", binds the
# tarball to this release and platform: the update plug-in refuses it when
# offered for any other version or platform.
# Needs: minisign, tar, gzip, base64, node (and for the package, what
# dev/package.sh needs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

program='' key='' public_key='' base_url='' out='' version='' notes='' pub_date=''
cmake_args=()
while [[ $# -gt 0 ]]; do
  option=$1
  if [[ $option == -- ]]; then
    shift
    cmake_args=("$@")
    break
  fi
  [[ $# -ge 2 ]] || { echo "make-release: $option needs a value" >&2; exit 2; }
  case $option in
    --program) program=$2 ;;
    --key) key=$2 ;;
    --public-key) public_key=$2 ;;
    --base-url) base_url=$2 ;;
    --out) out=$2 ;;
    --version) version=$2 ;;
    --notes) notes=$2 ;;
    --pub-date) pub_date=$2 ;;
    *) echo "make-release: unknown option $option" >&2; exit 2 ;;
  esac
  shift 2
done
for name in key base_url out; do
  [[ -n ${!name} ]] || { echo "make-release: --${name//_/-} is required" >&2; exit 2; }
done
[[ $base_url == https://* ]] || { echo "make-release: --base-url must be https" >&2; exit 2; }
[[ -z $public_key || -f $public_key ]] || { echo "make-release: $public_key is not a file" >&2; exit 2; }
if [[ -n $program ]]; then
  [[ -x $program ]] || { echo "make-release: $program is not a program" >&2; exit 2; }
  [[ ${#cmake_args[@]} -eq 0 ]] || { echo "make-release: build settings need a build, not --program" >&2; exit 2; }
else
  [[ -n $public_key ]] || { echo "make-release: --public-key is required to build the program" >&2; exit 2; }
  [[ -z $version ]] || { echo "make-release: the built program has the project's version; --version goes with --program" >&2; exit 2; }
fi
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
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/Vocanta"
written=()

if [[ -n $program ]]; then
  install -m 0755 "$program" "$stage/Vocanta/vocanta"
else
  "$root/dev/package.sh" "-DVOCANTA_UPDATE_PUBKEY=$(base64 -w0 "$public_key")" "${cmake_args[@]}"
  deb=$(ls "$root"/build/package/vocanta_"$version"_*.deb)
  cp "$deb" "$out/"
  written+=("$out/$(basename "$deb")")
  # The program exactly as the package installs it (stripped by the install).
  cmake --install "$root/build/package" --prefix "$stage/installed" --strip >/dev/null
  install -m 0755 "$stage/installed/bin/vocanta" "$stage/Vocanta/vocanta"
  rm -rf "$stage/installed"
fi
# The marker tells the update plug-in that this folder is a portable
# installation it may replace; it holds the release's version for people.
printf '%s\n' "$version" > "$stage/Vocanta/.vocanta-portable"
install -m 0644 "$root/packaging/portable-README.txt" "$stage/Vocanta/README.txt"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$pub_date" \
  -C "$stage" -cf - Vocanta | gzip -n -9 > "$out/$tarball"

# The plug-in reads this trusted comment; its form is fixed.
minisign -S -s "$key" -m "$out/$tarball" -x "$out/$tarball.minisig" \
  -t "vocanta $version linux-$arch" >/dev/null
if [[ -n $public_key ]]; then
  minisign -V -q -p "$public_key" -m "$out/$tarball" -x "$out/$tarball.minisig" \
    || { rm -f "$out/$tarball" "$out/$tarball.minisig"
         echo "make-release: the signature does not verify with $public_key" >&2; exit 1; }
fi

VERSION=$version NOTES=$notes PUB_DATE=$pub_date URL=${base_url%/}/$tarball \
SIGNATURE=$(base64 -w0 "$out/$tarball.minisig") KEY="linux-$arch-portable" \
  node -e '
    const e = process.env;
    const manifest = { version: e.VERSION, pub_date: e.PUB_DATE,
      platforms: { [e.KEY]: { url: e.URL, signature: e.SIGNATURE } } };
    if (e.NOTES) manifest.notes = e.NOTES;
    process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
  ' > "$out/manifest.json"
written+=("$out/$tarball" "$out/$tarball.minisig" "$out/manifest.json")
printf 'make-release: wrote %s\n' "${written[@]}"
