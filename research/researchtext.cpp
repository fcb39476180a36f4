/*
 * Builds the line lists that the research screen writes into its quotes and research documents,
 * numbers lines for printing, picks the document list entries to print, and moves plain lines into
 * and out of QTextDocument objects. textLines is the shared splitter: quoteBlock and selectionText
 * both use it, so CR LF and the Unicode separators give the same lines everywhere. The document
 * helpers edit through a QTextCursor inside an edit block, so each append is one undo step, and
 * documentLines reads the result back paragraph by paragraph.
 */
#include "research/researchtext.h"

#include "platform/core/error.h"
#include "platform/core/printer.h"
#include "platform/fs/dosfs.h"
#include "research/references.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>

namespace kv {

QStringList textLines(const QString& text) {
    // CR LF is tried first in the alternation, so "a\r\nb" gives two lines, not three with an
    // empty one between; the static compiles the pattern once.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return text.split(lineBreak);
}

QStringList quoteBlock(const QString& title, const QString& selectedText) {
    QStringList block{title, QString(23, u'_')};
    // An empty selection still yields one empty line here, because textLines of "" is one empty
    // string.
    block << textLines(selectedText) << QString();
    return block;
}

QStringList interestPointBlock(const QString& title, const QStringList& foundLines) {
    QStringList block{title, QString(36, u'_'), QString()};
    block << foundLines;
    return block;
}

QStringList checkedReferenceBlock(const QString& title, const CheckList& interestPoints,
                                  const QStringList& shownLines) {
    // Checked before the header is built: an empty list gives no lines at all, while a list whose
    // entries are all unchecked still gives the header.
    if (interestPoints.entries.isEmpty())
        return {};
    QStringList block{title, QString(12, u'_'), QString()};
    for (const CheckList::Entry& entry : interestPoints.entries) {
        if (!entry.checked)
            continue;
        // The test expects "0012 [millionth ]" to yield "0012", the digits before the bracket.
        const QString number = partBeforeBracket(entry.text);
        if (!isDigitsOnly(number))
            throw Error(QStringLiteral("\"%1\" holds no reference number.").arg(entry.text));
        // Digits only, so the value fits unless it is absurdly long: such a line does not exist.
        bool ok = false;
        const int line = number.toInt(&ok);
        // The label keeps the number as written, leading zeros included, while the line is looked
        // up by its value: "0042" gives "[0042]" and then shownLines[42]. value() returns an empty
        // string for an index past the end, as for 77 in a 50-line text.
        block << QStringLiteral("[%1]").arg(number) << (ok ? shownLines.value(line) : QString()) << QString();
    }
    return block;
}

QStringList numberedCopy(const QStringList& lines) {
    QStringList copy;
    copy.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        copy << QStringLiteral("[%1] ").arg(i) + lines[i];
    return copy;
}

void printNumberedText(Printer& printer, const QStringList& lines) {
    printer.printLines(QString::fromLatin1(kPrintJobTitle), numberedCopy(lines));
}

bool printsWithLineNumbers(const QString& entry) {
    // Mail entries end in free text such as "minutes.doc attached", so they are recognised by
    // their prefix before any ending is read.
    if (entry.startsWith(u"OL-"))
        return true;
    // The file name's own ending: a folder named "notes.txt" makes no PDF in it
    // a text, and ".doc" inside a name is no Word document.
    static const QStringList printed{QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".docm"),
                                     QStringLiteral(".rtf"), QStringLiteral(".txt")};
    // Lowercasing lets "REPORT.DOC" count, and "a.doc.pdf" ends in ".pdf", so it is skipped.
    return printed.contains(dosExtension(entry).toLower());
}

QList<int> entriesToPrint(const QStringList& entries) {
    QList<int> positions;
    for (int i = 0; i < entries.size(); ++i) {
        if (printsWithLineNumbers(entries[i]))
            positions << i;
    }
    return positions;
}

QTextCharFormat quotedTextFormat() {
    QTextCharFormat format;
    format.setFontPointSize(8);
    format.setForeground(QColor(Qt::red));
    return format;
}

namespace {

// A cursor over the selection, its ends kept inside the text.
QTextCursor selection(const QTextDocument& text, int anchor, int position) {
    // For "the cat" characterCount is 8 because it includes the final paragraph separator, so the
    // last cursor position is 7.
    const int last = text.characterCount() - 1;  // the end of the last paragraph
    // QTextCursor needs a non-const document; selectionText only reads through this cursor.
    QTextCursor cursor(const_cast<QTextDocument*>(&text));
    cursor.setPosition(std::clamp(anchor, 0, last));
    // Placing the anchor first and then moving with KeepAnchor accepts either order: (7, 4)
    // selects the same characters as (4, 7).
    cursor.setPosition(std::clamp(position, 0, last), QTextCursor::KeepAnchor);
    return cursor;
}

}  // namespace

QString selectionText(const QTextDocument& text, int anchor, int position) {
    // selectedText returns paragraph breaks as U+2029; splitting and rejoining turns them into
    // "\n". For example, positions 6 to 17 over "first line" / "second line" give "line\nsecond".
    return textLines(selection(text, anchor, position).selectedText()).join(u'\n');
}

void markQuotedText(QTextDocument& text, int anchor, int position) {
    QTextCursor cursor = selection(text, anchor, position);
    // With equal ends the document is left exactly as it was, which the tests check by comparing
    // its HTML.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(quotedTextFormat());
}

void appendLines(QTextDocument& document, const QStringList& lines) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // An empty document already has one empty paragraph, so the first line goes into it rather
    // than leaving an empty line at the top.
    bool first = document.isEmpty();
    for (const QString& line : lines) {
        if (first)
            cursor.setBlockFormat(QTextBlockFormat());
        else
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        first = false;
        cursor.insertText(line, QTextCharFormat());
    }
    cursor.endEditBlock();
}

void appendDocument(QTextDocument& document, const QTextDocument& from) {
    if (from.isEmpty())
        return;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // The separating block is added only when the target has text, so copying into an empty
    // document leaves no leading empty line.
    if (!document.isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // A fragment of the whole source carries its character formatting, such as italic words in a
    // quote.
    cursor.insertFragment(QTextDocumentFragment(&from));
    cursor.endEditBlock();
}

QStringList documentLines(const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines << block.text().split(QChar(QChar::LineSeparator));
    return lines;
}

}  // namespace kv
