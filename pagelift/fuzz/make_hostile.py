#!/usr/bin/env python3
"""Writes the hostile seed files of the fuzz corpus: small PDFs that expand into huge maps,
floods of text items, a huge content stream shared by many pages, and pages whose layout grid
is as large as it gets. pagelift must stay within its memory, time and output limits on each.

Usage: make_hostile.py FOLDER
"""

import os
import sys
import zlib


def pdf(objects, root=1):
    """A PDF 1.4 file of OBJECTS (object n is objects[n - 1]) with a correct cross-reference."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, xref)
    return bytes(out)


def stream(data, extra=b"", compress=True):
    if compress:
        data = zlib.compress(data, 9)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def pages(contents_numbers, resources, first_page):
    """Catalog, page tree and pages; page i shows content object contents_numbers[i]."""
    kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(len(contents_numbers)))
    tree = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (kids, len(contents_numbers))]
    leaves = [b"<< /Type /Page /Parent 2 0 R /Resources %s /Contents %d 0 R >>" % (resources, n)
              for n in contents_numbers]
    return tree, leaves


def huge_maps():
    """Three fonts whose /ToUnicode maps each decode to about 250 MB."""
    line = b"<0041> <0042> <00660069>\n"
    cmap = b"1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" + line * (250_000_000 // len(line))
    tree, leaves = pages([4], b"<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>", 3)
    content = stream(b"BT /F1 12 Tf 72 720 Td <0041> Tj /F2 12 Tf <0042> Tj /F3 12 Tf <0041> Tj ET")
    fonts = [b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode %d 0 R >>" % (8 + i)
             for i in range(3)]
    maps = [stream(cmap + b"%% map %d\n" % i) for i in range(3)]
    return pdf(tree + leaves + [content] + fonts + maps)


def apostrophes():
    """One page whose content is 250 MB of (a)' : a line of one letter each."""
    tree, leaves = pages([4], b"<< /Font << /F1 5 0 R >> >>", 3)
    body = b"BT /F1 1 Tf 1 TL 72 720 Td " + b"(a)'" * (250_000_000 // 4) + b" ET"
    return pdf(tree + leaves + [stream(body), b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


def shared_stream():
    """Forty pages that all show one content stream of 200 MB of drawing and a little text."""
    count = 40
    tree, leaves = pages([3 + count] * count, b"<< /Font << /F1 %d 0 R >> >>" % (4 + count), 3)
    body = b"BT /F1 12 Tf 72 720 Td (shared) Tj ET\n" + b"0 0 m 10 10 l S\n" * (200_000_000 // 16)
    return pdf(tree + leaves + [stream(body), b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


def big_grid():
    """Twenty pages, each with text on 5000 rows at the 5000th column: a full layout grid."""
    count = 20
    tree, leaves = pages([3 + count] * count, b"<< /Font << /F1 %d 0 R >> >>" % (4 + count), 3)
    body = b"BT /F1 1 Tf 1 0 0 1 19796 0 Tm (a) Tj\n" + b"0 -3.6 Td (a) Tj\n" * 5000 + b"ET"
    return pdf(tree + leaves + [stream(body), b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, make in (("hostile-maps", huge_maps), ("hostile-apostrophes", apostrophes),
                       ("hostile-shared-stream", shared_stream), ("hostile-grid", big_grid)):
        path = os.path.join(argv[1], name + ".pdf")
        data = make()
        with open(path, "wb") as out:
            out.write(data)
        print(f"{path}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
