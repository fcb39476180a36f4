#!/bin/sh
# Installs the built programs into a base folder (default ~/Korvane): the
# programs, the help files and the tutorial, and the empty tables where they
# are missing. A base folder that exists keeps its tables and ini files.
set -eu
BUILD=$1
PREFIX=$2
SRC=$(cd "$(dirname "$0")/.." && pwd)

mkdir -p "$PREFIX"
for prog in app/Korvane utilities/kvdeleteall/KVDeleteAll utilities/kvrepairs/KVRepairs \
            pagelift/libpagelift.so pagelift/pagelift-convert; do
    if [ -f "$BUILD/$prog" ]; then
        install -m 755 "$BUILD/$prog" "$PREFIX/"
    fi
done
for f in "$SRC"/app/basefiles/*; do
    install -m 644 "$f" "$PREFIX/"
done
"$BUILD/app/korvane-setup" "$PREFIX"

# The desktop launcher: starts Korvane with its base folder as working folder.
DATA=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$DATA/applications" "$DATA/icons/hicolor/scalable/apps"
install -m 644 "$SRC/app/desktop/korvane.svg" "$DATA/icons/hicolor/scalable/apps/korvane.svg"
sed "s|@PREFIX@|$(cd "$PREFIX" && pwd)|g" "$SRC/app/desktop/korvane.desktop.in" \
    > "$DATA/applications/korvane.desktop"
chmod 644 "$DATA/applications/korvane.desktop"
echo "Korvane installed in $PREFIX (launcher: $DATA/applications/korvane.desktop)"
