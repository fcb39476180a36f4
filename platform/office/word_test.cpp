// Tests of the Word server: the text of real documents of each format, content
// sniffing whatever the name, damaged documents, and a missing converter.
#include "platform/office/fakes.h"
#include "platform/office/officeerror.h"
#include "platform/office/package.h"
#include "platform/office/sniff.h"
#include "platform/office/testfiles.h"
#include "platform/office/textcontent.h"
#include "platform/office/wordserver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using kv::testing::errorOf;
using kv::testing::fixture;

// saveAsText ends every line, the last one included, with "\n", so the file must end with one.
// Chopping that newline before the split keeps a trailing empty element out: "a\nb\n" gives {"a",
// "b"}.
QStringList textFileLines(const QString& path) {
    QString text = QString::fromUtf8(kv::testing::readBytes(path));
    EXPECT_TRUE(text.endsWith(u'\n'));
    text.chop(1);
    return text.split(u'\n');
}

// Each test gets a fresh temporary directory, so a file found at textPath() can only come from
// that test. server_ is default-constructed; the antiword test builds its own server with another
// program path.
class WordServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QDir dir() const { return QDir(dir_.path()); }
    // Cases run in a loop reuse this one path, and each successful saveAsText replaces the file,
    // so every check reads only the latest output.
    QString textPath() const { return dir().filePath(QStringLiteral("out.txt")); }

    QTemporaryDir dir_;
    kv::RealWordServer server_;
};

// The same document saved by a word processor in three formats. antiword
// leaves headers and footers out and marks the footnote with its number.
TEST_F(WordServerTest, WritesTheParagraphsOfEachFormatOneALine) {
    // In the package formats the header comes first and the footnote and footer come last. That is
    // the order in which wordPackageLines and openDocumentTextLines join their parts.
    const QStringList body = {
        u"Harvest Report"_s,
        u"The first paragraph mentions Zürich, a café and the year 2003."_s,
    };
    // A table row is one line with its cells joined by a tab, and list items come out as plain
    // paragraphs. A tab typed inside a paragraph also stays a tab, so a tab alone does not mark a
    // table row.
    const QStringList table = {u"Region\tTonnes"_s, u"North\t1200"_s, u"Barley bullet"_s,
                               u"Oats bullet"_s, u"Closing paragraph with two\twords."_s};
    const QStringList package = QStringList{u"Quarterly header line"_s} + body +
                                QStringList{u"Second paragraph with a note in the middle."_s} + table +
                                QStringList{u"Footnote about grain sources."_s, u"Confidential footer line"_s};
    const struct {
        const char* file;
        QStringList lines;
    } cases[] = {
        {"report.docx", package},
        {"report.odt", package},
        {"report.doc", body + QStringList{u"Second paragraph with a note[1] in the middle."_s} + table +
                           QStringList{u"[1]\tFootnote about grain sources."_s}},
    };
    // SCOPED_TRACE adds the file name to any failure inside the loop, which tells which format
    // broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        server_.saveAsText(fixture(QString::fromLatin1(c.file)), textPath());
        EXPECT_EQ(textFileLines(textPath()), c.lines);
    }
}

