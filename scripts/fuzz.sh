#!/usr/bin/env bash
# Random fuzzing, beside the fixed runs of the test command: builds the fuzz targets with the
# sanitizers into build-sanitize/ (as scripts/sanitize.sh does) and runs each one from a new
# random seed for a while on its seeds in tests/fuzz/corpus/. New inputs are kept in
# build-sanitize/fuzz-explore/<target>/ from one run to the next. An input that fails a target
# is left there as <target>-crash-..., -leak-, -timeout- or -oom-...: add it to
# tests/fuzz/corpus/<target>/ together with its mend, so that the test command replays it.
#
#   MOSARO_FUZZ_SECONDS   how long each fuzz target runs (default 1800)
#   MOSARO_FUZZ_JOBS      fuzz targets that run at the same time (default: 1 per 2 cores)
#   MOSARO_FUZZ_TARGETS   the targets to run, separated by blanks (default: all)
#   MOSARO_SANITIZE_BUILD_DIR   the build folder (default build-sanitize/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSARO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
seconds="${MOSARO_FUZZ_SECONDS:-1800}"
cores="$(nproc)"
fuzz_jobs="${MOSARO_FUZZ_JOBS:-$(( cores >= 4 ? cores / 2 : 1 ))}"
read -r -a targets <<<"${MOSARO_FUZZ_TARGETS:-cmdline project sources png_tile markup}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOSARO_BUILD_DESKTOP=ON -DMOSARO_SANITIZE=ON -DMOSARO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$cores" --target "${targets[@]/#/fuzz_}"

# Paths are absolute: the cmdline target works in a folder of its own.
work="$build/fuzz-explore"
mkdir -p "$work"
run_fuzzer() {
    local target="$1"
    mkdir -p "$work/$target"
    echo "Fuzzing $target for $seconds seconds..."
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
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
    echo "A fuzz target failed: add its input to tests/fuzz/corpus/ with the mend."
    exit 1
fi
echo "The fuzz targets ran clean."
