/*
 * Points the mail archive's extractor at the base folder's "OLArchives.zip" and "OLExtracts".
 * btnSetArchiveInfo must run before btnExtractEmailFile, and it creates the extraction folder,
 * when missing, before any text is written into it.
 */
#include "tools/tfmzorxtractor.h"

#include "platform/fs/dosfs.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

namespace kv {

TfmZorXtractor::TfmZorXtractor(Modules& modules) : Module("TfmZorXtractor"), m_(modules) {}

void TfmZorXtractor::btnSetArchiveInfo() {
    const QString base = m_.greetings().baseFolder;
    fldExtractDirectory = dosJoin(base, QStringLiteral("OLExtracts"));
    zoZipExtractor.fileName = dosJoin(base, QStringLiteral("OLArchives.zip"));
    if (!m_.fs().isDir(fldExtractDirectory))
        m_.fs().createFolder(fldExtractDirectory);
    zoZipExtractor.baseDirectory = fldExtractDirectory;
}

void TfmZorXtractor::btnExtractEmailFile() {
    zoZipExtractor.extractFiles(m_.fs(), m_.dialogs(), fldEmailTargetFile);
}

}  // namespace kv