// Markup a word processor writes that must not reach the text twice or at all.
TEST_F(WordServerTest, PackageMarkupGivesEachTextOnce) {
    // Each construct meets one rule of the OOXML walk. The tab inside w:pPr is skipped along with
    // the properties, and w:del drops its text. The preserved leading space joins "Kept" and "
    // text" on one line, and w:br splits the paragraph. The Fallback copy of the text box is
    // skipped, so "Boxed" appears once. w:instrText drops the field code, while the field's shown
    // text stays.
    const QByteArray document =
        "<w:document xmlns:w='w' xmlns:mc='mc'><w:body>"
        // Tab stops in the paragraph's properties are no tabs of its text.
        "<w:p><w:pPr><w:tabs><w:tab w:val='left'/></w:tabs></w:pPr><w:r><w:t>Kept</w:t></w:r>"
        "<w:del><w:r><w:delText>deleted</w:delText></w:r></w:del>"
        "<w:r><w:t xml:space='preserve'> text</w:t><w:br/><w:t>next line</w:t></w:r></w:p>"
        // A text box comes with a fallback copy for older readers.
        "<w:p><w:r><mc:AlternateContent><mc:Choice><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
        "</w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
        "</w:txbxContent></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        // A table in a cell joins its cell's text.
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>outer</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner"
        "</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc><w:tc><w:p><w:r><w:fldSimple><w:r><w:t>field</w:t>"
        "</w:r></w:fldSimple><w:instrText>PAGE</w:instrText></w:r></w:p></w:tc></w:tr></w:tbl>"
        "</w:body></w:document>";
    // The package holds only the main part at its usual path, word/document.xml.
    const QString doc = kv::testing::writeZip(dir(), QStringLiteral("marks.docx"), {{u"word/document.xml"_s, document}});
    // The nested table stops the outer row search, so its row becomes the cell line "inner", which
    // joins "outer" with a space; the next cell follows after a tab. The paragraph that only holds
    // the text box is white space after trimming and gives no line of its own.
    EXPECT_EQ(server_.documentLines(doc),
              (QStringList{u"Kept text"_s, u"next line"_s, u"Boxed"_s, u"outer inner\tfield"_s}));
}

