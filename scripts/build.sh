#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh release   -> build/release (optimised, the program)
#   scripts/build.sh test      -> build/test (sanitizers, warnings as errors, tests)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:?usage: build.sh release|test}
case "$kind" in
  release) opts=(-DCMAKE_BUILD_TYPE=Release -DTARNELL_TESTS=OFF) ;;
  test)    opts=(-DCMAKE_BUILD_TYPE=Debug -DTARNELL_SANITIZE=ON -DTARNELL_WERROR=ON -DTARNELL_TESTS=ON) ;;
  *) echo "usage: build.sh release|test" >&2; exit 2 ;;
esac
dir="$here/build/$kind"
cmake -S "$here" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)"
