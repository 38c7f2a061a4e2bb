#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when
# they are missing, with apt-get: as root, or through sudo.
set -euo pipefail
# clang's runtime libraries: libFuzzer and the sanitizers of the fuzz build.
runtime=(libclang-rt-dev)

packages=(build-essential clang cmake pkg-config libgtest-dev libgmock-dev libncurses-dev libvterm-dev ncurses-term)
missing=()
for p in "${packages[@]}" "${runtime[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: missing ${missing[*]}" >&2
  echo "install-deps: this script installs them with Debian's apt-get, which is not here; install them (or" >&2
  echo "  your system's packages of the same libraries and tools) yourself, then run make again." >&2
  exit 1
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing ${missing[*]}" >&2
    echo "install-deps: installing them needs root, and sudo is not here; run make as root, or have root run" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
# One line while apt works; its own output only when it fails.
echo "Installing with apt-get: ${missing[*]} ..."
log=$(mktemp)
if ! { $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "install-deps: apt-get failed" >&2
  exit 1
fi
rm -f "$log"
