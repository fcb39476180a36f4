/*
 * Both DOS paths are turned into host paths. extractZipEntries then takes each entry whose bare
 * name matches the wanted name, ignoring letter case. Any problems it reports are joined one per
 * line into a single message.
 */
#include "tools/zipextractor.h"

#include "platform/core/dialogs.h"
#include "platform/fs/dosfs.h"
#include "platform/zip/ziparchive.h"

namespace kv {

void ZipExtractor::extractFiles(const FileSystem& fs, Dialogs& dialogs, const QString& name) const {
    if (!isOpen() || name.isEmpty())
        return;
    const ExtractionReport report =
        extractZipEntries(fs.toHost(fileName), fs.toHost(baseDirectory), [&](const QString& bare) {
            return bare.compare(name, Qt::CaseInsensitive) == 0;
        });
    if (!report.problems.isEmpty())
        dialogs.showMessage(QStringLiteral("Korvane did not extract everything of %1 from the archive %2:\n%3")
                                .arg(name, fileName, report.problems.join(u'\n')));
}

}  // namespace kv
