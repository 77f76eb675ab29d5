# Sourced by the scripts that run the standalone app under Xvfb.
#
# close_window PID WINDOW: closes the app's window the way a user does (Alt+F4) and waits for the
# process to end. A key that arrives before the window has taken the keyboard focus is lost, which
# happens now and then on a busy machine, so the key is sent again every 5 s, 6 times at most.
# Returns 1 if the app still runs after that, having said whether its window was still there.
close_window()
{
    local pid="$1" window="$2" attempt
    for attempt in 1 2 3 4 5 6; do
        # --sync waits for the focus to arrive; without a window manager it may never come.
        timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
        xdotool key --window "$window" alt+F4 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || return 0
            sleep 0.1
        done
        if xdotool getwindowname "$window" >/dev/null 2>&1; then
            echo "the app still runs $((attempt * 5)) s after Alt+F4 no. $attempt, its window still open"
        else
            echo "the app still runs $((attempt * 5)) s after Alt+F4 no. $attempt, its window closed"
        fi
    done
    return 1
}
