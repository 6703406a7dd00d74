# Sourced by the set-up and test scripts: the Node.js that dev/deps.sh
# fetched, when the system's is too old, comes first on PATH.
NODE_VERSION=20.20.2
if [[ -x "$(dirname "${BASH_SOURCE[0]}")/../.tools/node/bin/node" ]]; then
  PATH="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.tools/node/bin:$PATH"
  export PATH
fi
