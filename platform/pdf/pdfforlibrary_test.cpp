// The PDF preparation: which documents are rewritten for the library, what the
// rewritten copy is, and that nothing of it stays behind.
#include "platform/pdf/pdfforlibrary.h"

#include "platform/office/officeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace kv {
namespace {

// The folder of test PDFs, fixed at build time by the KV_PDF_TESTDATA macro; every case path is
// built as kData + "/" + a file name.
const QString kData = QStringLiteral(KV_PDF_TESTDATA);

// Returns the first `bytes` bytes of the file, or an empty array when it cannot be opened, so a
// missing copy fails the comparison instead of throwing.
QByteArray head(const QString& path, int bytes) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

// Each case checks what the constructor read from the document, and that path() is still the
// document itself, because rewrite() is never called here: needsRewrite() only reports, it writes
// no copy.
TEST(PdfForLibrary, RewritesLaterVersionsAndEmptyPasswordEncryptionOnly) {
    const struct {
        const char* file;
        const char* version;
        bool encrypted;
        bool rewrite;
    } cases[] = {
        {"plain14.pdf", "1.4", false, false},      // the library reads it as it is
        {"objstreams17.pdf", "1.7", false, true},  // object and cross-reference streams
        {"restricted.pdf", "1.4", true, true},     // encrypted against printing and copying
    };
    for (const auto& c : cases) {
        PdfForLibrary pdf(kData + "/" + c.file);
        EXPECT_EQ(pdf.version(), c.version) << c.file;
        EXPECT_EQ(pdf.encrypted(), c.encrypted) << c.file;
        EXPECT_EQ(pdf.needsRewrite(), c.rewrite) << c.file;
        EXPECT_EQ(pdf.path(), kData + "/" + c.file) << c.file;
    }
}

TEST(PdfForLibrary, TheCopyIsAPlainPdf14InAPrivateFolderRemovedAfterwards) {
    for (const char* file : {"objstreams17.pdf", "restricted.pdf"}) {
        // `copy` is declared outside the inner block so it can still be checked after the object
        // that owns the copy has been destroyed.
        QString copy;
        {
            PdfForLibrary pdf(kData + "/" + file);
            copy = pdf.rewrite();
            // A second rewrite() returns the stored path without writing again, because copy_ is
            // already set.
            EXPECT_EQ(pdf.rewrite(), copy) << "written once";
            EXPECT_EQ(pdf.path(), copy);
            EXPECT_TRUE(copy.startsWith(QDir::tempPath() + "/korvane-pdf-")) << copy.toStdString();
            const QFileInfo folder(QFileInfo(copy).path());
            // Every group and other bit must be clear: the temporary folder is for the owning user
            // alone.
            const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            EXPECT_FALSE(folder.permissions() & others) << file;
            EXPECT_EQ(head(copy, 8), "%PDF-1.4") << file;
            QFile f(copy);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // Object streams, encryption and cross-reference streams must all be gone, and a
            // classic "xref" table must be there instead, as the library needs.
            EXPECT_FALSE(bytes.contains("/ObjStm")) << file;
            EXPECT_FALSE(bytes.contains("/Encrypt")) << file;
            EXPECT_FALSE(bytes.contains("/XRef")) << file;
            EXPECT_TRUE(bytes.contains("\nxref")) << file;
            // Opening the copy again shows it is version 1.4 and unencrypted, so it would go to
            // the library as it is.
            PdfForLibrary again(copy);
            EXPECT_FALSE(again.needsRewrite()) << file;
        }
        // The block has closed and the QTemporaryDir with it, so both the copy and its folder must
        // be gone.
        EXPECT_FALSE(QFileInfo::exists(copy)) << file;
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).path())) << file;
    }
}

// The three ways the constructor fails: a password is needed, the content is no PDF, or the file
// does not exist; only the password case checks the wording of its reason.
TEST(PdfForLibrary, DocumentsItCannotOpenAreUnreadable) {
    QTemporaryDir dir;
    const QString notPdf = dir.filePath("notes.pdf");
    QFile f(notPdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Just some words, no PDF at all.\n");
    f.close();
    const struct {
        QString path;
        const char* reason;  // part of the reason given
    } cases[] = {
        {kData + "/password.pdf", "password"},
        {notPdf, ""},
        {dir.filePath("gone.pdf"), ""},
    };
    // ADD_FAILURE records a case that opened; the catch checks that the exception names the very
    // path it was given.
    for (const auto& c : cases) {
        try {
            PdfForLibrary pdf(c.path);
            ADD_FAILURE() << c.path.toStdString() << " was opened";
        } catch (const UnreadableDocument& e) {
            EXPECT_EQ(e.path(), c.path);
            EXPECT_TRUE(e.reason().contains(c.reason)) << e.reason().toStdString();
        }
    }
}

// Only lines up to "page count" are rewritten; the later "filename" line is body text and must
// pass through unchanged, as must the "\r\n" line ends.
TEST(PdfForLibrary, TheReportDescribesTheDocumentNotTheCopy) {
    const QByteArray report =
        "filename     : /tmp/korvane-pdf-Ab12Cd/document.pdf\r\n"
        "title        : Minutes\r\n"
        "encrypt      : No\r\n"
        "version      : 1.4\r\n"
        "filesize     : 9000\r\n"
        "page count   : 2\r\n"
        "\r\n\r\nfilename     : body text stays\r\n";
    const QByteArray expected =
        "filename     : /home/ann/docs/minutes.pdf\r\n"
        "title        : Minutes\r\n"
        "encrypt      : Yes\r\n"
        "version      : 1.7\r\n"
        "filesize     : 12345\r\n"
        "page count   : 2\r\n"
        "\r\n\r\nfilename     : body text stays\r\n";
    // Four values are replaced, while the title and page-count lines keep their text; the second
    // loop's texts end before any "page count" line, so each is returned whole.
    EXPECT_EQ(replaceReportFacts(report, "/home/ann/docs/minutes.pdf", true, "1.7", 12345), expected);
    // Text without a whole report is left alone.
    for (const QByteArray& text : {QByteArray("plain text\r\n"), QByteArray("filename     : x\r\nversion")})
        EXPECT_EQ(replaceReportFacts(text, "y", false, "1.4", 1), text);
}

// The whole text is checked first; only when that fails is each line, including its '\n', checked
// and, if need be, decoded on its own.
TEST(PdfForLibrary, TextOfMixedEncodingsBecomesUtf8LineByLine) {
    const struct {
        QByteArray text;
        QByteArray utf8;
    } cases[] = {
        // UTF-8 throughout stays as it is.
        {"caf\xc3\xa9\r\nna\xc3\xafve\r\n", "caf\xc3\xa9\r\nna\xc3\xafve\r\n"},
        // A line of single bytes is read as Windows-1252; its neighbours stay UTF-8.
        {"caf\xc3\xa9\r\nd\xe9j\xe0 \x93vu\x94\r\nZ\xc3\xbcrich",
         "caf\xc3\xa9\r\nd\xc3\xa9j\xc3\xa0 \xe2\x80\x9cvu\xe2\x80\x9d\r\nZ\xc3\xbcrich"},
        // A sequence cut off at the end of the text is no UTF-8.
        {"end \xc3", "end \xc3\x83"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ByLine(c.text), c.utf8) << c.text.toStdString();
}

}  // namespace
}  // namespace kv
