// Zip archives through libzip: the mail archive that keeps every converted
// message's text file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

}  // namespace kv
