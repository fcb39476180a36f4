#include "tools/tfmfindotherprograms.h"

#include "platform/core/error.h"
#include "platform/fs/dosfs.h"
#include "shell/modules.h"

#include <QFile>
#include <QStringDecoder>

namespace kv {
namespace {

const QString kOwnMarker = QStringLiteral("xxkvw.txt");
const QString kCompanionMarker = QStringLiteral("xxpghd.txt");

// A marker is text: UTF-8, else Windows-1252 as every text Korvane reads.
QString decodeMarker(const QByteArray& content) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(content);
    if (!utf8.hasError())
        return text;
    QStringDecoder ansi("Windows-1252");
    return ansi.isValid() ? ansi(content) : QString();
}

}  // namespace

QString markerFolder(const QByteArray& content, const FileSystem& fs) {
    if (content.size() > TfmFindOtherPrograms::maxMarkerBytes)
        return QString();
    const QString path = decodeMarker(content).trimmed();
    if (path.isEmpty())
        return QString();
    // Control characters (line breaks inside, NULs of a binary file) are in
    // no folder name.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    if (!dosDrive(path).isEmpty() && path.size() > 2 && (path[2] == u'\\' || path[2] == u'/'))
        return path;
    if (path.startsWith(u'/')) {
        try {
            return fs.toDos(path);
        } catch (const Error&) {
            // A host folder on none of the drives is out of Korvane's reach.
            return QString();
        }
    }
    return QString();
}

TfmFindOtherPrograms::TfmFindOtherPrograms(Modules& modules)
    : Module("TfmFindOtherPrograms"), m_(modules) {}

void TfmFindOtherPrograms::btnBroadcastKV() {
    if (!fldPagehoardLoc.isEmpty())
        return;
    FileSystem& fs = m_.fs();
    Memo1 = fs.currentDir().toLower();
    fs.writeText(dosJoin(Memo1.left(1) + QStringLiteral(":\\"), kOwnMarker), Memo1);
    btnFindPagehoard();
}

void TfmFindOtherPrograms::btnFindPagehoard() {
    const QStringList drives = m_.fs().drives();
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        const QString drive = QChar(letter) + QStringLiteral(":");
        if (!drives.contains(drive))
            continue;
        const QString marker = dosJoin(drive + QStringLiteral("\\"), kCompanionMarker);
        if (m_.fs().exists(marker)) {
            fldPagehoardLoc = marker;
            return;
        }
    }
}

void TfmFindOtherPrograms::btnGetPghdLoc() {
    FileSystem& fs = m_.fs();
    memPghdLoc.clear();
    if (!fldPagehoardLoc.isEmpty() && fs.isFile(fldPagehoardLoc)) {
        // The companion writes this file; an unreadable one names no folder,
        // and no more than a path's length of it is read.
        QFile marker(fs.toHost(fldPagehoardLoc));
        if (marker.open(QIODevice::ReadOnly))
            memPghdLoc = markerFolder(marker.read(maxMarkerBytes + 1), fs);
    }
    // Without a companion's folder there is no clip folder to look for: the
    // bare "\ClipDocs" would stand for a folder of that name at the root of
    // whatever drive is current, and that is not the companion's.
    if (memPghdLoc.isEmpty()) {
        fldPagehoardLoc = QStringLiteral("\\ClipDocs");
        cbPagehoard = false;
        return;
    }
    fldPagehoardLoc = dosJoin(memPghdLoc, QStringLiteral("ClipDocs"));
    cbPagehoard = fs.isDir(fldPagehoardLoc);
}

}  // namespace kv
