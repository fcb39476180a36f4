// Deletes at exit what Korvane made on the way: the converted copies in the
// working folder when the user does not keep them, and the mail extracts
// always. Deleted files are gone for good (no trash); a file that cannot be
// deleted is left without a word.
#pragma once

#include "platform/core/module.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmFileKiller : public Module {
    Q_OBJECT
public:
    explicit TfmFileKiller(Modules& modules);

    QStringList fop;  // the delete's sources: folder + "\*.*" patterns

    // Deletes every file of the working folder; the folder stays, and so do
    // the table rows and index entries of the copies.
    void btnKillFiles();
    // Deletes every file of "OLExtracts", then the folder when it is empty.
    void btnKillExtracts();

private:
    // Deletes the files of the source patterns, files only, skipping silently
    // what cannot be listed or deleted.
    void runFop();

    Modules& m_;
};

}  // namespace kv
