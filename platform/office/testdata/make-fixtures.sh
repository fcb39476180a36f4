#!/bin/sh
# Makes the Office fixtures of the office server tests from the hand-written
# sources beside it. Needs LibreOffice (soffice) and python3; run by hand only,
# the build and the tests use the committed results.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

convert() {  # convert SOURCE FORMAT NAME
    soffice --headless -env:UserInstallation=file://"$tmp"/profile \
        --convert-to "$2" --outdir "$tmp/out" "$1" >/dev/null 2>&1
    base=$(basename "$1"); base=${base%.*}
    [ -s "$tmp/out/$base.$2" ] || { echo "conversion of $1 to $2 failed" >&2; exit 1; }
    mv "$tmp/out/$base.$2" "$here/$3.$2"
}

for f in doc docx odt; do convert "$here/report.fodt" $f report; done
for f in ppt pptx odp; do convert "$here/talk.fodp" $f talk; done
python3 "$here/budget-source.py" "$tmp/budget.xlsx"
for f in xls xlsx ods; do convert "$tmp/budget.xlsx" $f budget; done
