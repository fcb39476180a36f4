// The mail extractor: takes a converted message's text out of the mail archive
// "OLArchives.zip" into the base folder's "OLExtracts", where the document
// browser shows it. The extracts are deleted at exit.
#pragma once

#include "platform/core/module.h"
#include "tools/zipextractor.h"

namespace kv {

class Modules;

class TfmZorXtractor : public Module {
    Q_OBJECT
public:
    explicit TfmZorXtractor(Modules& modules);

    ZipExtractor zoZipExtractor;  // on the mail archive, into the extraction folder
    QString fldEmailTargetFile;   // the text to extract, a bare name ("17[ol].txt")
    QString fldExtractDirectory;  // base folder + "\OLExtracts"

    // Opens the mail archive and makes the extraction folder, creating it when
    // missing (kv::Error when it cannot be created).
    void btnSetArchiveInfo();
    // Extracts the text named fldEmailTargetFile into the extraction folder.
    // A missing or damaged archive, or an entry Korvane does not write, is told
    // in a message; the text is then simply not there.
    void btnExtractEmailFile();

private:
    Modules& m_;
};

}  // namespace kv
