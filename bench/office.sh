#!/bin/sh
# Office server benchmark: the Excel and PowerPoint servers against LibreOffice's
# soffice --convert-to on real workbooks and presentations from Debian packages
# (office_bench.py), then a mail store of real texts through the whole exit
# sequence (office_mail.py).
# Usage: bench/office.sh BUILD_DIR
# Environment:
#   XDG_CACHE_HOME  the corpus is kept in ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-bench/office
set -eu

for tool in python3 pdftotext dpkg-deb apt-get; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "bench office: $tool is missing (scripts/deps.sh bench installs what the benchmarks need)" >&2
        exit 1
    }
done
[ -x "$1/platform/office/office-text" ] || cmake --build "$1" --target office-text
[ -x "$1/bench/korvane-exit-run" ] || cmake --build "$1" --target korvane-exit-run

status=0
python3 "$(dirname "$0")/office_bench.py" "$@" || status=1
python3 "$(dirname "$0")/office_mail.py" "$@" || status=1
exit $status
