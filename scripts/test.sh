#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds mosr with the
# sanitizers, fuzzes it and runs its console tests once more against that build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSARO_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
bash "$root/scripts/sanitize.sh"
