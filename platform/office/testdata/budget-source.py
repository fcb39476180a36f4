#!/usr/bin/env python3
# Writes the hand-made workbook budget-source.xlsx that make-fixtures.sh turns
# into the .xlsx, .ods and .xls fixtures: one cell for each common number format.
import sys
import zipfile

formats = {  # custom number formats, by id
    164: '#,##0.00', 165: '"$"#,##0.00;\\("$"#,##0.00\\)', 166: '0.0%',
    167: 'yyyy\\-mm\\-dd hh:mm', 168: 'h:mm AM/PM', 169: '0.000',
}
# Cell styles: index -> number format id (0 General, 9 0%, 14 m/d/yyyy, 49 text).
styles = [0, 164, 9, 14, 165, 166, 167, 168, 169, 49]

strings = ['Item', 'Amount', 'Share', 'Due', 'Seed', 'Tractor', 'Total', '0042',
           'Zürich', 'Second sheet text']

def s(ref, text, style=0):
    return f'<c r="{ref}" t="s" s="{style}"><v>{strings.index(text)}</v></c>'

def n(ref, value, style=0, formula=None):
    f = f'<f>{formula}</f>' if formula else ''
    return f'<c r="{ref}" s="{style}">{f}<v>{value}</v></c>'

sheet1 = [
    [s('A1', 'Item'), s('B1', 'Amount'), s('C1', 'Share'), s('D1', 'Due')],
    [s('A2', 'Seed'), n('B2', 1234.5, 1), n('C2', 0.25, 2), n('D2', 37692, 3),
     '<c r="E2" t="str"><f>A2&amp;"!"</f><v>Seed!</v></c>'],
    [s('A3', 'Tractor'), n('B3', -1500, 4), n('C3', 0.125, 5), n('D3', 37692.75, 6),
     '<c r="E3" t="e"><f>1/0</f><v>#DIV/0!</v></c>'],
    [s('A4', 'Total'), n('B4', -265.5, 0, 'B2+B3'), '<c r="C4" t="b"><v>1</v></c>', n('D4', 0.5, 7)],
    [n('A5', 3, 8), s('B5', '0042', 9), n('C5', 1e12), s('D5', 'Zürich')],
]
sheet2 = [[s('A1', 'Second sheet text')], [], [n('B3', 42)]]

def sheet_xml(rows):
    body = ''.join(f'<row r="{i + 1}">{"".join(cells)}</row>' for i, cells in enumerate(rows))
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/'
            f'spreadsheetml/2006/main"><sheetData>{body}</sheetData></worksheet>')

ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
parts = {
    '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '</Types>',
    '_rels/.rels': f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    'xl/workbook.xml': f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{ns}" xmlns:r="{rel}"><sheets>'
        '<sheet name="Budget" sheetId="1" r:id="rId1"/><sheet name="Notes" sheetId="2" r:id="rId2"/></sheets></workbook>',
    'xl/_rels/workbook.xml.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{rel}/worksheet" Target="worksheets/sheet2.xml"/>'
        f'<Relationship Id="rId3" Type="{rel}/sharedStrings" Target="sharedStrings.xml"/>'
        f'<Relationship Id="rId4" Type="{rel}/styles" Target="styles.xml"/></Relationships>',
    'xl/sharedStrings.xml': f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{ns}">'
        + ''.join(f'<si><t>{t}</t></si>' for t in strings) + '</sst>',
    'xl/styles.xml': f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{ns}"><numFmts>'
        + ''.join(f'<numFmt numFmtId="{i}" formatCode="{c.replace(chr(34), "&quot;")}"/>' for i, c in formats.items())
        + '</numFmts><fonts><font/></fonts><fills><fill/></fills><borders><border/></borders>'
        '<cellStyleXfs><xf numFmtId="0"/></cellStyleXfs><cellXfs>'
        + ''.join(f'<xf numFmtId="{i}" applyNumberFormat="1"/>' for i in styles) + '</cellXfs></styleSheet>',
    'xl/worksheets/sheet1.xml': sheet_xml(sheet1),
    'xl/worksheets/sheet2.xml': sheet_xml(sheet2),
}
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
