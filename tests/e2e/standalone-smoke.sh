#!/usr/bin/env bash
# Starts the standalone app under a virtual X display with a fresh HOME, waits for its window,
# takes a screenshot and finds the editor in it (1150 x 259, its background and teal title), then
# quits it the way a user does (Alt+F4) and checks that it exits cleanly.
set -euo pipefail
source "$(dirname "$0")/close-window.sh"

app="$1"
artefacts="${2:-$PWD/artefacts}"
mkdir -p "$artefacts"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

# A display number nobody else uses
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name "XJ Lumra" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "the app exited before showing a window"; cat "$work/app.log"; exit 1; }
    sleep 0.2
done
[ -n "$window" ] || { echo "no window named 'XJ Lumra' appeared"; exit 1; }
echo "window $window: $(xdotool getwindowname "$window")"

sleep 1
shot="$artefacts/standalone.png"
import -window root "$shot" || { echo "could not take a screenshot"; exit 1; }

# The editor lies inside the window below the wrapper's own bars, so it is found by its colours:
# the window background 0xff202020 shows along all four edges of the editor and nowhere else on
# the screen, so the box around its pixels is the editor itself.
editor_box=$(convert "$shot" -alpha off -fill black +opaque '#202020' -fill white -opaque '#202020' -format '%@' info:)
echo "editor background covers $editor_box"
[[ "$editor_box" =~ ^1150x259\+([0-9]+)\+([0-9]+)$ ]] || { echo "the editor is not shown at 1150 x 259"; exit 1; }
editor_x=${BASH_REMATCH[1]}
editor_y=${BASH_REMATCH[2]}

# The teal title "XJ LUMRA" in its label, 16..176 x 16..64 design units at 1150/1420 x 259/320.
title_pixels=$(convert "$shot" -alpha off -crop "130x40+$((editor_x + 12))+$((editor_y + 12))" +repage \
    -fill black +opaque '#4ac9c0' -fill white -opaque '#4ac9c0' -format '%[fx:round(mean*w*h)]' info:)
echo "teal title pixels: $title_pixels"
[ "$title_pixels" -ge 100 ] || { echo "no teal title in the editor's header"; exit 1; }

if ! close_window "$app_pid" "$window"; then
    echo "the app did not quit after Alt+F4; its log:"
    cat "$work/app.log"
    exit 1
fi
status=0; wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { echo "the app exited with status $status"; cat "$work/app.log"; exit 1; }

settings="$HOME/.config/XJ Lumra.settings"
[ -f "$settings" ] || { echo "the app saved no settings file on quit"; exit 1; }
grep -q 'name="filterState"' "$settings" || { echo "the settings file holds no saved state"; exit 1; }
echo "standalone smoke test passed"
