#!/usr/bin/env bash
# Takes the screenshot of the main window that the README shows: Mosaro under Xvfb with the
# openbox window manager, a small project of generated tiles opened through File > Open
# project, written to docs/mosaro-window.png (or the file given as the first argument).
# SCREENSHOT_DISPLAY (for example ":73") chooses the X display; without it Xvfb takes a free one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MOSARO_BUILD_DIR:-$root/build}"
output="${1:-$root/docs/mosaro-window.png}"

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Mosaro keeps its options beside the program: a copy runs here, so that the build's own
# options stay as they are and every screenshot starts from the same window.
mkdir -p "$work/app" "$work/tiles" "$work/config"
cp "$build/bin/Mosaro" "$build/bin/mosr" "$work/app/"
cp -r "$build/bin/ImConfig" "$work/app/"

# The tiles: a picture cut into 2 rows and 3 columns that overlap by 8 pixels, and three
# spare pieces of it for the tray.
convert=(convert)
command -v convert >/dev/null || convert=(convert-im6.q16hdri)
picture="$work/tiles/picture.png"
"${convert[@]}" -size 480x320 gradient:'#1f5aa0-#7cb9e8' \
    -fill '#f2c40f' -draw 'circle 240,160 240,90' \
    -fill '#c43c2c' -draw 'polygon 40,280 120,180 200,280' \
    -fill white -draw 'rectangle 300,40 440,100' "$picture"
rows=""
for row in 0 1; do
    rows+="<Row>"
    for col in 0 1 2; do
        x=$((col * 160 - (col > 0 ? 8 : 0)))
        y=$((row * 160 - (row > 0 ? 8 : 0)))
        width=$((160 + (col > 0 ? 8 : 0) + (col < 2 ? 8 : 0)))
        height=$((160 + (row > 0 ? 8 : 0) + (row < 1 ? 8 : 0)))
        tile="$work/tiles/tile_r${row}_c${col}.png"
        "${convert[@]}" "$picture" -crop "${width}x${height}+${x}+${y}" +repage "$tile"
        rows+="<File>$tile</File>"
    done
    rows+="</Row>"
done
tray=""
for piece in 0 1 2; do
    spare="$work/tiles/spare_$piece.png"
    "${convert[@]}" "$picture" -crop "200x130+$((piece * 140))+$((piece * 90))" +repage "$spare"
    tray+="<File>$spare</File>"
done
project="$work/harbour.mosrp"
cat >"$project" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Project type="MosaroProject" version="1">
    <Rows>$rows</Rows>
    <Tray>$tray</Tray>
    <Settings>
        <Overlap>8</Overlap>
        <Background>#ffffff</Background>
    </Settings>
</Project>
EOF

# An X server of our own, a window manager for the window frame, and Mosaro.
if [ -n "${SCREENSHOT_DISPLAY:-}" ]; then
    display="$SCREENSHOT_DISPLAY"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    sleep 1
else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    display=":$(cat "$work/display")"
fi
export DISPLAY="$display"
# Qt's file dialog keeps its last folder below XDG_CONFIG_HOME: a scratch folder here.
export XDG_CONFIG_HOME="$work/config"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
"$work/app/Mosaro" >"$work/mosaro.log" 2>&1 &
pids+=($!)

window=""
for _ in $(seq 100); do
    window="$(xdotool search --name '^Mosaro V' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "Mosaro did not open its window; see $work/mosaro.log" >&2
    cat "$work/mosaro.log" >&2
    exit 1
fi
sleep 1

# Open the project as a user would: File > Open project, the path typed into the dialog.
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers ctrl+o
sleep 1.5
xdotool type --delay 10 "$project"
xdotool key Return
# The status bar says "Ready" again three seconds after the project was loaded.
sleep 4
xdotool windowactivate --sync "$window"
sleep 0.5

mkdir -p "$(dirname "$output")"
import -window "$window" -frame "$output"
echo "The screenshot is $output."