// Like the word processor, the server reads what the file holds, not what its name says.
TEST_F(WordServerTest, ReadsTextFormatsNamedDocAsWhatTheyAre) {
    // Every case is saved under the name letter.doc, so only sniffing the bytes can choose the
    // reader. The expected lines also show the blank-line and white-space rules of nonBlankLines
    // and htmlToText: leading indentation of plain text survives. The UTF-16 bytes are given an
    // explicit length of 6 because their NUL bytes would end a plain C string early.
    const struct {
        const char* what;
        QByteArray content;
        QStringList lines;
    } cases[] = {
        {"Rich Text", "{\\rtf1\\ansi {\\b Bold} title\\par caf\\'e9 line\\par}", {u"Bold title"_s, u"café line"_s}},
        {"HTML", "<!DOCTYPE html><html><head><title>Skip</title><style>p{}</style></head><body>"
                 "<h1>Head</h1><p>One &amp; <b>two</b>\n three</p><table><tr><td>a</td><td>b</td></tr>"
                 "</table><script>var x;</script>line<br>break</body></html>",
         {u"Head"_s, u"One & two three"_s, u"a\tb"_s, u"line"_s, u"break"_s}},
        {"HTML declaring its charset", "<html><head><meta charset=\"windows-1252\"></head><body>na\xefve</body></html>",
         {u"naïve"_s}},
        {"UTF-8 text", "Zürich\r\n\r\n  indented line\n", {u"Zürich"_s, u"  indented line"_s}},
        {"Windows-1252 text", "caf\xe9 \x93quoted\x94", {u"café “quoted”"_s}},
        {"UTF-16 text", QByteArray("\xFF\xFEh\0i\0", 6), {u"hi"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString doc = kv::testing::writeBytes(dir(), QStringLiteral("letter.doc"), c.content);
        server_.saveAsText(doc, textPath());
        EXPECT_EQ(textFileLines(textPath()), c.lines);
    }
}

// For every fixture and every kind of damage, the server must throw UnreadableDocument and leave
// textPath absent. saveAsText reads all lines before it opens the output, so a reading failure
// stops it first.
TEST_F(WordServerTest, DamagedDocumentsAreUnreadableAndWriteNothing) {
    for (const char* name : {"report.doc", "report.docx", "report.odt"}) {
        const QByteArray original = kv::testing::readBytes(fixture(QString::fromLatin1(name)));
        for (auto damage : {kv::testing::Damage::Cut, kv::testing::Damage::Overwritten,
                            kv::testing::Damage::Emptied}) {
            SCOPED_TRACE(std::string(name) + " " + kv::testing::damageName(damage));
            const QString doc = kv::testing::writeBytes(dir(), QString::fromLatin1(name),
                                                        kv::testing::damaged(original, damage));
            errorOf<kv::UnreadableDocument>([&] { server_.saveAsText(doc, textPath()); });
            // The check holds across the whole loop because no case in this test writes the file.
            EXPECT_FALSE(QFile::exists(textPath()));
        }
    }
}

// Only the type of the error is checked, not which step raised it. It may be the existence check,
// a format outside the word-processor cases of documentLines, or a package reader that cannot use
// its main part.
TEST_F(WordServerTest, OtherContentIsUnreadable) {
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", dir().filePath(QStringLiteral("gone.doc"))},
        {"a workbook named .doc", fixture(QStringLiteral("budget.xls"))},
        {"a presentation package", fixture(QStringLiteral("talk.pptx"))},
        {"binary data", kv::testing::writeBytes(dir(), QStringLiteral("x.doc"), QByteArray("\x01\x02\0\x7f\x80", 5))},
        {"a zip without a document",
         kv::testing::writeZip(dir(), QStringLiteral("z.docx"), {{u"word/other.xml"_s, "<x/>"}})},
        {"a package with malformed XML",
         kv::testing::writeZip(dir(), QStringLiteral("m.docx"), {{u"word/document.xml"_s, "<w:document><w:body>"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errorOf<kv::UnreadableDocument>([&] { server_.saveAsText(c.path, textPath()); });
    }
}

// A missing program is no fault of the document: a plain kv::Error that names the package.
TEST_F(WordServerTest, MissingAntiwordIsAPlainErrorNamingThePackage) {
    // An absolute path skips the PATH lookup. Since it names no executable file, wordBinaryLines
    // throws before any process is started.
    kv::RealWordServer server(QStringLiteral("/nonexistent/antiword"));
    // The UnreadableDocument handler is listed first, so an unreadable-document error cannot pass
    // as the plain Error this test wants.
    try {
        server.saveAsText(fixture(QStringLiteral("report.doc")), textPath());
        ADD_FAILURE() << "no error";
    } catch (const kv::UnreadableDocument& e) {
        ADD_FAILURE() << "taken for an unreadable document: " << e.what();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("Debian package antiword"))) << e.what();
    }
    // The other formats need no program.
    server.saveAsText(fixture(QStringLiteral("report.docx")), textPath());
    // The same server, with its broken antiword path, still reads a .docx, because only the
    // WordBinary case runs the program.
    EXPECT_TRUE(QFile::exists(textPath()));
}

TEST_F(WordServerTest, TextFileThatCannotBeWrittenIsAPlainError) {
    // The directory "no/such" does not exist, so QSaveFile cannot open the target. The document
    // itself reads fine, so the only failure is the write, and its message must start with "Cannot
    // write".
    const QString message = errorOf([&] {
        server_.saveAsText(fixture(QStringLiteral("report.docx")), dir().filePath(QStringLiteral("no/such/out.txt")));
    });
    EXPECT_TRUE(message.startsWith(QLatin1String("Cannot write"))) << message.toStdString();
}

// The format comes from the bytes alone. A .docx package saved as notes.txt is still WordPackage.
// RTF is recognised after a leading space and HTML after a comment. Bytes that are not valid UTF-8
// still give PlainText, an empty file gives Empty, and a zip of no known kind gives OtherZip. The
// binary case passes its length, 9, because the bytes hold NULs.
TEST(SniffTest, JudgesTheFormatByContent) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const struct {
        QString path;
        kv::DocumentFormat format;
    } cases[] = {
        {fixture(QStringLiteral("report.doc")), kv::DocumentFormat::WordBinary},
        {fixture(QStringLiteral("report.docx")), kv::DocumentFormat::WordPackage},
        {fixture(QStringLiteral("report.odt")), kv::DocumentFormat::OpenDocumentText},
        {fixture(QStringLiteral("budget.xls")), kv::DocumentFormat::ExcelBinary},
        {fixture(QStringLiteral("budget.xlsx")), kv::DocumentFormat::WorkbookPackage},
        {fixture(QStringLiteral("budget.ods")), kv::DocumentFormat::OpenDocumentSheet},
        {fixture(QStringLiteral("talk.ppt")), kv::DocumentFormat::PowerPointBinary},
        {fixture(QStringLiteral("talk.pptx")), kv::DocumentFormat::PresentationPackage},
        {fixture(QStringLiteral("talk.odp")), kv::DocumentFormat::OpenDocumentSlides},
        // A word-processor document under a name of another kind.
        {kv::testing::writeBytes(dir, QStringLiteral("notes.txt"),
                                 kv::testing::readBytes(fixture(QStringLiteral("report.docx")))),
         kv::DocumentFormat::WordPackage},
        {kv::testing::writeBytes(dir, QStringLiteral("a.doc"), " {\\rtf1 x}"), kv::DocumentFormat::Rtf},
        {kv::testing::writeBytes(dir, QStringLiteral("b.doc"), "<!-- c -->\n<HTML><p>x"), kv::DocumentFormat::Html},
        {kv::testing::writeBytes(dir, QStringLiteral("c.doc"), "plain \x93text\x94"), kv::DocumentFormat::PlainText},
        {kv::testing::writeBytes(dir, QStringLiteral("d.doc"), ""), kv::DocumentFormat::Empty},
        {kv::testing::writeBytes(dir, QStringLiteral("e.bin"), QByteArray("\x7f" "ELF\x02\x01\x01\0\0", 9)),
         kv::DocumentFormat::Binary},
        {kv::testing::writeZip(dir, QStringLiteral("f.zip"), {{u"readme.txt"_s, "hi"}}), kv::DocumentFormat::OtherZip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(kv::sniffDocument(c.path), c.format);
    }
    EXPECT_TRUE(kv::isWordProcessorFormat(kv::DocumentFormat::OpenDocumentText));
    EXPECT_FALSE(kv::isWordProcessorFormat(kv::DocumentFormat::WorkbookPackage));
    EXPECT_TRUE(kv::isTextFormat(kv::DocumentFormat::Html));
    EXPECT_FALSE(kv::isTextFormat(kv::DocumentFormat::Binary));
}

// A part that inflates past the limit is refused as it inflates, whatever
// size the archive's directory claims.
TEST(ZipPackageTest, RefusesAPartLargerThanTheLimit) {
    // 4 << 20 is 4,194,304 bytes of spaces against a limit of 1 << 20, which is 1,048,576, so the
    // part is four times over the limit.
    QTemporaryDir tmp;
    const QString path = kv::testing::writeZip(QDir(tmp.path()), QStringLiteral("bomb.docx"),
                                               {{u"word/document.xml"_s, QByteArray(4 << 20, ' ')}});
    kv::office::ZipPackage package(path, 1 << 20);
    const QString message = errorOf<kv::UnreadableDocument>([&] { package.read(u"word/document.xml"_s); });
    EXPECT_TRUE(message.endsWith(QLatin1String("too large"))) << message.toStdString();
}

// The fake needs no document files. documents maps a path to its lines, and saveAsText writes them
// one to a line with a final newline. An unknown path throws UnreadableDocument. calls counts the
// failing call too, so the two calls give size 2.
TEST(FakeWordServerTest, WritesKnownDocumentsAndRecordsCalls) {
    QTemporaryDir tmp;
    const QString out = QDir(tmp.path()).filePath(QStringLiteral("a.txt"));
    kv::FakeWordServer fake;
    fake.documents.insert(QStringLiteral("/docs/a.doc"), {QStringLiteral("one"), QStringLiteral("two")});
    fake.saveAsText(QStringLiteral("/docs/a.doc"), out);
    EXPECT_EQ(kv::testing::readBytes(out), QByteArray("one\ntwo\n"));
    errorOf<kv::UnreadableDocument>([&] { fake.saveAsText(QStringLiteral("/docs/b.doc"), out); });
    EXPECT_EQ(fake.calls.size(), 2);
}

}  // namespace
