#!/bin/sh
# The companion program and the web view under X: the first start writes
# Korvane's marker, finds the companion's marker, indexes its clip folder and
# restores a clipped page gone from disk from its archive; with no program
# registered for pages, "Tutorial" opens the web view, which then shows an HTML
# original typed into its address field; "Support" shows the support window;
# "Exit" moves the clipped pages to the trash.
# KV_E2E_SCREENSHOT=FILE.png keeps the screens: FILE-tutorial.png,
# FILE-original.png, FILE-support.png.
set -u
SRC=$1 BUILD=$2
. "$SRC/tests/xsession.sh"
e2e_begin Xvfb openbox xdotool sqlite3 zip xwd convert
# The engine's sandbox does not run for root, nor its GPU process under Xvfb:
# switched off for this test only.
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
mkdir -p "$HOME" "$work/nobin"
sh "$SRC/scripts/install.sh" "$BUILD" "$HOME/Korvane" >/dev/null
base="$HOME/Korvane"

# The companion: its marker at the root of drive c: (the home folder), its clip
# folder with one page, and its archive with that page and one gone from disk.
clips="$HOME/Hoard/ClipDocs"
mkdir -p "$clips"
printf 'c:\\hoard' >"$HOME/xxpghd.txt"
cat >"$clips/orchard.htm" <<'HTML'
<html><head><title>Orchard notes</title></head>
<body style="background: #00c000; color: white; font: 28px sans-serif">
<h1>Orchard notes</h1><p>Quinces ripen late; the old pear needs pruning.</p></body></html>
HTML
printf '<html><body><p>Medlars are eaten bletted.</p></body></html>\n' >"$work/gone.htm"
zip -qj "$HOME/Hoard/hoardarchives.zip" "$clips/orchard.htm" "$work/gone.htm"

# HTML chosen, and the gone page still waiting in the file table.
printf '[TfmSettings]\ncbHTML.Checked=true\n' >"$base/kvs.ini"
sqlite3 -cmd ".timeout 5000" "$base/Files.DAT" "insert into Files (FileName, NeedsIndex) values ('c:\\hoard\\clipdocs\\gone.htm', 1)"

start_x
# No opener on the path: no program is registered for pages.
(cd "$base" && PATH="$work/nobin" exec ./Korvane) >"$work/log" 2>&1 &
korvane=$!


main=$(wait_for 30 window 267x143)
[ -n "$main" ] || { echo "no main window"; cat "$work/log"; exit 1; }
# The first start shows the directory screen over the main window; the main
# window's next activation runs an indexing run.
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowraise "$main"
# A first start on a cold machine (font caches, the first indexing run) can
# take a while: wait for the run to have indexed both pages.
for _ in $(seq 1200); do
    [ -s "$HOME/qorawork/gone.txt" ] && [ -s "$HOME/qorawork/orchard.txt" ] &&
        [ "$(sqlite3 -cmd ".timeout 5000" "$base/Files.DAT" "select count(*) from Files where NeedsIndex <> 0" 2>/dev/null)" = 0 ] && break
    sleep 0.1
done
[ "$(cat "$HOME/xxkvw.txt" 2>/dev/null)" = 'c:\korvane' ] || fail "own marker: '$(cat "$HOME/xxkvw.txt" 2>/dev/null)'"
[ "$(sqlite3 -cmd ".timeout 5000" "$base/Directory.DAT" "select count(*) from Directory where Directory = 'c:\\hoard\\clipdocs'")" = 1 ] ||
    fail "clip folder not registered"
[ -f "$clips/gone.htm" ] || fail "gone.htm not restored from the archive"
grep -q Medlars "$HOME/qorawork/gone.txt" 2>/dev/null || fail "no copy of the restored page"
grep -q Quinces "$HOME/qorawork/orchard.txt" 2>/dev/null || fail "no copy of the clipped page"

sleep 1
# The web engine's first start loads a large library and its helper process.
browser=$(click_for "$main" 222 9 1 named '^Korvane Browser$')   # "Tutorial"
if [ -z "$browser" ]; then
    fail "no web view for the tutorial"; shot no-browser
    cat "$work/log"; exit 1
fi
sleep 4
shot tutorial

# The address field is the wide field of the second row from the bottom.
height=$(xdotool getwindowgeometry "$browser" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
xdotool windowactivate --sync "$browser" >/dev/null 2>&1
xdotool mousemove --window "$browser" 200 $((height - 50)) click 1
xdotool key ctrl+a
xdotool type --delay 20 'c:\hoard\clipdocs\orchard.htm'
xdotool key Return
sleep 4
shot original
share=$(green_share original)
# The page fills most of the 860 x 640 window on a 1024 x 768 screen.
awk "BEGIN { exit !($share > 0.3) }" || fail "the original is not shown (green share $share)"

support=$(click_for "$browser" 20 12 1 window 276x238)   # "Support"
[ -n "$support" ] || fail "no support window"
sleep 0.5
shot support

xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowraise "$main"
sleep 0.5
xdotool mousemove --window "$main" 232 124 click 1   # "Exit"
for _ in $(seq 600); do kill -0 $korvane 2>/dev/null || break; sleep 0.1; done
if kill -0 $korvane 2>/dev/null; then fail "Korvane did not end after Exit"; shot exit; fi
trash="$HOME/.local/share/Trash/files"
[ -f "$trash/orchard.htm" ] && [ -f "$trash/gone.htm" ] || fail "clipped pages not in the trash: $(ls "$trash" 2>&1)"
ls "$clips" | grep -q htm && fail "clipped pages left: $(ls "$clips")"
[ -f "$HOME/qorawork/orchard.txt" ] || fail "a converted copy was deleted with Save converted"
[ -d "$base/OLExtracts" ] && fail "OLExtracts left"
[ $failed -eq 0 ] || cat "$work/log"
exit $failed
