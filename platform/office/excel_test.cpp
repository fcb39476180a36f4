// Tests of the Excel server: number formats as displayed, real workbooks of
// each format, the OOXML cell kinds, and damaged workbooks.
#include "platform/office/cellformat.h"
#include "platform/office/excelserver.h"
#include "platform/office/fakes.h"
#include "platform/office/officeerror.h"
#include "platform/office/testfiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using kv::testing::errorOf;
using kv::testing::fixture;

TEST(CellFormatTest, ShowsValuesAsTheirFormatSays) {
    // The trailing commas of "#,##0," divide by a thousand, so 1234567 becomes 1,235; the two
    // commas of "0.0,,\"M\"" divide by a million, giving 1.2M. In "##0.0E+0" the three integer
    // places keep the exponent a multiple of three: 12345 shows as 12.3E+3.
    const struct {
        double value;
        const char* format;
        const char* expected;
    } cases[] = {
        // General: at most eleven characters, then scientific notation.
        {0, "General", "0"},
        {42, "General", "42"},
        {-265.5, "General", "-265.5"},
        {1.0 / 3, "General", "0.333333333"},
        {-1.0 / 3, "General", "-0.33333333"},
        {123456.789012, "General", "123456.789"},
        {99999999999, "General", "99999999999"},
        {1e12, "General", "1E+12"},
        {123456789012.0, "General", "1.23457E+11"},
        {0.00001234, "General", "1.234E-05"},
        // Fixed decimals and digit placeholders.
        {3, "0.000", "3.000"},
        {2.5, "0", "3"},
        {0.5, "#.##", ".5"},
        {1.05, "0.0#", "1.05"},
        {1.5, "0.0#", "1.5"},
        {7, "000", "007"},
        {123456789, "000-00-0000", "123-45-6789"},
        // Thousands separators, and commas that scale by a thousand.
        {1234.5, "#,##0.00", "1,234.50"},
        {1234567, "#,##0", "1,234,567"},
        {0, "#,##0", "0"},
        {1234567, "#,##0,", "1,235"},
        {1234567, "0.0,,\"M\"", "1.2M"},
        // Percent.
        {0.25, "0%", "25%"},
        {0.125, "0.0%", "12.5%"},
        // Currency, negatives in their own section, zero section, literals.
        {-1500, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", "($1,500.00)"},
        {1500, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", "$1,500.00"},
        {-1500, "[$€-407] #,##0.00", "-€ 1,500.00"},
        {-2, "0;[Red]-0", "-2"},
        {0, "0.00;-0.00;\"zero\"", "zero"},
        {-0.001, "0.00", "0.00"},
        {1234.5, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", "$ 1,234.50"},
        {0, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)", "$ -"},
        // Conditions.
        {150, "[>=100]\"big \"0;\"small \"0", "big 150"},
        {50, "[>=100]\"big \"0;\"small \"0", "small 50"},
        // Scientific and engineering notation.
        {12345, "0.00E+00", "1.23E+04"},
        {0.000123, "0.00E+00", "1.23E-04"},
        {12345, "##0.0E+0", "12.3E+3"},
        {9.999, "0.00E+00", "1.00E+01"},
        // Fractions.
        {1.25, "# ?/?", "1 1/4"},
        {0.3333, "?/?", "1/3"},
        {2, "# ?/?", "2"},
        {1.3, "# ?/8", "1 2/8"},
        // Text format shows a number as General.
        {42.5, "@", "42.5"},
        // Dates and times, 1900 system.
        {37692, "m/d/yyyy", "3/12/2003"},
        {37692, "mm/dd/yy", "03/12/03"},
        {37692, "d-mmm-yy", "12-Mar-03"},
        {37692, "dddd, mmmm d, yyyy", "Wednesday, March 12, 2003"},
        {37692, "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "Wednesday, March 12, 2003"},
        {37692.75, "yyyy\\-mm\\-dd hh:mm", "2003-03-12 18:00"},
        {37692.75, "m/d/yyyy h:mm", "3/12/2003 18:00"},
        {0.5, "h:mm AM/PM", "12:00 PM"},
        {0.25, "h:mm:ss am/pm", "6:00:00 am"},
        {0.75, "h:mm A/P", "6:00 P"},
        {0.0104166667, "mm:ss", "15:00"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {0.000011574, "[s].0", "1.0"},
        {0.99999999, "h:mm", "0:00"},
        {60, "m/d/yyyy", "2/29/1900"},
        {1, "mmmm", "January"},
        {-1, "m/d/yyyy", "#######"},
    };
    // In "mm:ss" the "mm" counts minutes because seconds follow it, so 0.0104166667 days × 1440
    // shows as 15:00. In "[s].0", 0.000011574 × 86400 = 0.99999 seconds, which rounds to 1.0.
    // Serial 60 is the fictitious leap day, and -1 falls before the date range, so it shows as
    // "#######".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " of " + std::to_string(c.value));
        EXPECT_EQ(kv::office::formatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
    // In the 1904 system serial 0 is the epoch day itself, not the day before it.
    EXPECT_EQ(kv::office::formatNumber(0, u"m/d/yyyy"_s, true), u"1/1/1904"_s);
    // The built-in code for id 15 must render exactly as the explicit "d-mmm-yy" row in the table
    // does.
    EXPECT_EQ(kv::office::formatNumber(37692, kv::office::builtinNumberFormat(15)), u"12-Mar-03"_s);
}

// Column letters count in base 26 without regard to case: "iv" is 9 × 26 + 22 = 256, and XFD is
// 16384, the last column. XFE would be 16385, and A1048577 is one row past the last.
TEST(CellAddressTest, ReadsLettersThenRow) {
    EXPECT_EQ(kv::CellAddress::parse(u"C17"_s).column, 3);
    EXPECT_EQ(kv::CellAddress::parse(u"iv65000"_s).column, 256);
    EXPECT_EQ(kv::CellAddress::parse(u"XFD1048576"_s).row, 1048576);
    // Each address must throw: it may be empty, have digits before letters, have row zero, go past
    // the column or row limit, or carry a sign.
    for (const char* bad : {"", "17C", "C0", "XFE1", "A1048577", "A-1"})
        errorOf([&] { kv::CellAddress::parse(QString::fromLatin1(bad)); });
}

// The same workbook saved by a spreadsheet in three formats.
TEST(ExcelServerTest, ReadsTheDisplayedTextOfRealWorkbooks) {
    // The same cell must read identically from all three formats, including the cells that are
    // blank (F1) or beyond the used range (A100), which read as empty text rather than failing.
    const struct {
        const char* cell;
        const char* shown;
    } cells[] = {
        {"A1", "Item"},
        {"B2", "1,234.50"},
        {"C2", "25%"},
        {"D2", "3/12/2003"},
        {"B3", "($1,500.00)"},
        {"C3", "12.5%"},
        {"D3", "2003-03-12 18:00"},
        {"B4", "-265.5"},  // a formula's stored result
        {"C4", "TRUE"},    // =TRUE()
        {"E2", "Seed!"},   // a formula's text result
        {"E3", "#DIV/0!"},
        {"D4", "12:00 PM"},
        {"A5", "3.000"},
        {"B5", "0042"},    // text that looks like a number
        {"D5", "Zürich"},
        {"F1", ""},
        {"A100", ""},
    };
    // One server is reused across formats, and each workbook is closed before the next opens.
    kv::RealExcelServer server;
    for (const char* file : {"budget.xlsx", "budget.ods", "budget.xls"}) {
        SCOPED_TRACE(file);
        server.openWorkbook(fixture(QString::fromLatin1(file)));
        EXPECT_EQ(server.worksheetNames(), (QStringList{u"Budget"_s, u"Notes"_s}));
        for (const auto& c : cells)
            EXPECT_EQ(server.cellText(0, QString::fromLatin1(c.cell)), QString::fromUtf8(c.shown)) << c.cell;
        // The second sheet is reached by index, and a lowercase address is accepted.
        EXPECT_EQ(server.cellText(1, u"A1"_s), u"Second sheet text"_s);
        EXPECT_EQ(server.cellText(1, u"b3"_s), u"42"_s);
        server.closeWorkbook();
    }
}

// Cell kinds and oddities a spreadsheet writer may use, in a package written here.
TEST(ExcelServerTest, ReadsEveryKindOfPackageCell) {
    // The package is built part by part so that each cell kind and each missing part can be set
    // exactly.
    QTemporaryDir tmp;
    // r2 is a chart sheet, so the reader skips it. That leaves Second at index 1. Styles.xml is
    // declared but never written, so every cell falls back to General.
    const QByteArray rels =
        "<Relationships><Relationship Id='r1' Type='x/worksheet' Target='worksheets/a.xml'/>"
        "<Relationship Id='r2' Type='x/chartsheet' Target='/xl/chartsheets/c.xml'/>"
        "<Relationship Id='r3' Type='x/worksheet' Target='worksheets/b.xml'/>"
        "<Relationship Id='r4' Type='x/sharedStrings' Target='strings.xml'/>"
        // A declared part the writer left out reads as empty.
        "<Relationship Id='r5' Type='x/styles' Target='styles.xml'/></Relationships>";
    // C2 points at shared string 7 when only string 0 exists, and G2 holds text where a number
    // belongs; both read as "(N/A)". H2 has no <v> and reads empty. F2 is an ISO date with no
    // style, shown in the date-and-time fallback format. The workbook uses date1904, and the
    // serial and its rendering use the same epoch, so the date comes back as 3/12/2003.
    const QByteArray sheet =
        "<worksheet><sheetData><row r='2'>"
        "<c r='A2' t='inlineStr'><is><r><t>inline</t></r><r><t xml:space='preserve'> rich</t></r>"
        "<rPh><t>phonetic</t></rPh></is></c>"
        "<c r='B2' t='s'><v>0</v></c><c r='C2' t='s'><v>7</v></c>"  // a string index out of range
        "<c r='D2' t='e'><f>1/0</f><v>#DIV/0!</v></c><c r='E2' t='str'><f>A2</f><v>inline rich</v></c>"
        "<c r='F2' t='d'><v>2003-03-12T00:00:00</v></c><c r='G2'><v>not a number</v></c>"
        "<c r='H2' s='0'/></row>"
        // Rows and cells without references follow the ones before them.
        "<row><c><v>1</v></c><c><v>2.5</v></c></row></sheetData></worksheet>";
    // The A2 runs join as "inline" plus " rich": xml:space='preserve' keeps the leading space, and
    // the phonetic run is dropped.
    const QString path = kv::testing::writeZip(
        QDir(tmp.path()), u"kinds.xlsm"_s,
        {{u"xl/workbook.xml"_s,
          "<workbook xmlns:r='r'><workbookPr date1904='1'/><sheets><sheet name='First' r:id='r1'/>"
          "<sheet name='Chart' r:id='r2'/><sheet name='Second' r:id='r3'/></sheets></workbook>"},
         {u"xl/_rels/workbook.xml.rels"_s, rels},
         {u"xl/strings.xml"_s, "<sst><si><t>shared</t></si></sst>"},
         {u"xl/worksheets/a.xml"_s, sheet},
         {u"xl/worksheets/b.xml"_s, "<worksheet><sheetData/></worksheet>"}});
    kv::RealExcelServer server;
    server.openWorkbook(path);
    // Only worksheets are listed; the chart sheet between them is left out.
    EXPECT_EQ(server.worksheetNames(), (QStringList{u"First"_s, u"Second"_s}));
    const struct {
        const char* cell;
        const char* shown;
    } cases[] = {
        {"A2", "inline rich"}, {"B2", "shared"}, {"C2", "(N/A)"}, {"D2", "#DIV/0!"}, {"E2", "inline rich"},
        {"F2", "3/12/2003 0:00"}, {"G2", "(N/A)"}, {"H2", ""}, {"A3", "1"}, {"B3", "2.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server.cellText(0, QString::fromLatin1(c.cell)), QString::fromUtf8(c.shown)) << c.cell;
    // A sheet with an empty sheetData has no cells at all.
    EXPECT_EQ(server.cellText(1, u"A1"_s), QString());
}

// Every cell of every sheet, to reach parts a damaged workbook may lack.
void readEverything(kv::ExcelServer& server, const QString& path) {
    // Sheets load lazily on their first cellText, so a damaged sheet part surfaces only once one
    // of its cells is read; A1:F10 of every sheet forces each to load.
    server.openWorkbook(path);
    for (int sheet = 0; sheet < server.worksheetNames().size(); ++sheet)
        for (int row = 1; row <= 10; ++row)
            for (char column = 'A'; column <= 'F'; ++column)
                server.cellText(sheet, QString(QChar(column)) + QString::number(row));
    server.closeWorkbook();
}

// Every combination of format and damage must end in UnreadableDocument at some step, whether at
// open or at a later lazy read.
TEST(ExcelServerTest, DamagedWorkbooksAreUnreadable) {
    QTemporaryDir tmp;
    kv::RealExcelServer server;
    for (const char* name : {"budget.xls", "budget.xlsx", "budget.ods"}) {
        const QByteArray original = kv::testing::readBytes(fixture(QString::fromLatin1(name)));
        for (auto damage : {kv::testing::Damage::Cut, kv::testing::Damage::Overwritten,
                            kv::testing::Damage::Emptied}) {
            SCOPED_TRACE(std::string(name) + " " + kv::testing::damageName(damage));
            const QString path = kv::testing::writeBytes(QDir(tmp.path()), QString::fromLatin1(name),
                                                         kv::testing::damaged(original, damage));
            errorOf<kv::UnreadableDocument>([&] { readEverything(server, path); });
        }
    }
    // Word documents in either format, and a path never written in the temporary directory, are
    // refused when opened.
    for (const QString& other : {fixture(u"report.docx"_s), fixture(u"report.doc"_s), tmp.filePath(u"gone.xls"_s)})
        errorOf<kv::UnreadableDocument>([&] { server.openWorkbook(other); });
    // A mutated workbook whose records run past their limits: FreeXL alone
    // reads beyond its buffer on it, so our check of the records must refuse it first.
    const QString message =
        errorOf<kv::UnreadableDocument>([&] { server.openWorkbook(fixture(u"overlong-record.xls"_s)); });
    // FreeXL's own open failure gives a message naming its error code, so this suffix shows that
    // the refusal came from the record check instead.
    EXPECT_TRUE(message.endsWith(u"its records are damaged"_s)) << message.toStdString();
}

// The fake keys its workbooks by path and looks up addresses regardless of case. A missing cell is
// empty. An unknown path throws, but it is still recorded in `opened`.
TEST(FakeExcelServerTest, AnswersFromItsWorkbooks) {
    kv::FakeExcelServer fake;
    fake.workbooks[u"/w.xls"_s] = {{u"Sheet1"_s, {{u"A1"_s, u"Total"_s}}}};
    fake.openWorkbook(u"/w.xls"_s);
    EXPECT_EQ(fake.worksheetNames(), QStringList{u"Sheet1"_s});
    EXPECT_EQ(fake.cellText(0, u"a1"_s), u"Total"_s);
    EXPECT_EQ(fake.cellText(0, u"B1"_s), QString());
    fake.closeWorkbook();
    errorOf<kv::UnreadableDocument>([&] { fake.openWorkbook(u"/other.xls"_s); });
    EXPECT_EQ(fake.opened, (QStringList{u"/w.xls"_s, u"/other.xls"_s}));
}

}  // namespace
