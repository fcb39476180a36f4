/*
 * Writes a research document's text, with A to Z lowered, into a new OpenDocument file in a folder
 * given as a DOS path, then asks the shell to open it. Paths stay in DOS form throughout and
 * become host paths through the FileSystem only where Qt has to touch the file itself.
 */
#include "research/wordhandover.h"

#include "platform/core/error.h"
#include "platform/core/shell.h"
#include "platform/fs/dosfs.h"

#include <QFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextDocumentWriter>

namespace kv {

QString lowerCaseAtoZ(const QString& text) {
    QString lower = text;
    for (QChar& c : lower) {
        // Only the ASCII capitals move, by the fixed distance from 'A' to 'a': 'D' (68) becomes
        // 'd' (100), while 'É' is left as it is.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

QString handOverFolder(const FileSystem& fs) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return dosJoin(fs.toDos(documents), QStringLiteral("Korvane Research"));
}

QString handOverToWordProcessor(const QTextDocument& research, const QString& folder, FileSystem& fs,
                                Shell& shell, const QDateTime& now) {
    if (!fs.isDir(folder))
        fs.createFolder(folder);
    // The time fields are separated by dots because colons cannot appear in DOS file names:
    // 14:07:09 on 2024-03-05 gives "Research 2024-03-05 14.07.09".
    const QString stem = QStringLiteral("Research ") + now.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));

    QTextDocument lowered;
    lowered.setPlainText(lowerCaseAtoZ(research.toPlainText()));

    // The file is created only when no file of its name exists, so a hand-over
    // made at the same moment by another run of the program cannot overwrite it.
    QString path;
    QFile file;
    for (int n = 1;; ++n) {
        // The first try has no suffix; n = 2 gives "... 14.07.09 (2).odt", n = 3 gives " (3)", and
        // so on.
        path = dosJoin(folder, stem + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".odt"));
        if (fs.exists(path))
            continue;
        file.setFileName(fs.toHost(path));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // A failed open with the file now present means something took the name between the two
        // checks, so the loop moves on to the next number.
        if (!file.exists())
            throw Error(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    }
    QTextDocumentWriter writer(&file, "odf");
    const bool written = writer.write(&lowered) && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // The reason is read before remove(), so the message describes the write failure.
        const QString why = file.errorString();
        file.remove();
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, why));
    }
    // The file is opened only after it was fully written; if the shell throws here, the file stays
    // on disk.
    shell.openDocument(path);
    return path;
}

}  // namespace kv
