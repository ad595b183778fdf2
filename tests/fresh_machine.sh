#!/usr/bin/env bash
# Follows each set-up section of the README as it is written, each alone, as root on a fresh
# Debian minbase, in a copy of the tree without .git: the quick start's two commands, then
# installing the Debian package, the Windows build and the page's build, each in a fresh root of
# its own. Each must end with what its section says it makes. Section `package` installs the
# Debian package already built in build/, runs it and removes it again. Needs root and
# debootstrap; where either is missing, or the mirror cannot be reached, it says so and skips,
# but under CI=true it fails.
#   tests/fresh_machine.sh [SECTION...]   (quick-start debian windows page by default; package)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
mirror=${DSKTWIN_MIRROR:-http://deb.debian.org/debian}
suite=${DSKTWIN_SUITE:-bookworm}
sections=("$@")
bring=()
[ ${#sections[@]} -gt 0 ] || sections=(quick-start debian windows page)

skip() {
  if [ "${CI:-}" = true ]; then
    echo "fresh machine: cannot run: $*"
    exit 1
  fi
  echo "fresh machine: skipped: $*"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "making a Debian root takes root"
command -v debootstrap >/dev/null || skip "needs debootstrap (apt-get install -y debootstrap)"
command -v curl >/dev/null || command -v wget >/dev/null || skip "needs curl or wget to reach $mirror"
reach() { if command -v curl >/dev/null; then curl -fsI "$1"; else wget -q --spider "$1"; fi; }
reach "$mirror/dists/$suite/Release" >/dev/null || skip "$mirror cannot be reached"

work=$(mktemp -d /var/tmp/dsktwin-fresh-XXXXXX)
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  # DSKTWIN_FRESH_KEEP=1 keeps the roots and logs of a failed run to look into.
  if [ -n "${DSKTWIN_FRESH_KEEP:-}" ] && [ -n "${failed:-}" ]; then
    echo "fresh machine: kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# The commands of the first sh block after the line that `marker` matches in the README, one a
# line: a line that ends with a backslash goes on on the next.
commands_of() {
  awk -v marker="$1" '
    !found && $0 ~ marker { found = 1; next }
    found && !inside && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside && /\\$/ { sub(/\\$/, ""); command = command $0; next }
    inside { print command $0; command = "" }
  ' "$tree/README.md"
}

# The tree as a user would get it, without .git or anything built.
copy_tree() {
  mkdir -p "$1"
  tar -C "$tree" --exclude=./.git --exclude='./build*' --exclude=./tests/web/node_modules -cf - . |
    tar -C "$1" -xf -
}

echo "== a fresh $suite minbase"
debootstrap --variant=minbase "$suite" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 1; }

# Runs section `name`: its commands, one after another, in a fresh root, then `check` in it.
run_section() {
  local name=$1 check=$2
  shift 2
  local root=$work/$name
  cp -a "$work/base" "$root"
  copy_tree "$root/src"
  # What a section takes from the build on this machine, beside the tree.
  for brought in "${bring[@]}"; do cp "$brought" "$root/src/"; done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  for target in proc dev dev/pts sys; do
    mount --bind "/$target" "$root/$target"
    mounted+=("$root/$target")
  done
  echo "== $name"
  local command
  for command in "$@"; do
    echo "\$ $command"
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      TERM=dumb DEBIAN_FRONTEND=noninteractive /bin/bash -ec "cd /src && $command" \
      >"$work/$name.log" 2>&1 || {
      failed=1
      tail -n 40 "$work/$name.log"
      echo "fresh machine: $name failed"
      exit 1
    }
  done
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive /bin/bash -ec "cd /src && $check" ||
    { echo "fresh machine: $name did not make what it says"; exit 1; }
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}"; done
  mounted=()
  rm -rf "$root"
}

for section in "${sections[@]}"; do
  case $section in
    quick-start)
      mapfile -t lines < <(commands_of '^## Quick start')
      [ ${#lines[@]} -eq 2 ] || { echo "the quick start holds ${#lines[@]} commands, not 2"; exit 1; }
      run_section quick-start "test -s build/side.mgd" "${lines[@]}"
      ;;
    debian)
      mapfile -t lines < <(commands_of '^\*\*Debian and Ubuntu\.\*\*')
      run_section debian "apt-get install -y -q lintian >/dev/null &&
        lintian --fail-on error,warning build/dsktwin_*_amd64.deb &&
        dsktwin --version | grep -q DSKTWIN && test -f /usr/share/doc/dsktwin/copyright" \
        "${lines[@]}"
      ;;
    windows)
      mapfile -t lines < <(commands_of '^\*\*Windows\.\*\*')
      run_section windows "ls build-windows/dsktwin-*-windows-x86_64.zip >/dev/null" "${lines[@]}"
      ;;
    page)
      mapfile -t lines < <(commands_of '^## In a browser')
      run_section page "test -s build-web/dsktwin.html" "${lines[@]}"
      ;;
    package)
      packages=("$tree"/build/dsktwin_*_amd64.deb)
      [ -f "${packages[0]}" ] || { echo "no package in $tree/build: cpack -G DEB there first"; exit 1; }
      version=$(sed -n 's/^project(dsktwin VERSION \([0-9.]*\) .*/\1/p' "$tree/CMakeLists.txt")
      bring=("${packages[@]}")
      run_section package "! command -v dsktwin >/dev/null" \
        "apt-get install -y -q ./dsktwin_*_amd64.deb" \
        "test \"\$(/usr/bin/dsktwin --version)\" = 'DSKTWIN ver.$version'" \
        "/usr/bin/dsktwin tests/data/nes-audio-tests_db_fds.fds /tmp/installed.mgd >/dev/null" \
        "test -s /tmp/installed.mgd && test -f /usr/share/man/man1/dsktwin.1.gz" \
        "apt-get install -y -q man-db >/dev/null" \
        "LANG=C man dsktwin 2>/tmp/man.err | grep -q 'The base file and the output file' && ! test -s /tmp/man.err" \
        "LANG=C man -E UTF-8 dsktwin 2>/tmp/man.err | grep -q 'ベースファイル' && ! test -s /tmp/man.err" \
        "test -f /usr/share/doc/dsktwin/copyright && apt-get remove -y -q dsktwin"
      bring=()
      ;;
    *)
      echo "no section $section"
      exit 2
      ;;
  esac
done
echo "fresh machine: every section worked as written"
