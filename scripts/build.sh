#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh release   -> build/release (optimised, the program)
#   scripts/build.sh test      -> build/test (sanitizers, warnings as errors, tests)
#   scripts/build.sh fuzz      -> build/fuzz (clang, libFuzzer targets only)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:?usage: build.sh release|test|fuzz}
case "$kind" in
  # TARNELL_WERROR only when asked: otherwise the folder keeps what it was configured with, so
  # ./run.sh after CI's build (warnings as errors) does not compile everything again.
  release) opts=(-DCMAKE_BUILD_TYPE=Release -DTARNELL_TESTS=OFF ${TARNELL_WERROR:+-DTARNELL_WERROR=$TARNELL_WERROR}) ;;
  test)    opts=(-DCMAKE_BUILD_TYPE=Debug -DTARNELL_SANITIZE=ON -DTARNELL_WERROR=ON -DTARNELL_TESTS=ON) ;;
  fuzz)    opts=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNELL_FUZZ=ON -DTARNELL_TESTS=OFF -DTARNELL_FUZZ_SECONDS="${TARNELL_FUZZ_SECONDS:-60}") ;;
  *) echo "usage: build.sh release|test|fuzz" >&2; exit 2 ;;
esac
dir="$here/build/$kind"
# One compiler cache for every clone: paths are hashed relative to the tree, so
# a fresh clone in another folder (CI, a work tree) hits what an earlier build stored.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$here" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
target=()
[[ "$kind" == fuzz ]] && target=(--target fuzzers)
cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" "${target[@]}"
