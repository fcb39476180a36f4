#!/bin/sh
# The research screen under X, reached as a user reaches it: a word typed into
# the main window, all results confirmed on the result list; the browser then
# loads a text with its interest points marked (the first in red, the others in
# green), an archived mail message taken out of the mail archive, and an HTML
# document whose original opens in the web view (no program is registered for
# pages); the marked line of the page becomes a quote, shown in the editor
# window. KV_E2E_SCREENSHOT=FILE.png keeps the screens: FILE-results.png,
# FILE-text.png, FILE-mail.png, FILE-original.png, FILE-quotes.png.
set -u
SRC=$1 BUILD=$2
. "$SRC/tests/xsession.sh"
e2e_begin Xvfb openbox xdotool sqlite3 zip xwd convert
# The engine's sandbox does not run for root, nor its GPU process under Xvfb:
# switched off for this test only.
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
mkdir -p "$HOME/docs" "$work/nobin" "$HOME/Maildir/cur" "$HOME/Maildir/new" "$HOME/Maildir/tmp"
base="$HOME/Korvane"
sh "$SRC/scripts/install.sh" "$BUILD" "$base" >/dev/null

# A text with the word on three lines, a page with it, and a mail message.
{
    echo "Notes from the coast"
    echo "The harbour ferry leaves at nine."
    for i in 1 2 3 4 5 6; do echo "Filler line $i about gulls and tides."; done
    echo "Harbour lights along the quay."
    echo "Nets dry in the sun."
    echo "The old harbour wall needs repair."
} >"$HOME/docs/ferry.txt"
cat >"$HOME/docs/quay.htm" <<'HTML'
<html><head><title>Quay</title></head>
<body style="background: #00c000; color: white; font: 28px sans-serif">
<h1>Quay</h1><p>The harbour quay is busy at dawn.</p></body></html>
HTML
printf 'From: Harbour Master\nSubject: Moorings\n\nThe harbour moorings are due in March.\n' >"$HOME/docs/moorings.txt"
"$BUILD/bench/korvane-index-run" --kinds txt,htm "$base" "$HOME/docs" >/dev/null || { echo "indexing failed"; exit 1; }
# The message becomes an archived mail item: its row renamed as the mail
# conversion names it, its text only in the archive.
sql() { sqlite3 -cmd ".timeout 5000" "$base/Files.DAT" "$1"; }
sql "update Files set FileName = 'OL-00001 :Harbour Master 3/12/2003 - Moorings' where FileName = 'c:\\docs\\moorings.txt'"
cp "$HOME/docs/moorings.txt" "$work/1[ol].txt"
zip -qj "$base/OLArchives.zip" "$work/1[ol].txt"
rm -f "$HOME/docs/moorings.txt" "$HOME/qorawork/moorings.txt"
[ "$(sql "select count(*) from Files where FileName like 'OL-00001 %'")" = 1 ] || { echo "no mail row"; exit 1; }
# Mail chosen on the settings screen, so that queries take in mail items.
awk '/^\[/ { section = $0 } section == "[TfmSettings]" && /^cbOutlook.Checked=/ { $0 = "cbOutlook.Checked=true" } { print }' \
    "$base/kvs.ini" >"$work/kvs.ini" && cp "$work/kvs.ini" "$base/kvs.ini"

start_x
# No opener on the path: no program is registered for pages.
(cd "$base" && PATH="$work/nobin" exec ./Korvane) >"$work/log" 2>&1 &
korvane=$!

# Pixels of the text area (right of the document list, above the bottom
# strip) in about COLOUR: the marks are bold text in that colour.
marked() {  # NAME COLOUR
    convert "$work/$1.png" -crop 700x560+310+60 +repage -fuzz 12% -fill black +opaque "$2" \
        -fill white -opaque "$2" -format '%[fx:int(mean*w*h)]' info:
}

