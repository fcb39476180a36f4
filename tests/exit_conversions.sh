#!/bin/sh
# Leaving Korvane under X with Excel, PowerPoint and Outlook switched on: the
# exit converts a workbook, a presentation and the mail of the user's Maildir,
# indexes them and renames their rows, and the program ends. The items' words
# must be in ix.DAT under the renamed rows, "OLMail" empty and the archive full.
# KV_E2E_MESSAGES=N adds N more messages (to watch the progress window);
# KV_E2E_SCREENSHOT=FILE.png grabs the screen six times while the exit runs
# (FILE-1.png ...), KV_E2E_SCREENSHOT_DELAY seconds apart.
set -u
SRC=$1 BUILD=$2
. "$SRC/tests/xsession.sh"
e2e_begin Xvfb openbox xdotool sqlite3
mkdir -p "$HOME/docs" "$HOME/Maildir/cur" "$HOME/Maildir/new" "$HOME/Maildir/tmp"
sh "$SRC/scripts/install.sh" "$BUILD" "$HOME/Korvane" >/dev/null
base="$HOME/Korvane"
fixtures="$SRC/platform/office/testdata"
cp "$fixtures/budget.xls" "$fixtures/talk.ppt" "$HOME/docs/"

message() {  # NUMBER SUBJECT BODY
    printf 'From: Accounts <accounts@example.org>\nTo: Ann <ann@example.org>\nSubject: %s\nDate: Wed, 12 Mar 2003 12:00:00 +0000\nMessage-ID: <m%s@example.org>\n\n%s\n' \
        "$2" "$1" "$3" >"$HOME/Maildir/cur/$((1000 + $1)).host:2,S"
}
message 1 "Budget" "The gravel figures are attached."
message 2 "Harvest" "Quinces and medlars this week."
i=3
while [ $i -le $((2 + ${KV_E2E_MESSAGES:-0})) ]; do
    message $i "Note $i" "Filler message number $i about orchards and hedgerows."
    i=$((i + 1))
done

# The choices a user makes on the settings screen, and the folder registered.
cat >"$base/kvs.ini" <<INI
[TfmSettings]
cbExcel.Checked=true
cbOutlook.Checked=true
cbPowerPoint.Checked=true
INI
sqlite3 "$base/Directory.DAT" "insert into Directory (Directory) values ('c:\\docs')"

start_x
(cd "$base" && exec ./Korvane) >"$work/log" 2>&1 &
korvane=$!
for _ in $(seq 100); do [ -d "$HOME/qorawork" ] && break; sleep 0.1; done

# The main window is the one of 267 x 143 pixels; "Exit" is at its lower right.
main=$(wait_for 5 window 267x143)
[ -n "$main" ] || { echo "no main window"; cat "$work/log"; exit 1; }
# The first start shows the directory screen over it: bring the main window
# to the front (its activation runs an indexing run), then click "Exit".
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || xdotool windowraise "$main"
sleep 1
xdotool mousemove --window "$main" 232 124 click 1
if [ -n "${KV_E2E_SCREENSHOT:-}" ]; then
    for shot in 1 2 3 4 5 6; do
        sleep "${KV_E2E_SCREENSHOT_DELAY:-1}"
        xwd -root -silent | convert xwd:- "${KV_E2E_SCREENSHOT%.png}-$shot.png"
    done
fi
for _ in $(seq ${KV_E2E_WAIT:-1200}); do kill -0 $korvane 2>/dev/null || break; sleep 0.1; done
if kill -0 $korvane 2>/dev/null; then echo "Korvane did not end after Exit"; cat "$work/log"; exit 1; fi

check() {  # ROW (a LIKE pattern) WORD
    id=$(sqlite3 "$base/Files.DAT" "select ID from Files where FileName like '$1'")
    refs=$(sqlite3 "$base/ix.DAT" "select \"References\" from ix where Word = '$2'")
    case "$refs" in
        *" $id "*) [ -n "$id" ] && printf "ok: '%s' under '%s' (file %s)\n" "$2" "$1" "$id" && return ;;
    esac
    fail "$(printf "'%s' not under '%s' (file '%s', postings '%s')" "$2" "$1" "$id" "$refs")"
}
check 'EX: c:\docs\budget.xls' tractor
check 'PP: c:\docs\talk.ppt' barley
# The date is written in the system's short date format.
check 'OL-00001 :Accounts % - Budget' gravel
check 'OL-00002 :Accounts % - Harvest' medlars
left=$(ls "$base/OLMail" | wc -l)
[ "$left" -eq 0 ] || fail "$left files left in OLMail"
ls "$HOME/qorawork" | grep -q '\[' && fail "text files left in the working folder"
[ -s "$base/OLArchives.zip" ] || fail "no archive"
[ $failed -eq 0 ] || cat "$work/log"
exit $failed
