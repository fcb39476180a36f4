// Zip archives through libzip: the mail archive that keeps every converted
// message's text file, and the extraction of single entries from archives that
// other programs write.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kv {

// Adds the files `names` of the host folder `folder` to the zip archive at
// host path `archivePath`, each under its bare name (deflated), replacing an
// entry of the same name; the archive is made when it does not exist. The
// archive file is only ever replaced whole: the new archive is written beside
// it and renamed over it when complete, so an interrupted or failed call
// leaves the old archive as it was. Left-overs of an earlier interrupted call
// beside the archive are removed first. Throws kv::Error naming the archive
// when it is no zip archive, a file cannot be read or the archive cannot be
// written.
void addFilesToZip(const QString& archivePath, const QString& folder, const QStringList& names);

// The names of the entries of an archive, in the archive's order. Throws
// kv::Error when it cannot be opened or is no zip archive.
QStringList zipEntryNames(const QString& archivePath);

// The content of the entry `name`. Throws kv::Error when there is no such
// entry or it cannot be read.
QByteArray zipEntry(const QString& archivePath, const QString& name);

// What an extraction did: the files it wrote and, one line each, the entries it
// would not or could not write and any fault of the archive itself.
struct ExtractionReport {
    QStringList written;   // bare names, as written into the target folder
    QStringList problems;  // "NAME: why", or the archive's own fault
};

// The largest entry extractZipEntries writes, in bytes.
inline constexpr qint64 maxExtractedEntrySize = qint64(1) << 30;

// Extracts from the archive at host path `archivePath` every entry whose bare
// name (the part after its last "/" or "\") `wanted` accepts, into the host
// folder `targetFolder`, under that bare name. The archive is untrusted:
//  - an entry whose name is absolute, carries a drive or holds a ".."
//    component, a link, a device or any other entry that is not a regular
//    file, an entry declaring more than maxExtractedEntrySize bytes, and every
//    entry of a bare name that more than one wanted entry has (letter case
//    aside) are not written;
//  - a file is written beside its final name and renamed onto it only when its
//    data is complete and checked, so a damaged entry leaves nothing, and a link
//    standing at the final name is replaced, never followed;
//  - nothing is written anywhere but directly in the target folder.
// Never throws: what went wrong, including an archive that cannot be opened,
// is in the report's problems.
ExtractionReport extractZipEntries(const QString& archivePath, const QString& targetFolder,
                                   const std::function<bool(const QString& bareName)>& wanted);

}  // namespace kv