main=$(wait_for 60 window 267x143)
[ -n "$main" ] || { echo "no main window"; cat "$work/log"; exit 1; }
# The activation's indexing run finds nothing new; give it time on a cold
# machine before typing.
sleep 2
# The query field is at the middle of the window's upper half.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool mousemove --window "$main" 120 54 click 1
xdotool type --delay 20 "harbour"
xdotool key Return
results=$(wait_for 60 named '^Korvane File Selection$')
[ -n "$results" ] || { shot no-results; echo "the result list did not open"; cat "$work/log"; exit 1; }
sleep 1
shot results

# "Select All" on the command strip under the result list confirms every row.
height=$(xdotool getwindowgeometry "$results" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
research=$(click_for "$results" 150 $((height - 14)) 1 named '^Korvane Research$')
[ -n "$research" ] || { shot no-research; echo "the document browser did not open"; cat "$work/log"; exit 1; }
sleep 2

# The entries in order: the text, the page, the mail item; the rows are 14
# pixels apart, the first one's middle at 47 pixels from the top.
row() { echo $((47 + 14 * $1)); }
xdotool windowactivate --sync "$research" >/dev/null 2>&1
xdotool mousemove --window "$research" 120 "$(row 0)" click 1
for _ in $(seq 200); do
    shot text
    [ "$(marked text '#ff0000')" -gt 20 ] && [ "$(marked text '#008000')" -gt 20 ] && break
    sleep 0.2
done
[ "$(marked text '#ff0000')" -gt 20 ] || fail "the first interest point is not marked in red"
[ "$(marked text '#008000')" -gt 20 ] || fail "the other interest points are not marked in green"

# The mail message is taken out of the archive and shown.
xdotool mousemove --window "$research" 120 "$(row 2)" click 1
for _ in $(seq 200); do [ -s "$base/OLExtracts/1[ol].txt" ] && break; sleep 0.1; done
[ -s "$base/OLExtracts/1[ol].txt" ] || fail "the message was not taken out of the archive"
for _ in $(seq 100); do
    shot mail
    [ "$(marked mail '#ff0000')" -gt 20 ] && break
    sleep 0.2
done
[ "$(marked mail '#ff0000')" -gt 20 ] || fail "the message's interest point is not marked"

# A double-click on the page loads it and opens its original in the web view.
browser=$(click_for "$research" 120 "$(row 1)" 2 named '^Korvane Browser$')
if [ -z "$browser" ]; then
    fail "no web view for the original"; shot no-browser
else
    for _ in $(seq 100); do
        sleep 0.2
        shot original
        awk "BEGIN { exit !($(green_share original) > 0.3) }" && break
    done
    share=$(green_share original)
    awk "BEGIN { exit !($share > 0.3) }" || fail "the original is not shown (green share $share)"
fi

# Back on the research screen (its activation covers the bottom strip until
# a document is loaded) the page is loaded again; "Create Quote" under the
# text takes its marked line, "Quotes" of the "Show" group opens the quotes
# in the editor window.
xdotool windowactivate --sync "$research" >/dev/null 2>&1 || xdotool windowraise "$research"
sleep 0.5
xdotool mousemove --window "$research" 120 "$(row 1)" click 1
sleep 2
xdotool mousemove --window "$research" 351 426 click 1
editor=$(click_for "$research" 789 752 1 named '^Edit Rich Text$')
if [ -z "$editor" ]; then
    fail "no editor window for the quotes"; shot no-editor
else
    sleep 1
    shot quotes
    # Escape closes it and gives the research screen back.
    xdotool windowactivate --sync "$editor" >/dev/null 2>&1
    xdotool key Escape
    for _ in $(seq 100); do [ -z "$(named '^Edit Rich Text$')" ] && break; sleep 0.1; done
    [ -z "$(named '^Edit Rich Text$')" ] || fail "Escape did not close the editor window"
fi
[ $failed -eq 0 ] || cat "$work/log"
exit $failed
