#!/usr/bin/env bash
# Starts the launcher in a demo folder: scripts/run-demo.sh BUILD_DIR
# On every start the folder ./demo gets a PARAM.MEM of its own, written
# anew, that selects the colour scheme KALVIR_DEMO_SCHEME (1 to 5, 2 when
# unset) and holds the firm's name as the status text, and fresh copies of
# the module stand-ins that were built. The editor's stand-in opens
# NAPOMENE.TXT there, which is written once and then left to the user.
set -euo pipefail

build_dir=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case $build_dir in
  /*) ;;
  *) build_dir=$root/$build_dir ;;
esac
program=$build_dir/kalvir
if [[ ! -x $program ]]; then
  echo "run-demo: $program is missing; build first (make build)" >&2
  exit 1
fi

demo=$root/demo
scheme=${KALVIR_DEMO_SCHEME:-2}
case $scheme in
  [1-5]) ;;
  *)
    echo "run-demo: KALVIR_DEMO_SCHEME is the colour scheme, 1 to 5, not '$scheme'" >&2
    exit 1
    ;;
esac
firm="KALVIR d.o.o. Zagreb"

# One memory-variable header of 32 bytes: name (11 bytes, zero-padded),
# type byte, 4 reserved, length, decimals, 14 reserved.
mem_header() {
  local name=$1 type=$2 length=$3
  printf '%s' "$name"
  head -c $((11 - ${#name})) /dev/zero
  printf "\\$(printf '%03o' "$type")"
  head -c 4 /dev/zero
  printf "\\$(printf '%03o' "$length")"
  head -c 15 /dev/zero
}

make_param_mem() {
  # BOJA at 0, its value at 32; FILIJALA at 34, its value at 66;
  # FIRMA at 67, its 30 characters at 99 to 128.
  mem_header BOJA $((0xC3)) 2
  printf '%s\0' "$scheme"
  mem_header FILIJALA $((0xC3)) 1
  printf '\0'
  mem_header FIRMA $((0xC3)) 31
  printf '%-30.30s\0' "$firm"
  printf '\032'
}

mkdir -p "$demo"
make_param_mem > "$demo/PARAM.MEM"
if [[ ! -e $demo/NAPOMENE.TXT ]]; then
  cat > "$demo/NAPOMENE.TXT" <<'EOF'
Notes of the KALVIR demo.

The menu's EDITOR entry opens this file in your own editor ($VISUAL, then
$EDITOR, then the system's editor). Save and leave the editor to get back
to the menu; what you write here stays for the next run.
EOF
fi

# Copies, not links: DOS paths never lead out of the drive's folder.
for module in "$build_dir"/modules/*.EXE; do
  if [[ -x $module ]]; then cp -f "$module" "$demo/"; fi
done

cd "$demo"
exec "$program"
