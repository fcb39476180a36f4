// The Word server: sniffs the document, runs the reader for its format and
// writes the paragraphs as a UTF-8 text file.
#include "platform/office/wordserver.h"

#include "platform/office/officeerror.h"
#include "platform/office/package.h"
#include "platform/office/sniff.h"
#include "platform/office/textcontent.h"
#include "platform/office/wordreaders.h"
#include "platform/rtf/rtfreader.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace kv {
namespace {

// The size is checked against kMaxPartBytes before readAll, so an oversized file is refused
// without being loaded. A file that cannot be opened is reported with Qt's error text.
QByteArray readWhole(const QString& hostPath) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        throw UnreadableDocument(hostPath, file.errorString());
    if (file.size() > office::kMaxPartBytes)
        throw UnreadableDocument(hostPath, QStringLiteral("the file is too large"));
    return file.readAll();
}

// Lines of a text, without line-end characters and without blank lines.
QStringList nonBlankLines(const QString& text) {
    // Only trailing CR, spaces and tabs are removed, so leading indentation is kept.
    // "Zürich\r\n\r\n  indented line\n" gives {"Zürich", "  indented line"}, and the blank line
    // and the empty piece after the last "\n" are dropped.
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        while (line.endsWith(u'\r') || line.endsWith(u' ') || line.endsWith(u'\t'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines;
}

// antiword draws a table row as "|cell   |cell   |" and a rule of dashes
// above the footnotes; the row becomes tab-separated cells, the rule goes.
QStringList tidyAntiwordLines(const QStringList& lines) {
    // "|a  |b |" trims to the same text, and mid(1, size - 2) leaves "a  |b ", which gives "a\tb".
    // The size > 1 test keeps a lone "|" out of the cell branch; it is kept as an ordinary line. A
    // line made only of dashes is dropped, and other lines are kept untrimmed.
    QStringList tidy;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.size() > 1 && trimmed.startsWith(u'|') && trimmed.endsWith(u'|')) {
            QStringList cells = trimmed.mid(1, trimmed.size() - 2).split(u'|');
            for (QString& cell : cells)
                cell = cell.trimmed();
            tidy.append(cells.join(u'\t'));
        } else if (!trimmed.isEmpty() && trimmed.count(u'-') != trimmed.size()) {
            tidy.append(line);
        }
    }
    return tidy;
}

}  // namespace

RealWordServer::RealWordServer(QString antiword, int timeoutMs)
    : antiword_(std::move(antiword)), timeoutMs_(timeoutMs) {}

// All lines are read before the output is opened, so a document that cannot be read leaves no
// file. QSaveFile replaces the target only on commit, so a failure between open and commit leaves
// any earlier file in place. Every line, the last included, ends with "\n". Write failures are
// plain Errors, not UnreadableDocument.
void RealWordServer::saveAsText(const QString& documentPath, const QString& textPath) {
    const QStringList lines = documentLines(documentPath);
    QSaveFile out(textPath);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(textPath, out.errorString()));
    for (const QString& line : lines)
        out.write(line.toUtf8() + '\n');
    if (!out.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(textPath, out.errorString()));
}

// The existence check runs first, so a missing path is reported as missing rather than as whatever
// format sniffing would make of it. The reader is chosen by the sniffed content, not the file
// name. Text formats are read whole and passed through nonBlankLines, and any format without a
// case here, such as a workbook, is refused as not a word-processor document.
QStringList RealWordServer::documentLines(const QString& documentPath) const {
    if (!QFileInfo(documentPath).isFile())
        throw UnreadableDocument(documentPath, QStringLiteral("the file does not exist"));
    switch (sniffDocument(documentPath)) {
    case DocumentFormat::WordBinary:
        return wordBinaryLines(documentPath);
    case DocumentFormat::WordPackage: {
        office::ZipPackage package(documentPath);
        return office::wordPackageLines(package);
    }
    case DocumentFormat::OpenDocumentText: {
        office::ZipPackage package(documentPath);
        return office::openDocumentTextLines(package);
    }
    case DocumentFormat::Rtf:
        return nonBlankLines(rtfToPlainText(readWhole(documentPath)));
    case DocumentFormat::Html:
        return nonBlankLines(office::htmlToText(readWhole(documentPath)));
    case DocumentFormat::PlainText:
        return nonBlankLines(office::decodePlainText(readWhole(documentPath)));
    case DocumentFormat::Empty:
        throw UnreadableDocument(documentPath, QStringLiteral("the file is empty"));
    case DocumentFormat::EncryptedPackage:
        throw UnreadableDocument(documentPath, QStringLiteral("the document is password-protected"));
    default:
        throw UnreadableDocument(documentPath, QStringLiteral("not a word-processor document"));
    }
}

// A relative name is looked up on PATH. If the program is missing, that is a plain Error telling
// what to install, because the document is not at fault.
QStringList RealWordServer::wordBinaryLines(const QString& documentPath) const {
    const QString program = QFileInfo(antiword_).isAbsolute() ? antiword_
                                                               : QStandardPaths::findExecutable(antiword_);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw Error(QStringLiteral("The converter program %1 for Word documents is missing: install the "
                                   "Debian package antiword.")
                        .arg(antiword_));
    QProcess process;
    // An absolute path, so that a name starting with "-" is not taken for an option.
    process.start(program, {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QStringLiteral("-w"),
                            QStringLiteral("0"), QFileInfo(documentPath).absoluteFilePath()});
    if (!process.waitForStarted())
        throw Error(QStringLiteral("The converter program %1 cannot be started: %2")
                        .arg(program, process.errorString()));
    // Closing stdin means antiword can never wait for input.
    process.closeWriteChannel();
    // On timeout the process is killed and waited for before the document is reported as
    // unreadable.
    if (!process.waitForFinished(timeoutMs_)) {
        process.kill();
        process.waitForFinished();
        throw UnreadableDocument(documentPath, QStringLiteral("the conversion did not end"));
    }
    // A crash or a non-zero exit is blamed on the document, with antiword's stderr as the reason
    // when it wrote any.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromUtf8(process.readAllStandardError()).trimmed();
        throw UnreadableDocument(documentPath, said.isEmpty() ? QStringLiteral("antiword failed") : said);
    }
    return tidyAntiwordLines(nonBlankLines(QString::fromUtf8(process.readAllStandardOutput())));
}

}  // namespace kv
