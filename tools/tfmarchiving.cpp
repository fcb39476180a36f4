/*
 * Connects the companion's clip folder and clip archive to one ZipExtractor. btnInitArchive has to
 * run first, after the companion's folder has been read, because it sets the archive, the target
 * folder and the delete pattern that btnExtract and btnDeleteHoards then use. The clip folder path
 * and the pattern are lower-cased, and the archive path keeps its case.
 */
#include "tools/tfmarchiving.h"

#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/fs/dosfs.h"
#include "shell/modules.h"
#include "tools/tfmfindotherprograms.h"

namespace kv {

TfmArchiving::TfmArchiving(Modules& modules) : Module("TfmArchiving"), m_(modules) {}

void TfmArchiving::btnInitArchive() {
    // With no companion folder every field stays as it was, so the extractor is never opened and
    // fopDelete stays empty.
    const QString companion = m_.findOtherPrograms().memPghdLoc;
    if (companion.isEmpty())
        return;
    FileSystem& fs = m_.fs();
    const QString clipFolder = dosJoin(companion, QStringLiteral("ClipDocs")).toLower();
    const QString archive = dosJoin(companion, QStringLiteral("hoardarchives.zip"));
    cbPagehoardPresent = fs.isDir(clipFolder) && fs.isFile(archive);
    if (!cbPagehoardPresent)
        return;
    Extractor.baseDirectory = clipFolder;
    Extractor.fileName = archive;
    fopDelete = dosJoin(clipFolder, QStringLiteral("*.htm"));
}

void TfmArchiving::btnExtract() {
    Extractor.extractFiles(m_.fs(), m_.dialogs(), fldExtractTargetFile);
}

void TfmArchiving::btnDeleteHoards() {
    FileSystem& fs = m_.fs();
    const QString folder = dosFolderPart(fopDelete);
    // An empty pattern means btnInitArchive set nothing, so nothing is moved.
    if (fopDelete.isEmpty() || !fs.isDir(folder))
        return;
    QStringList left;
    // Only the file-name part of the pattern is passed, prefixed by ';': "d:\hoard\clipdocs\*.htm"
    // lists "d:\hoard\clipdocs" with ";*.htm".
    for (const QString& name : fs.listFiles(folder, u';' + dosFileName(fopDelete))) {
        try {
            fs.moveToTrash(dosJoin(folder, name));
        } catch (const Error& e) {
            // A page the trash does not take stays in the clip folder, and
            // the exit goes on; the pages left are told below.
            left << e.message();
        }
    }
    if (!left.isEmpty())
        m_.dialogs().showMessage(QStringLiteral("These clipped pages could not be moved to the trash:\n") +
                                 left.join(u'\n'));
}

}  // namespace kv
