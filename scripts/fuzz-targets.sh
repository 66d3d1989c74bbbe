# Runs fuzz targets of build-sanitize/ side by side; sourced by scripts/sanitize.sh and
# scripts/fuzz.sh, which set root, build, work (a folder for new inputs and logs), fuzz_jobs,
# and define fuzz_options TARGET (the options that set how long and from which seed it runs);
# fuzz_prefix, when set, is a command that each target runs under.
# The seeds in the repository stay as they are. Paths are absolute: the cmdline target works
# in a folder of its own.

run_fuzzer() {
    local target="$1"
    local options
    read -r -a options <<<"$(fuzz_options "$target")"
    mkdir -p "$work/$target"
    echo "Fuzzing $target (${options[*]})..."
    ${fuzz_prefix[@]+"${fuzz_prefix[@]}"} "$build/fuzz/fuzz_$target" "${options[@]}" -timeout=30 -rss_limit_mb=2048 \
        -dict="$root/tests/fuzz/$target.dict" -artifact_prefix="$work/$target-" \
        "$work/$target" "$root/tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1 \
        || { tail -n 80 "$work/$target.log"; echo "fuzz_$target failed; its input is in $work"; return 1; }
    grep -E "^Done [0-9]+ runs" "$work/$target.log" || true
}

# Runs every target given, fuzz_jobs at a time; fails when any of them failed.
run_fuzz_targets() {
    local pids=() failed=0 target pid
    mkdir -p "$work"
    for target in "$@"; do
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
    return "$failed"
}
