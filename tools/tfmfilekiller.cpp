#include "tools/tfmfilekiller.h"

#include "platform/core/error.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

namespace kv {

TfmFileKiller::TfmFileKiller(Modules& modules) : Module("TfmFileKiller"), m_(modules) {}

void TfmFileKiller::btnKillFiles() {
    const QString work = workingFolderOn(m_.greetings().baseFolder);
    fop.append(dosJoin(work, QStringLiteral("*.*")));
    if (m_.fs().isDir(work))
        runFop();
}

void TfmFileKiller::btnKillExtracts() {
    FileSystem& fs = m_.fs();
    const QString extracts = dosJoin(m_.greetings().baseFolder, QStringLiteral("OLExtracts"));
    fop = QStringList{dosJoin(extracts, QStringLiteral("*.*"))};
    if (!fs.isDir(extracts))
        return;
    runFop();
    try {
        fs.removeFolder(extracts);  // false, and nothing done, while files are left
    } catch (const Error&) {
        // The clean-up at exit reports nothing; the folder stays.
    }
}

void TfmFileKiller::runFop() {
    FileSystem& fs = m_.fs();
    // The clean-up at exit shows no errors: what cannot be listed or deleted
    // stays, and the exit goes on.
    for (const QString& pattern : fop) {
        const QString folder = dosFolderPart(pattern);
        if (!fs.isDir(folder))
            continue;
        QStringList names;
        try {
            names = fs.listFiles(folder, u';' + dosFileName(pattern));
        } catch (const Error&) {
            continue;
        }
        for (const QString& name : names) {
            try {
                fs.removeFile(dosJoin(folder, name));
            } catch (const Error&) {
                // Left in place, as said above.
            }
        }
    }
}

}  // namespace kv
