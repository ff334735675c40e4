#!/usr/bin/env bash
# Sets up the machine, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test headless (offscreen platform), then runs each fuzz target for
# a bounded time when clang is there: TARNELL_FUZZ_SECONDS, by default 60 on eight
# or more cores and less on fewer (at least 15), so the whole run stays within its
# budget on a small machine. Prints how long each stage took at the end.
# With TARNELL_TESTS_ONLY=1 it runs the tests of the tree built before and
# nothing else (CI so runs them once more as an ordinary user).
#   ./test.sh [ctest arguments]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

stages=()
run_start=$SECONDS
stage() { # stage NAME COMMAND...: runs the command and notes its time
  local name=$1 start=$SECONDS
  shift
  "$@"
  stages+=("$(printf '%-26s %4d:%02d' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)))")
}
report() {
  local rc=$?
  if ((${#stages[@]})); then
    echo "--- stage times (${jobs} cores) ---"
    printf '%s\n' "${stages[@]}"
    printf '%-26s %4d:%02d\n' "total" $(((SECONDS - run_start) / 60)) $(((SECONDS - run_start) % 60))
  fi
  return $rc
}
trap report EXIT

tests_only=${TARNELL_TESTS_ONLY:-}
if [[ -z $tests_only ]]; then
  stage "setup" "$here/scripts/setup.sh"
  stage "build (sanitizers)" "$here/scripts/build.sh" test
fi
export QT_QPA_PLATFORM=offscreen
# detect_stack_use_after_return: a lambda or callback that outlives the frame whose locals it refers to;
# added to the caller's own options too (the last setting of an option wins)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}:detect_stack_use_after_return=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
run_tests() { (cd "$here/build/test" && ctest --output-on-failure --timeout 900 -j "$jobs" "$@"); }
stage "tests" run_tests "$@"

if [[ $# -eq 0 && -z $tests_only ]] && command -v clang++ >/dev/null; then
  if [[ -z ${TARNELL_FUZZ_SECONDS:-} ]]; then
    TARNELL_FUZZ_SECONDS=$((jobs >= 8 ? 60 : jobs * 60 / 8))
    ((TARNELL_FUZZ_SECONDS >= 15)) || TARNELL_FUZZ_SECONDS=15
  fi
  export TARNELL_FUZZ_SECONDS
  stage "build (fuzz targets)" "$here/scripts/build.sh" fuzz
  run_fuzzers() { (cd "$here/build/fuzz" && ctest --output-on-failure -L fuzz -j "$jobs"); }
  stage "fuzzing (${TARNELL_FUZZ_SECONDS} s a target)" run_fuzzers
fi
