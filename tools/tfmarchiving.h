// The companion program's clip archive: opened at start-up when the companion
// keeps one beside its clip folder, it gives back a clipped page that is gone
// from disk; at exit the clipped pages themselves go to the trash, since the
// archive keeps them.
#pragma once

#include "platform/core/module.h"
#include "tools/zipextractor.h"

namespace kv {

class Modules;

class TfmArchiving : public Module {
    Q_OBJECT
public:
    explicit TfmArchiving(Modules& modules);

    bool cbPagehoardPresent = false;  // the clip folder and the clip archive exist
    ZipExtractor Extractor;           // on the clip archive, into the clip folder
    QString fopDelete;                // the pattern of the clipped pages: clip folder + "\*.htm"
    QString fldExtractTargetFile;     // the name of the page to restore

    // Opens the companion's clip archive when it and the clip folder exist
    // (the companion's folder is TfmFindOtherPrograms.memPghdLoc).
    void btnInitArchive();
    // Restores the page named fldExtractTargetFile from the clip archive into
    // the clip folder; nothing while no archive is open. An archive or entry
    // that cannot be extracted is told in a message.
    void btnExtract();
    // Moves every "*.htm" file of the clip folder to the trash. A page that
    // cannot be moved stays where it is; the pages left are named in one
    // message.
    void btnDeleteHoards();

private:
    Modules& m_;
};

}  // namespace kv
