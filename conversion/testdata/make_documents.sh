#!/bin/sh
# Makes the Rich Text and HTML fixtures of the conversion tests with Debian's
# LibreOffice (a tool for making the files only; the build and the tests do
# not need it). Run from this folder.
#   minutes.rtf  Rich Text as LibreOffice Writer saves it: fonts, styles, bold, a table
#   agenda.html  HTML as LibreOffice Writer exports it: head, styles, entities, a table
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/minutes.html" <<'HTML'
<html><head><meta charset="utf-8"><title>Minutes</title></head><body>
<h1>Minutes of the allotment committee</h1>
<p>The committee met in the <b>greenhouse</b> on Tuesday. Mrs Abernethy reported that the
rhubarb beds had flooded again and proposed a drainage ditch along the western fence.</p>
<table border="1"><tr><td>Item</td><td>Cost</td></tr><tr><td>Spades</td><td>42</td></tr></table>
<p>The treasurer, café owner Zoë Brandt, will order twelve spades before Michaelmas.</p>
</body></html>
HTML

cat > "$work/agenda.html" <<'HTML'
<html><head><meta charset="utf-8"><title>Agenda</title></head><body>
<h2>Agenda for the harvest fair</h2>
<ul><li>Opening by the mayor &amp; the brass band</li><li>Pumpkin weighing contest</li>
<li>Judging of the marrow &ndash; entries close at noon</li></ul>
<table border="1"><tr><td>Stall</td><td>Holder</td></tr><tr><td>Cider</td><td>Mr Pennywhistle</td></tr></table>
<p>Parking behind the&nbsp;cricket pavilion.</p>
</body></html>
HTML

cd "$work"
soffice --headless --infilter="HTML (StarWriter)" --convert-to rtf minutes.html >/dev/null
mkdir export
soffice --headless --infilter="HTML (StarWriter)" --convert-to "html:HTML (StarWriter)" --outdir export agenda.html >/dev/null
cd - >/dev/null
cp "$work/minutes.rtf" minutes.rtf
cp "$work/export/agenda.html" agenda.html
