#!/bin/sh
# Printing through a real print system: a private CUPS daemon of this test,
# with a PDF printer (cups-pdf) as its default printer, gets a job from the
# program's printer and turns it into a PDF file; the test finds that file where
# cups-pdf's configuration puts it. The text is read back from the document the
# daemon received (kept in its spool): the file cups-pdf writes holds the glyphs
# in Type 3 fonts that no text extractor maps back to characters.
# Skips (77) where the daemon or the PDF printer cannot run: cups-pdf's backend
# runs only for root.
set -u
SRC=$1 BUILD=$2
PRINT="$BUILD/tests/korvane-print-lines"
CONVERT="$BUILD/pagelift/pagelift-convert"
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
for tool in cupsd lpadmin lpstat; do
    command -v $tool >/dev/null || PATH="$PATH:/usr/sbin"
    command -v $tool >/dev/null || { echo "needs $tool"; exit 77; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] && [ -f $PPD ] || { echo "needs printer-driver-cups-pdf"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "cups-pdf prints only for root"; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"  # the daemon's filters run as the print user
cleanup() {
    [ -n "${cupsd:-}" ] && kill "$cupsd" 2>/dev/null && wait "$cupsd" 2>/dev/null
    [ -n "${pdf:-}" ] && rm -f "$pdf"
    # The output folder, when cups-pdf made it for this test and it holds nothing else.
    [ -n "${made:-}" ] && rmdir "$made" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The folders cups-pdf writes to, as its configuration says: "Out" for a known
# user (${HOME} and ${USER} are the user's), "AnonDirName" for anonymous jobs.
user=$(id -un)
home=$(getent passwd "$user" | cut -d: -f6)
setting() {  # KEY DEFAULT
    v=$(sed -n "s/^$1[[:space:]]\{1,\}//p" /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
    echo "${v:-$2}" | sed "s|\${HOME}|$home|g; s|\${USER}|$user|g"
}
out=$(setting Out '/var/spool/cups-pdf/${USER}')
anon=$(setting AnonDirName /var/spool/cups-pdf/ANONYMOUS)
[ -d "$out" ] || made=$out

# The daemon: its own configuration, spool and socket, and no other client's.
mkdir -p "$work/etc/ppd" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log"
chmod 1777 "$work/spool/tmp"
cat >"$work/cups-files.conf" <<EOF
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
SystemGroup root
EOF
cat >"$work/cupsd.conf" <<EOF
Listen $work/cups.sock
LogLevel info
PreserveJobFiles Yes
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
export CUPS_SERVER="$work/cups.sock"
cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" >"$work/cupsd.out" 2>&1 &
cupsd=$!
for _ in $(seq 50); do [ -S "$work/cups.sock" ] && break; sleep 0.1; done
[ -S "$work/cups.sock" ] || { echo "cupsd did not start:"; cat "$work/cupsd.out"; exit 77; }
lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null &&
    lpadmin -d PDF || { echo "cannot set up the PDF printer"; cat "$work/log/error_log"; exit 77; }

failed=0
fail() { echo "FAILED: $*"; failed=1; }

# A job's lines: a numbered copy, as the research screen prints it, with a
# mark of this run so that no other job's file is taken for this one's.
mark="run$$x$(date +%s)"
printf '[0] The cat sat %s\n[1] \n[2] on the mat\n' "$mark" >"$work/lines"
"$PRINT" "Printing Text" <"$work/lines" || fail "the program could not print"

# cups-pdf names the file after the job's title and number.
job=$(lpstat -W all -o PDF 2>/dev/null | sed -n 's/^PDF-\([0-9]*\) .*/\1/p' | tail -n 1)
[ -n "$job" ] || fail "no job reached the print system"
for _ in $(seq 300); do
    for dir in "$out" "$anon"; do
        for f in "$dir"/*job_"$job".pdf "$dir"/job_"$job"-*.pdf; do
            [ -f "$f" ] && [ "$f" -nt "$work/lines" ] && pdf=$f
        done
    done
    [ -n "${pdf:-}" ] && ! lpstat -o PDF 2>/dev/null | grep -q "^PDF-$job " && break
    sleep 0.2
done
if [ -z "${pdf:-}" ]; then
    fail "no PDF of job $job in $out or $anon"
    tail -n 20 "$work/log/error_log"
else
    echo "job $job: $pdf"
    case $(basename "$pdf") in Printing_Text*) ;; *) fail "file not named after the job: $pdf" ;; esac
    "$CONVERT" "$pdf" "$work/printed.text" --line >/dev/null 2>&1 || fail "pagelift could not read $pdf"
    [ "$(grep -c -- '-- page [0-9]' "$work/printed.text")" -eq 1 ] || fail "the printed PDF is not one page"
    # The document of the job, as the program handed it to the print system
    # (pagelift reads files named .pdf).
    cp "$(printf '%s/spool/d%05d-001' "$work" "$job")" "$work/job.pdf" || fail "the job's document is not kept"
    "$CONVERT" "$work/job.pdf" "$work/job.text" --line >/dev/null 2>&1 || fail "pagelift could not read the job's document"
    tr -s ' ' <"$work/job.text" | tr -d '\r' >"$work/text"
    grep -q "^\[0\] The cat sat $mark\$" "$work/text" || fail "line 0 missing: $(cat "$work/text")"
    grep -q '^\[1\]' "$work/text" || fail "line 1 missing"
    grep -q '^\[2\] on the mat$' "$work/text" || fail "line 2 missing"
fi
[ $failed -eq 0 ] && echo "printed through CUPS"
exit $failed
