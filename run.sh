#!/usr/bin/env bash
# Installs what is missing, builds the program and opens it.
set -euo pipefail
cd "$(dirname "$0")"
dev/deps.sh
source dev/env.sh
dev/build.sh build/release -DVOCANTA_AUTOMATION=OFF -DBUILD_TESTING=OFF
exec build/release/host/src/app/vocanta
