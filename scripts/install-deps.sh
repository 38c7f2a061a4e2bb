#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when
# they are missing. Uses sudo when not root.
set -euo pipefail

packages=(build-essential clang cmake pkg-config libgtest-dev libgmock-dev libncurses-dev libvterm-dev ncurses-term)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
