#!/usr/bin/env bash
# The standalone app as a user runs it, on a machine with no sound card and no screen: a private
# JACK server with the dummy back-end is the audio device, Xvfb is the screen.
#
#   1. First launch with default parameters: the preset folder and "Default" preset appear, the
#      window shows the 1150 x 259 editor, a sung tone played in comes out at its own pitch,
#      level-matched, finite and within [-1, 1]; Alt+F4 saves the default parameter tree.
#   2. A saved state (harmony mix 1, "Triad", 3 voices, C major, no low octave) is written into
#      the settings; the second launch restores it and turns an E4 into E4, G4 and B4; the quit
#      saves the same parameters back.
#   3. A third launch on the settings file the app wrote itself restores them again.
#   4. A saved state nested 200,000 levels deep, as a damaged settings file may hold, is ignored:
#      the window shows, and the quit saves every parameter at its default.
#
# usage: end-to-end.sh APP TOOL [ARTEFACT_DIR]
set -uo pipefail
source "$(dirname "$0")/close-window.sh"

app="$1"
tool="$2"
artefacts="${3:-$PWD/artefacts}"
mkdir -p "$artefacts"

for program in Xvfb jackd jack_lsp jack-play jack_rec xdotool import; do
    command -v "$program" >/dev/null || { echo "FAIL: $program is not installed (scripts/install-deps.sh)"; exit 1; }
done

