#!/bin/sh
# Korvane and the window manager starting at the same moment, as at login: the
# main window must appear and the first activation run every time.
set -u
SRC=$1 BUILD=$2
. "$SRC/tests/xsession.sh"
e2e_begin Xvfb openbox
sh "$SRC/scripts/install.sh" "$BUILD" "$HOME/Korvane" >/dev/null

failures=0
for attempt in 1 2 3 4 5 6 7 8; do
    rm -rf "$HOME/qorawork"
    start_xvfb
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
