#!/usr/bin/env bash
# Checks the library search paths (RUNPATH and RPATH) of ELF binaries:
#   scripts/check-searchpath.sh [--installed] FILE-OR-FOLDER...
# Folders are searched for every executable and shared object in them. An empty
# entry (as in "$ORIGIN:" or "a::b") or a relative one makes the loader look in
# the folder the program was started from, so a library planted there would be
# loaded first: no binary may have one. With --installed every entry must
# moreover be relative to the binary itself ($ORIGIN), so that nothing of a build
# tree or of another prefix is searched. Exits 1 on any fault, and when it finds
# no binary at all.
set -euo pipefail
installed=0
if [[ ${1:-} == --installed ]]; then
  installed=1
  shift
fi
[[ $# -gt 0 ]] || { echo "usage: check-searchpath.sh [--installed] FILE-OR-FOLDER..." >&2; exit 2; }

faults=0
checked=0
check() {
  local f=$1 magic kind value rest entry why
  LC_ALL=C read -r -N 4 magic <"$f" 2>/dev/null || return 0
  [[ $magic == $'\x7fELF' ]] || return 0
  checked=$((checked + 1))
  while IFS=$'\t' read -r kind value; do
    # Split on ":" keeping empty entries, a trailing one included.
    rest="$value:"
    why=""
    while [[ -n $rest && -z $why ]]; do
      entry=${rest%%:*}
      rest=${rest#*:}
      if [[ -z $entry ]]; then
        why="has an empty entry, which is the current folder"
      elif [[ $installed -eq 1 && $entry != '$ORIGIN'* ]]; then
        why="searches $entry, outside the installed tree"
      elif [[ $entry != /* && $entry != '$ORIGIN'* ]]; then
        why="searches $entry, relative to the current folder"
      fi
    done
    if [[ -n $why ]]; then
      echo "FAIL: $f: its $kind [$value] $why" >&2
      faults=$((faults + 1))
    fi
  done < <(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1\t\2/p')
}

for arg in "$@"; do
  if [[ -d $arg ]]; then
    while IFS= read -r -d '' f; do check "$f"; done \
      < <(find "$arg" -type f \( -perm /111 -o -name '*.so' -o -name '*.so.*' \) -print0)
  else
    check "$arg"
  fi
done
[[ $checked -gt 0 ]] || { echo "FAIL: no binary found in $*" >&2; exit 1; }
[[ $faults -eq 0 ]] || exit 1
echo "search paths of $checked binaries in order"
