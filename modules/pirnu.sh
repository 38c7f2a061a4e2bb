#!/bin/sh
# Stand-in for the editor PIRNU.EXE: opens the user's own editor on
# NAPOMENE.TXT in the current folder. The editor is the first that is found
# of $VISUAL, $EDITOR (each may carry options, quoted as for the shell),
# Debian's editor alternative, nano and vi. The editor has the terminal
# until it ends; the launcher then takes the terminal back.
set -f
file=NAPOMENE.TXT

for candidate in "${VISUAL-}" "${EDITOR-}" editor nano vi; do
  [ -n "$candidate" ] || continue
  # A value the shell cannot read is passed over (tried in a subshell: a
  # syntax error in eval would end this one).
  (eval "set -- $candidate") 2>/dev/null || continue
  eval "set -- $candidate"
  [ $# -gt 0 ] || continue
  if command -v "$1" >/dev/null 2>&1; then
    exec "$@" "$file"
  fi
done

printf '\r\nPIRNU.EXE: no editor found; set VISUAL or EDITOR to one.\r\n' >&2
sleep 3
exit 1
