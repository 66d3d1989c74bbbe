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
#   MOSARO_FUZZ_SEED      the seed (default: a new one, printed)
#   MOSARO_SANITIZE_BUILD_DIR   the build folder (default build-sanitize/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/fuzz-targets.sh"
seconds="${MOSARO_FUZZ_SECONDS:-1800}"
read -r -a targets <<<"${MOSARO_FUZZ_TARGETS:-${fuzz_targets[*]}}"

configure_sanitize_build
cmake --build "$build" -j "$cores" --target "${targets[@]/#/fuzz_}"

# A new seed each run unless MOSARO_FUZZ_SEED gives one; it is printed, so that a run can be
# followed again.
seed="${MOSARO_FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}"
echo "Seed: $seed"
fuzz_options() { echo "-seed=$seed -max_total_time=$seconds"; }
work="$build/fuzz-explore"
if ! run_fuzz_targets "${targets[@]}"; then
    echo "A fuzz target failed: add its input to tests/fuzz/corpus/ with the mend."
    exit 1
fi
echo "The fuzz targets ran clean."
