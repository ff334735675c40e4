#!/usr/bin/env bash
# Sets up the machine, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test headless (offscreen platform), then runs each fuzz target for
# a bounded time (TARNELL_FUZZ_SECONDS, default 60) when clang is there.
#   ./test.sh [ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" test
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
(cd "$here/build/test" && ctest --output-on-failure --timeout 900 -j "$jobs" "$@")

if [[ $# -eq 0 ]] && command -v clang++ >/dev/null; then
  "$here/scripts/build.sh" fuzz
  (cd "$here/build/fuzz" && ctest --output-on-failure -L fuzz -j "$jobs")
fi
