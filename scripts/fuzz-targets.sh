# What scripts/sanitize.sh and scripts/fuzz.sh share: the sanitizer build and the fuzz targets,
# run side by side. Sourced once root is set; sets build (build-sanitize/ unless
# MOSARO_SANITIZE_BUILD_DIR names another), cores, fuzz_jobs (MOSARO_FUZZ_JOBS, by default one
# per two cores) and fuzz_targets (every target). Before run_fuzz_targets, the caller sets work
# (a folder for new inputs and logs) and defines fuzz_options TARGET (the options that set how
# long and from which seed it runs); fuzz_prefix, when set, is a command that each target runs
# under.
# The seeds in the repository stay as they are. Paths are absolute: the cmdline target works
# in a folder of its own.
build="${MOSARO_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
cores="$(nproc)"
fuzz_jobs="${MOSARO_FUZZ_JOBS:-$(( cores >= 4 ? cores / 2 : 1 ))}"
fuzz_targets=(cmdline project sources png_tile markup)

# Configures the build with clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz
# targets.
configure_sanitize_build() {
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMOSARO_BUILD_DESKTOP=ON -DMOSARO_SANITIZE=ON -DMOSARO_FUZZ=ON >/dev/null
}

run_fuzzer() {
    local target="$1"
    local options
    read -r -a options <<<"$(fuzz_options "$target")"
    # The target's scratch files and the image library's go into a folder of its own, which
    # goes afterwards however the target ended.
    local scratch="$work/$target.tmp" status=0
    rm -rf "$scratch"
    mkdir -p "$work/$target" "$scratch"
    echo "Fuzzing $target (${options[*]})..."
    TMPDIR="$scratch" ${fuzz_prefix[@]+"${fuzz_prefix[@]}"} "$build/fuzz/fuzz_$target" "${options[@]}" -timeout=30 \
        -rss_limit_mb=2048 -dict="$root/tests/fuzz/$target.dict" -artifact_prefix="$work/$target-" \
        "$work/$target" "$root/tests/fuzz/corpus/$target" >"$work/$target.log" 2>&1 || status=$?
    rm -rf "$scratch"
    if [ "$status" -ne 0 ]; then
        tail -n 80 "$work/$target.log"
        echo "fuzz_$target failed; its input is in $work"
        return 1
    fi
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
