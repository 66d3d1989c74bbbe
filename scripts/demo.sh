#!/usr/bin/env bash
# Installs what is missing, builds, and combines the bundled demo tiles with mosr.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSARO_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

# The demo is a picture cut into 2 rows and 3 columns whose neighbours overlap by 8 pixels.
output="$build/demo/compound.png"
"$build/bin/mosr" -sources "$root/demo/tile_r{row}_c{col}.png" -overlap 8 -out "$output"
echo "The compound image is $output (the picture the tiles were cut from: $root/demo/reference.png)."
