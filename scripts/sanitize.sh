#!/usr/bin/env bash
# Builds mosr, its console tests, the desktop program's tests that need no widgets and every
# fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/, runs every fuzz target a fixed number of times and those tests once against
# that build. Any crash, leak or sanitizer report fails. The same tree gets the same verdict:
# longer random fuzzing is scripts/fuzz.sh.
#
#   MOSARO_FUZZ_JOBS      fuzz targets that run at the same time (default: 1 per 2 cores)
#   MOSARO_SANITIZE_BUILD_DIR   the build folder (default build-sanitize/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/fuzz-targets.sh"
targets=("${fuzz_targets[@]}")
# The desktop program's tests that show no widget: the cells, projects, options, settings, the
# runner and the fatal-error log, on the offscreen platform.
desktop_tests=(tst_callstack tst_cellengine tst_imagecell tst_options tst_project tst_runner tst_settings)

configure_sanitize_build
cmake --build "$build" -j "$cores" --target mosr mosr_tests "${targets[@]/#/fuzz_}" \
    "${desktop_tests[@]}" fakemosr fakeconvert

# Fuzzing that libFuzzer repeats exactly: each target replays its seeds and then tries a fixed
# number of inputs from a fixed seed, on one thread. The number is set per target for about half
# a minute of processor time each. Left out for that: mutations from traced comparisons (some
# compared values are addresses, which differ from run to run) and the rereading of the work
# folder (which happens once a second, at a different input each run). The targets run at the
# same addresses each time where the system allows it: some paths of the libraries depend on
# addresses (hashed pointers), which gave the cmdline target other coverage from run to run.
# New inputs go to a work folder that starts empty, so that an earlier run does not change this
# one.
declare -A runs=([cmdline]=40000 [project]=60000 [sources]=150000 [png_tile]=50000 [markup]=200000)
fuzz_options() { echo "-seed=1 -runs=${runs[$1]} -use_cmp=0 -reload=0"; }
fuzz_prefix=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fuzz_prefix=(setarch "$(uname -m)" -R)
fi
work="$build/fuzz-work"
rm -rf "$work"
if ! run_fuzz_targets "${targets[@]}"; then
    echo "A fuzz target failed."
    exit 1
fi

# The console tests and the desktop tests once against the sanitizer build. Reports of every
# process, the many mosr runs whose standard error the tests do not read included, go to files.
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
desktop_pattern="^($(IFS='|'; echo "${desktop_tests[*]}"))\$"
(
    cd "$build"
    export ASAN_OPTIONS="log_path=$logs/asan" UBSAN_OPTIONS="print_stacktrace=1:log_path=$logs/ubsan"
    ctest --output-on-failure -j "$cores" -E '^(bench_|tst_)'
    ctest --output-on-failure -j "$cores" -R "$desktop_pattern"
)
if [ -n "$(ls -A "$logs")" ]; then
    cat "$logs"/*
    echo "The sanitizers reported the problems above."
    exit 1
fi
echo "The sanitizer build and the fuzz targets ran clean."
