#!/bin/sh
# Korvane started from another folder (as a launcher or a terminal does) uses its
# own folder as base folder, and the installation puts a desktop launcher in place.
set -eu
SRC=$1 BUILD=$2
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$work/elsewhere"
sh "$SRC/scripts/install.sh" "$BUILD" "$HOME/Korvane" >/dev/null

launcher="$HOME/.local/share/applications/korvane.desktop"
grep -qx "Path=$HOME/Korvane" "$launcher" || { echo "launcher has no Path=$HOME/Korvane"; exit 1; }
grep -qx "Exec=\"$HOME/Korvane/Korvane\"" "$launcher" || { echo "launcher Exec is wrong"; exit 1; }
[ -f "$HOME/.local/share/icons/hicolor/scalable/apps/korvane.svg" ] || { echo "no icon"; exit 1; }

cd "$work/elsewhere"
"$HOME/Korvane/Korvane" >"$work/log" 2>&1 &
pid=$!
# The first activation creates the working folder on the base folder's drive.
for _ in $(seq 50); do
    [ -d "$HOME/qorawork" ] && break
    sleep 0.1
done
[ -d "$HOME/qorawork" ] || { echo "no working folder in the home folder"; cat "$work/log"; exit 1; }
[ ! -e "$work/elsewhere/Directory.DAT" ] || exit 1
echo "started from $work/elsewhere with base folder $HOME/Korvane"
# A second start on the same base folder finds the running program's lock.
[ "$(head -n 1 "$HOME/Korvane/Korvane.lock" 2>/dev/null)" = "$pid" ] || { echo "no lock of the running program"; exit 1; }
rc=0; "$HOME/Korvane/pagelift-convert" >/dev/null 2>&1 || rc=$?
[ $rc -eq 2 ] || { echo "pagelift-convert not installed beside the library"; exit 1; }

# The PDF library is bound at load time: without it the program does not start.
rm "$HOME/Korvane/libpagelift.so"
if timeout 20 "$HOME/Korvane/Korvane" >"$work/nolib" 2>&1; then
    echo "Korvane started without libpagelift.so"; exit 1
fi
grep -q "libpagelift.so" "$work/nolib" || { echo "no word of the missing library:"; cat "$work/nolib"; exit 1; }
echo "does not start without libpagelift.so"
