#!/usr/bin/env bash
# Runs the test command a new contributor runs (./test.sh) on a clean clone of
# the current commit inside a freshly bootstrapped Debian, before a release:
#
#   dev/fresh-debian.sh bookworm|trixie
#
# Needs root, debootstrap and the network (Debian's mirror and the npm
# registry). Not part of ./test.sh: it takes half an hour and the whole
# machine. Commands enter the new Debian through a mount namespace of their
# own whose root it becomes (pivot_root), not through chroot: the kernel
# refuses user namespaces to a chrooted process, and with them bubblewrap,
# so the web view's sandbox and its check behave here as on a real machine. The
# certificate authorities this machine trusts are copied in, for a registry
# reached through an intercepting proxy. After the tests, the Debian package
# is built, installed with apt and started. Prints the time of each step and,
# from ./test.sh, of each test layer; the mounts and the chroot are removed
# on exit (FRESH_DEBIAN_KEEP=1 keeps the chroot, unmounted, to look into).
set -euo pipefail

suite=${1:-}
case $suite in
  bookworm | trixie) ;;
  *) echo "usage: $0 bookworm|trixie" >&2; exit 2 ;;
esac
[[ $(id -u) -eq 0 ]] || { echo "$0: must run as root (debootstrap, mounts, chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d "${TMPDIR:-/var/tmp}/vocanta-$suite.XXXXXX")

steps=()
step() {
  local name=$1; shift
  local start=$SECONDS
  local status=0
  echo "== $name" >&2
  "$@" || status=$?
  local line
  line=$(printf '%-16s %4d s' "$name" $((SECONDS - start)))
  ((status == 0)) || line+="  failed ($status)"
  steps+=("$line")
  return "$status"
}

mounted=()
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target=$1; shift
  mount "$@" "$target"
  mounted+=("$target")
}

cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" || true
  done
  if [[ ${FRESH_DEBIAN_KEEP:-} == 1 ]]; then
    echo "the chroot stays in $root" >&2
  elif ! findmnt -rn -o TARGET | grep -q "^$root"; then
    rm -rf --one-file-system "$root"
  else
    echo "$root still has mounts; left in place" >&2
  fi
  printf '\nfresh %s, commit %s, steps:\n' "$suite" "$commit"
  printf '  %s\n' "${steps[@]}"
  exit "$status"
}
trap cleanup EXIT

bootstrap() {
  # minbase: what a new machine has before anything is installed for the
  # project; ./test.sh installs the rest. ca-certificates for the registry.
  debootstrap --variant=minbase --include=ca-certificates "$suite" "$root" "$mirror"
}

enter_setup() {
  # Private and slave mounts, so that nothing mounted or unmounted in here
  # reaches the machine's own /dev or /sys where mounts are shared.
  mount_in "$root" --bind "$root"
  mount --make-private "$root"
  mount_in "$root/proc" -t proc proc
  mount_in "$root/sys" --rbind /sys
  mount --make-rslave "$root/sys"
  mount_in "$root/dev" --rbind /dev
  mount --make-rslave "$root/dev"
  mount_in "$root/tmp" -t tmpfs tmpfs
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null
  fi
  # A clean clone: only what is committed, nothing from this worktree's
  # build or node_modules.
  git clone --quiet --no-local "$repo" "$root/root/vocanta"
  git -C "$root/root/vocanta" checkout --quiet --detach "$commit"
}

in_chroot() {
  # npm uses its own certificate list unless told otherwise; a machine whose
  # traffic passes an intercepting proxy has its authority in the system's.
  unshare --mount --propagation private -- /bin/bash -c '
    set -e
    mount --rbind "$1" "$1"
    cd "$1"
    mkdir -p .host-root
    pivot_root . .host-root
    cd /
    umount -l /.host-root
    rmdir /.host-root
    exec /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt DEBIAN_FRONTEND=noninteractive \
      /bin/bash -c "$2"' in_chroot "$root" "$1"
}

# The Debian package built here installs with apt and starts: it answers
# --version and opens its window on a virtual display.
install_package() {
  in_chroot '
    set -euo pipefail
    cd /root/vocanta
    dev/package.sh
    apt-get install -y -qq ./build/package/vocanta_*.deb
    vocanta --version
    xvfb-run -a sh -c "vocanta & timeout 120 xdotool search --sync --onlyvisible --name \"^Vocanta\$\" >/dev/null && echo \"the window opened\"; status=\$?; kill \$! 2>/dev/null; exit \$status"'
}

step debootstrap bootstrap
step enter enter_setup
step test.sh in_chroot 'cd /root/vocanta && ./test.sh'
step package install_package
