// A zip reader on one archive that extracts into one folder: the companion's
// clip archive and the mail archive. Opening only names the archive; it is read
// afresh at each extraction, so no archive stays open between steps and the
// mail conversion at exit may rewrite the mail archive at any time.
#pragma once

#include <QString>

namespace kv {

class Dialogs;
class FileSystem;

class ZipExtractor {
public:
    QString fileName;       // the archive (DOS path); empty while closed
    QString baseDirectory;  // the target folder (DOS path)

    bool isOpen() const { return !fileName.isEmpty(); }
    void close() { fileName.clear(); }

    // Extracts the entries whose bare names are `name` (letter case aside:
    // the names asked for are file names, which hold no wildcard) into the
    // target folder, as platform/zip's extractZipEntries does with an
    // untrusted archive. Whatever was not extracted, and why, is told in one
    // message; nothing is thrown for the archive's faults. Nothing happens
    // while the extractor is closed or the name is empty.
    void extractFiles(const FileSystem& fs, Dialogs& dialogs, const QString& name) const;
};

}  // namespace kv
