#!/bin/sh
# A query typed into the real main window, under a window manager: the result
# list opens and the documents that hold the word are the ones marked in the
# file table. With KV_SCREENSHOT=FILE.png the screen is kept as a picture.
set -u
SRC=$1 BUILD=$2
. "$SRC/tests/xsession.sh"
e2e_begin Xvfb openbox xdotool sqlite3
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME/docs"
printf 'The harbour ferry leaves at nine.\n' >"$HOME/docs/ferry.txt"
printf 'Harbour lights, caf\303\251 terrace.\n' >"$HOME/docs/lights.txt"
printf 'A mountain caf\303\251.\n' >"$HOME/docs/mountain.txt"
sh "$SRC/scripts/install.sh" "$BUILD" "$HOME/Korvane" >/dev/null
# The documents indexed beforehand, with the text kind chosen.
"$BUILD/bench/korvane-index-run" "$HOME/Korvane" "$HOME/docs" >/dev/null || { echo "indexing failed"; exit 1; }

start_x
(cd "$HOME/Korvane" && exec ./Korvane) >"$work/log" 2>&1 &
korvane=$!

# The main window is the one of its fixed size; the indexing run of the start
# ends before it takes input.
main=$(wait_for 30 window 267x143)
[ -n "$main" ] || { echo "no main window"; cat "$work/log"; exit 1; }
sleep 1
xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 120 54 click 1
xdotool type --delay 20 "Harbour"
xdotool key Return

result=$(wait_for 30 named '^Korvane File Selection$')
sleep 1
[ -n "${KV_SCREENSHOT:-}" ] && xwd -root -silent | convert xwd:- "$KV_SCREENSHOT"
[ -n "$result" ] || { echo "the result list did not open"; cat "$work/log"; exit 1; }
xdotool getwindowgeometry "$result"

marked=$(sqlite3 "$HOME/Korvane/Files.DAT" "select FileName from Files where Selected order by FileName" | tr '\n' ' ')
expected="c:\\docs\\ferry.txt c:\\docs\\lights.txt "
[ "$marked" = "$expected" ] || { printf "marked: %s; expected: %s\n" "$marked" "$expected"; exit 1; }
printf "marked: %s\n" "$marked"
