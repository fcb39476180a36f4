#!/bin/sh
# Makes the PDF fixtures of the PDF preparation and conversion tests with
# Debian's groff, Ghostscript and qpdf (tools for making the files only; the
# build and the tests do not need them). Run from this folder.
#   plain14.pdf      PDF 1.4 as Ghostscript writes it, classic cross-reference table
#   objstreams17.pdf the same kind of page as PDF 1.7 with object and cross-reference streams
#   restricted.pdf   PDF 1.4, RC4 128-bit, empty user password, printing and copying forbidden
#   password.pdf     AES-256, opens only with the user password "letmein"
set -eu

page() {  # page TEXT OUT: one page of text through groff and Ghostscript, PDF 1.4
    printf '%s\n' "$1" | groff -Tps |
        gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 -sOutputFile="$2" -
}

page "The lighthouse keeper counted barley sacks in the northern harbour." plain14.pdf

page "Marmalade orders from the orchard cooperative doubled this autumn." tmp-obj.pdf
qpdf --object-streams=generate --force-version=1.7 tmp-obj.pdf objstreams17.pdf

page "The saxophone quartet rehearsed behind the closed bakery." tmp-restricted.pdf
qpdf --allow-weak-crypto --encrypt "" owner-secret 128 --use-aes=n --print=none --extract=n --modify=none -- \
    tmp-restricted.pdf restricted.pdf

page "Nobody reads the gooseberry ledger without the password." tmp-password.pdf
qpdf --encrypt letmein owner-secret 256 -- tmp-password.pdf password.pdf

rm -f tmp-obj.pdf tmp-restricted.pdf tmp-password.pdf
