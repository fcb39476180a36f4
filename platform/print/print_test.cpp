/*
 * Tests both Qt printers. A system printer whose print server cannot be reached must refuse to
 * print. A PDF file printer must write a file whose title, lines, wrapping and page flow are
 * checked by reading the text back with the program's own PDF library. pdfText() is that shared
 * check: it turns a printed PDF into its non-empty lines, so each test compares the printed output
 * with the lines it sent.
 */
#include "platform/print/qtprinter.h"

#include "pagelift/include/pagelift.h"
#include "platform/core/error.h"
#include "platform/testing/qtprint.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The text of a PDF file as the program's own PDF library reads it, a line of
// the page a line, with runs of spaces squeezed.
QStringList pdfText(const QString& pdf) {
    // The text file goes next to the PDF, inside the test's temporary folder, so it is removed
    // along with it.
    const QString out = pdf + QStringLiteral(".text");
    SetTXTFormat(0);
    // A result other than 1 marks the test failed but still goes on to read whatever was written.
    EXPECT_EQ(PAGELIFT(QFile::encodeName(pdf).constData(), QFile::encodeName(out).constData()), 1);
    QFile f(out);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines;
    // Line ends may be "\r\n" or "\n"; simplified() trims and squeezes whitespace, so the line
    // "[1] " reads back as "[1]".
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QRegularExpression("\r?\n"))) {
        const QString squeezed = line.simplified();
        if (!squeezed.isEmpty() && !squeezed.startsWith(u'-'))  // the page separator
            lines << squeezed;
    }
    return lines;
}

TEST(SystemPrinter, WithoutAPrintSystemThereIsNoPrinter) {
    QTemporaryDir tmp;
    // A print system that cannot be reached has no default printer. (The print
    // system's client keeps the server it first used: this test comes first.)
    const bool hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    const QByteArray server = qgetenv("CUPS_SERVER");
    // Points the print client at a socket path in an empty temporary folder, where no server
    // listens.
    qputenv("CUPS_SERVER", QFile::encodeName(tmp.filePath("no-cupsd.sock")));
    try {
        SystemPrinter().printLines("Printing Text", {"x"});
        ADD_FAILURE() << "printed without a printer";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "There is no printer to print on: no default printer is set up.");
    }
    // Restores the variable, or removes it if it was never set, so later tests see the environment
    // as it was.
    if (hadServer)
        qputenv("CUPS_SERVER", server);
    else
        qunsetenv("CUPS_SERVER");
}

TEST(PdfFilePrinter, AFileThatCannotBeWrittenIsAnError) {
    QTemporaryDir tmp;
    // The folder "no folder" does not exist, so the PDF cannot be opened and print() finds the
    // printer in its Error state.
    EXPECT_THROW(PdfFilePrinter(tmp.filePath("no folder/x.pdf")).printLines("Printing Text", {"x"}), Error);
}

TEST(PdfFilePrinter, PrintsTheLinesAsAJobOfItsTitle) {
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath("job.pdf");
    PdfFilePrinter(pdf).printLines("Printing Text", {"[0] The cat", "[1] ", "[2] sat on the mat"});

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-1.4"));
    // Qt writes the job's title as the document's title, in UTF-16.
    QByteArray title = "\xfe\xff";
    for (char c : QByteArray("Printing Text"))
        title.append('\0').append(c);
    EXPECT_TRUE(bytes.contains("/Title") && bytes.contains(title));

    // The line with nothing after its marker still comes back as a line of its own: each block
    // prints as exactly one line.
    EXPECT_EQ(pdfText(pdf), (QStringList{"[0] The cat", "[1]", "[2] sat on the mat"}));
}

TEST(PdfFilePrinter, WrapsALineLongerThanThePageAndNeverCutsIt) {
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath("long.pdf");
    QStringList words;
    for (int i = 0; i < 60; ++i)
        words << QStringLiteral("word%1").arg(i);
    // Sixty words on one line are more than a page's width holds, and joining the read-back lines
    // with spaces must give the input again, so a wrap only breaks between words.
    PdfFilePrinter(pdf).printLines("Printing Text", {"[0] " + words.join(u' ')});
    const QStringList lines = pdfText(pdf);
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(u' '), "[0] " + words.join(u' '));
}

TEST(PdfFilePrinter, ALongTextRunsOnOverPagesWithNothingLostOrAdded) {
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath("pages.pdf");
    QStringList lines;
    // Meant to fill more than one page.
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("[%1] line %1 of the text").arg(i);
    PdfFilePrinter(pdf).printLines("Printing Text", lines);
    EXPECT_EQ(pdfText(pdf), lines);  // no page numbers either
}

TEST(PdfFilePrinter, PrintsARichTextDocument) {
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath("document.pdf");
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("Research", bold);
    cursor.insertBlock();
    cursor.insertText("the cat sat", QTextCharFormat());
    // The bold weight does not show in the extracted text; the check is that both blocks print as
    // lines of their own and nothing is added.
    PdfFilePrinter(pdf).printDocument("Edit Rich Text", document);
    EXPECT_EQ(pdfText(pdf), (QStringList{"Research", "the cat sat"}));
}

}  // namespace
}  // namespace kv
