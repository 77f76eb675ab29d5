#!/usr/bin/env bash
# Starts the standalone app under a virtual X display with a fresh HOME, waits for its window,
# takes a screenshot, then quits it the way a user does (Alt+F4) and checks that it exits cleanly.
set -euo pipefail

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
import -window root "$artefacts/standalone.png" 2>/dev/null || true

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --window "$window" alt+F4

for _ in $(seq 1 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the app did not quit after Alt+F4"
    exit 1
fi
status=0; wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { echo "the app exited with status $status"; cat "$work/app.log"; exit 1; }

settings="$HOME/.config/XJ Lumra.settings"
[ -f "$settings" ] || { echo "the app saved no settings file on quit"; exit 1; }
grep -q 'name="filterState"' "$settings" || { echo "the settings file holds no saved state"; exit 1; }
echo "standalone smoke test passed"
