# Shared by the end-to-end scripts that drive Korvane under X, sourced first.
# e2e_begin checks the tools the script needs (exit 77: skipped), makes its
# folder $work and a fresh home folder in it; at the end the processes the
# script started ($korvane, $wm, $xvfb) are stopped and $work removed.
# start_x starts an X server on a free display and openbox on it.
e2e_begin() {  # TOOL...
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "needs $tool"; exit 77; }
    done
    work=$(mktemp -d)
    trap e2e_cleanup EXIT
    export HOME="$work/home" XDG_DATA_HOME=
    mkdir -p "$HOME"
    # The tests run with the offscreen platform; these need the X server.
    unset QT_QPA_PLATFORM
}
e2e_cleanup() {
    kill ${korvane:-} ${wm:-} 2>/dev/null; kill ${xvfb:-} 2>/dev/null; wait 2>/dev/null
    rm -rf "$work"
}
start_xvfb() {  # [SCREEN, default 1024x768x24]
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
}
start_x() {  # [SCREEN]
    start_xvfb "$@"
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
}
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# The whole screen into $work/NAME.png; KV_E2E_SCREENSHOT=FILE.png keeps a copy.
shot() {  # NAME
    xwd -root -silent | convert xwd:- "$work/$1.png"
    [ -n "${KV_E2E_SCREENSHOT:-}" ] && cp "$work/$1.png" "${KV_E2E_SCREENSHOT%.png}-$1.png"
}
# The one visible Korvane window of that size.
window() {  # WIDTHxHEIGHT
    for w in $(xdotool search --onlyvisible --name 'Korvane' 2>/dev/null); do
        xdotool getwindowgeometry "$w" | grep -q "Geometry: $1" && { echo "$w"; return; }
    done
}
named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Waits up to SECONDS for FINDER to name something.
wait_for() {  # SECONDS FINDER...
    tries=$(($1 * 10))
    shift
    for _ in $(seq $tries); do
        found=$("$@")
        [ -n "$found" ] && { echo "$found"; return; }
        sleep 0.1
    done
}
# Clicks (or double-clicks with CLICKS 2) at X,Y of WINDOW, raised first,
# until FINDER names something: three tries, each given 20 s on a slow machine.
click_for() {  # WINDOW X Y CLICKS FINDER...
    target=$1 x=$2 y=$3 clicks=$4
    shift 4
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$target" >/dev/null 2>&1 || xdotool windowraise "$target"
        xdotool mousemove --window "$target" "$x" "$y" click --repeat "$clicks" --delay 80 1
        found=$(wait_for 20 "$@")
        [ -n "$found" ] && { echo "$found"; return; }
    done
}
# The share of the screen shot NAME in the test pages' green.
green_share() { convert "$work/$1.png" -fill black +opaque '#00c000' -fill white -opaque '#00c000' -format '%[fx:mean]' info:; }
