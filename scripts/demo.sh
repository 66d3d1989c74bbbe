#!/usr/bin/env bash
# Installs what is missing, builds, and runs mosr.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSARO_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
"$build/bin/mosr" -help
