#!/bin/sh
# Installs the Debian packages Korvane needs to build and test, when missing.
# Usage: scripts/deps.sh [build|bench]
set -eu

BUILD="build-essential cmake pkg-config qt6-base-dev libgl-dev libsqlite3-dev zlib1g-dev \
googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev xauth xvfb openbox \
antiword libzip-dev libpugixml-dev libfreexl-dev libgsf-1-dev libgmime-3.0-dev libxml2-dev \
libqpdf-dev xdotool sqlite3 qt6-webengine-dev zip x11-apps imagemagick \
libhunspell-dev hunspell-en-us printer-driver-cups-pdf"
BENCH="qpdf poppler-utils python3 recoll recollcmd unrtf man-db groff-base"

want=$BUILD
[ "${1:-build}" = bench ] && want="$BUILD $BENCH"

missing=""
for p in $want; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# Another package manager at work (an unattended upgrade) holds apt's lock: wait for it.
APT="apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3"
$SUDO $APT update -qq
$SUDO $APT install -y -qq --no-install-recommends $missing
