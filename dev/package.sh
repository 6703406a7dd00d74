#!/usr/bin/env bash
# Builds the Debian package: build/package/vocanta_<version>_<arch>.deb.
# The program is built alone (no tests, no automation) with Debian's
# hardening flags, installed under /usr by CPack, and its library
# dependencies are worked out by dpkg-shlibdeps. Extra cmake arguments (the
# build settings, e.g. -DVOCANTA_UPDATE_PUBKEY=...) are passed through.
set -euo pipefail
cd "$(dirname "$0")/.."
dev/deps.sh
source dev/env.sh
eval "$(dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS; the fortify define goes in with the compile flags.
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
dir=build/package
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVOCANTA_AUTOMATION=OFF "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/vocanta_*.deb
if command -v lintian >/dev/null; then lintian --fail-on error "$dir"/vocanta_*.deb; fi
