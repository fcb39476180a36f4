#!/bin/sh
# Korvane and the window manager starting at the same moment, as at login: the
# main window must appear and the first activation run every time.
set -u
SRC=$1 BUILD=$2
command -v Xvfb >/dev/null && command -v openbox >/dev/null || { echo "needs Xvfb and openbox"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME=
mkdir -p "$HOME"
sh "$SRC/scripts/install.sh" "$BUILD" "$HOME/Korvane" >/dev/null

failures=0
for attempt in 1 2 3 4 5 6 7 8; do
    rm -rf "$HOME/qorawork"
    Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    # The window manager a moment before Korvane: the window it loses is the
    # one mapped while it is still starting.
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.01
    (cd "$HOME/Korvane" && exec ./Korvane) >/dev/null 2>&1 &
    korvane=$!
    for _ in $(seq 80); do [ -d "$HOME/qorawork" ] && break; sleep 0.1; done
    if [ -d "$HOME/qorawork" ]; then echo "attempt $attempt: started"; else
        echo "attempt $attempt: no window, no first activation"; failures=$((failures + 1)); fi
    kill $korvane $wm 2>/dev/null; wait $korvane $wm 2>/dev/null
    kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null
    rm -f "$work/display"
done
[ $failures -eq 0 ]