# JACK names a client's sockets after the client alone, not after its server, so two runs of this
# test at once (two build folders, say) would cross their "XJ Lumra", "player" and "lsp" clients
# even on separate servers: one run at a time per user.
exec 9>"${TMPDIR:-/tmp}/lumra-e2e-jack-$(id -u).lock"
flock -w 120 9 || { echo "FAIL: another end-to-end run kept the JACK lock for 120 s"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumra-e2e.XXXXXX")
xvfb_pid=""
jackd_pid=""
app_pid=""
player_pid=""
rec_pid=""
failures=0

stop() # PID: ends one process this script started, politely first
{
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 30); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

cleanup()
{
    stop "$rec_pid"
    stop "$player_pid"
    stop "$app_pid"
    stop "$jackd_pid"
    stop "$xvfb_pid"
    if [ "$failures" -ne 0 ]; then
        mkdir -p "$artefacts/end-to-end"
        cp "$work"/*.log "$work"/*.wav "$work"/*.png "$artefacts/end-to-end/" 2>/dev/null
        cp "$work/home/.config/XJ Lumra.settings" "$artefacts/end-to-end/" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "stopped by a signal"; exit 1' TERM INT HUP

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

abort()
{
    fail "$*"
    echo "end-to-end test aborted"
    exit 1
}

step() { echo "== $*"; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
settings="$HOME/.config/XJ Lumra.settings"
presets="$HOME/.config/XJ Lumra/Presets"

# ---------------------------------------------------------------------------------------------
step "virtual display and dummy JACK server"

# A display that nobody holds, away from :0 and from the numbers the other tests' servers take
# (from :90 and from :99 up): JUCE opens :0 when DISPLAY is unset, as it is for the unit tests
# that CTest runs alongside, and a server that goes away under them crashes them. Xvfb writes the
# number once it listens, and exits at once when another server holds it.
for number in $(seq 500 599); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] && break
    stop "$xvfb_pid"
    xvfb_pid=""
done
[ -s "$work/display" ] || abort "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

export JACK_DEFAULT_SERVER="lumra-e2e-$$-$RANDOM" JACK_NO_START_SERVER=1
# -S: synchronous, so that a slow client stalls the graph rather than losing a cycle
jackd -n "$JACK_DEFAULT_SERVER" -r -S -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q '^system:playback_2$' && break
    kill -0 "$jackd_pid" 2>/dev/null || break
    sleep 0.1
done
jack_lsp 2>/dev/null | grep -q '^system:playback_2$' || abort "jackd did not start: $(cat "$work/jackd.log")"
echo "display $DISPLAY, JACK server $JACK_DEFAULT_SERVER"

# E4, the note the triad check is built around
tone_hz=329.6275569
"$tool" tone "$work/tone.wav" "$tone_hz" 4.0 || abort "cannot write the test tone"

# ---------------------------------------------------------------------------------------------
launch() # N: starts the app, waits for its window and its JACK ports
{
    "$app" >"$work/app$1.log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 1 150); do
        window=$(xdotool search --onlyvisible --name '^XJ Lumra$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || abort "launch $1: the app exited before showing its window: $(cat "$work/app$1.log")"
        sleep 0.1
    done
    [ -n "$window" ] || abort "launch $1: no window named 'XJ Lumra'"

    local ports=""
    for _ in $(seq 1 100); do
        ports=$(jack_lsp -c 2>/dev/null)
        if grep -q '^XJ Lumra:in_2$' <<<"$ports" && grep -A1 '^XJ Lumra:out_2$' <<<"$ports" | grep -q 'system:playback_2'; then
            break
        fi
        sleep 0.1
    done
    grep -q '^XJ Lumra:in_2$' <<<"$ports" || abort "launch $1: the app opened no JACK client 'XJ Lumra' with ports in_1, in_2"
    grep -A1 '^XJ Lumra:out_2$' <<<"$ports" | grep -q 'system:playback_2' \
        || fail "launch $1: the app's outputs are not connected to the system playback ports"
    echo "launch $1: window $window, JACK client 'XJ Lumra' running"
}

quit() # N: closes the window the way a user does and waits for a clean exit
{
    close_window "$app_pid" "$window" \
        || abort "launch $1: the app did not quit after Alt+F4; its log: $(tail -n 40 "$work/app$1.log")"
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "launch $1: the app exited with status $status: $(tail -n 20 "$work/app$1.log")"
    echo "launch $1: quit by Alt+F4"
}

record() # MODE: plays the tone into the app, records in and out together, checks the result
{
    local mode="$1" status=1
    for attempt in 1 2 3; do
        local mark
        mark=$(wc -l <"$work/jackd.log")

        # The player exists before the recorder so that the recorder can connect to it; the tone
        # starts after 1.5 s of silence, and the check finds its onset in the recording.
        JACK_PLAY_CONNECT_TO="XJ Lumra:in_%d" timeout 20 jack-play -n player -u "$work/tone.wav" \
            >"$work/player.log" 2>&1 &
        player_pid=$!
        for _ in $(seq 1 100); do
            jack_lsp 2>/dev/null | grep -q '^player:out_2$' && break
            sleep 0.02
        done
        timeout 20 jack_rec -f "$work/$mode.wav" -d 6 -b 32 player:out_1 player:out_2 "XJ Lumra:out_1" "XJ Lumra:out_2" \
            >"$work/rec.log" 2>&1 &
        rec_pid=$!
        wait "$rec_pid"
        local rec_status=$?
        rec_pid=""
        wait "$player_pid"
        player_pid=""

        if [ "$rec_status" -ne 0 ]; then
            echo "recording failed (attempt $attempt): $(cat "$work/rec.log")"
            continue
        fi

        # A cycle that a client did not finish in time corrupts the recording: record again.
        if tail -n +"$((mark + 1))" "$work/jackd.log" | grep -q 'was not finished'; then
            echo "JACK lost cycles during the recording (attempt $attempt); recording again"
            continue
        fi

        "$tool" audio "$work/$mode.wav" "$work/tone.wav" "$tone_hz" "$mode"
        status=$?
        [ "$status" -eq 3 ] || break
        echo "the recorded input is damaged (attempt $attempt); recording again"
    done
    [ "$status" -eq 0 ] || fail "audio with the $mode parameters"
}

check_state() # LABEL ID=VALUE...: the saved state decodes and holds these values
{
    local label="$1"
    shift
    "$tool" state "$settings" "$@" || fail "$label"
}

defaults=(voices=5 width=0.6 timing=8 lowOctave=0.25 voicesMix=1 chorus=0.3 reverb=0.25 feedback=0.2 tone=0
          characterMix=1 key=0 scale=0 chord=3 harmonyMix=0)
triad=(harmonyMix=1 chord=3 voices=3 key=0 scale=0 lowOctave=0)
# What the app must save after restoring the triad state: the state's values, defaults for the rest
triad_saved=(width=0.6 timing=8 voicesMix=1 chorus=0.3 reverb=0.25 feedback=0.2 tone=0 characterMix=1 "${triad[@]}")

# ---------------------------------------------------------------------------------------------
step "launch 1: default parameters"
"$tool" settings "$settings" || abort "cannot write the settings file"
launch 1

if [ -d "$presets" ] && [ -f "$presets/Default.xjlumrapreset" ]; then
    echo "preset folder and Default.xjlumrapreset exist"
else
    fail "no preset folder with Default.xjlumrapreset under $HOME/.config/XJ Lumra: $(ls -R "$HOME/.config" 2>&1)"
fi

sleep 1 # let the first paint finish
if import -window "$window" "$artefacts/end-to-end-window.png" 2>"$work/import.log"; then
    "$tool" screenshot "$artefacts/end-to-end-window.png" || fail "the window does not show the editor"
else
    fail "no screenshot: $(cat "$work/import.log")"
fi

record default
quit 1
check_state "launch 1 saved the default parameter tree on quit" "${defaults[@]}"
for key in windowX windowY; do
    value=$("$tool" value "$settings" "$key")
    [[ "$value" =~ ^-?[0-9]+$ ]] || fail "launch 1 saved no window position ($key is '$value')"
done

# ---------------------------------------------------------------------------------------------
step "launch 2: a saved triad state, restored at start-up"
"$tool" settings "$settings" "${triad[@]}" || abort "cannot write the saved state"
launch 2
record triad
quit 2
check_state "launch 2 saved the restored parameters on quit" "${triad_saved[@]}"

# ---------------------------------------------------------------------------------------------
step "launch 3: the state the app saved itself, restored again"
launch 3
sleep 1
quit 3
check_state "launch 3 restored and saved the parameters again" "${triad_saved[@]}"

# ---------------------------------------------------------------------------------------------
step "launch 4: a saved state nested 200,000 levels deep, ignored at start-up"
"$tool" nested-settings "$settings" 200000 "${triad[@]}" || abort "cannot write the nested saved state"
launch 4
quit 4
check_state "launch 4 ignored the nested state and saved the defaults on quit" "${defaults[@]}"

if [ "$failures" -ne 0 ]; then
    echo "end-to-end test: $failures check(s) failed; logs and recordings in $artefacts/end-to-end/"
    exit 1
fi
echo "end-to-end test passed"
