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
build="${MOSARO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
cores="$(nproc)"
fuzz_jobs="${MOSARO_FUZZ_JOBS:-$(( cores >= 4 ? cores / 2 : 1 ))}"
targets=(cmdline project sources png_tile markup)
# The desktop program's tests that show no widget: the cells, projects, options, settings, the
# runner and the fatal-error log, on the offscreen platform.
desktop_tests=(tst_callstack tst_cellengine tst_imagecell tst_options tst_project tst_runner tst_settings)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOSARO_BUILD_DESKTOP=ON -DMOSARO_SANITIZE=ON -DMOSARO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$cores" --target mosr mosr_tests "${targets[@]/#/fuzz_}" \
    "${desktop_tests[@]}" fakemosr fakeconvert

# Fuzzing that libFuzzer repeats exactly: each target replays its seeds and then tries a fixed
# number of inputs from a fixed seed, on one thread. The number is set per target for about half
# a minute of processor time each. Left out for that: mutations from traced comparisons (some
# compared values are addresses, which differ from run to run) and the rereading of the work
# folder (which happens once a second, at a different input each run). New inputs go to a work
# folder that starts empty, so that an earlier run does not change this one; the seeds in the
# repository stay as they are. Paths are absolute: the cmdline target works in a folder of its own.
seed=1
declare -A runs=([cmdline]=40000 [project]=60000 [sources]=150000 [png_tile]=50000 [markup]=200000)
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work"
run_fuzzer() {
    local target="$1"
    mkdir -p "$work/$target"
    echo "Fuzzing $target: its seeds, then ${runs[$target]} inputs from seed $seed..."
    "$build/fuzz/fuzz_$target" -seed="$seed" -runs="${runs[$target]}" -use_cmp=0 -reload=0 \
        -timeout=30 -rss_limit_mb=2048 \
        -dict="$root/tests/fuzz/$target.dict" -artifact_prefix="$work/$target-" \
        "$work/$target" "$root/tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1 \
        || { tail -n 80 "$work/$target.log"; echo "fuzz_$target failed; its input is in $work"; return 1; }
    grep -E "^Done [0-9]+ runs" "$work/$target.log" || true
}
pids=()
failed=0
for target in "${targets[@]}"; do
    run_fuzzer "$target" &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$fuzz_jobs" ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
if [ "$failed" != 0 ]; then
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
