// Finds the companion web-clipping program and tells it where Korvane lives:
// Korvane's own marker at the root of its drive names the base folder, and
// the companion's marker, at the root of the first drive that has one, names
// the companion's folder, whose "ClipDocs" folder of clipped pages Korvane
// then indexes.
#pragma once

#include "platform/core/module.h"

#include <QByteArray>

namespace kv {

class FileSystem;
class Modules;

// The companion's folder that a marker's content names, as a DOS path, or ""
// when the content is no folder path: empty, not a single line of text, longer
// than maxMarkerBytes, or not absolute (a DOS path such as "d:\hoard", or a
// host path such as "/home/ann/hoard" on one of the drives). Spaces and a line
// end around the path are not part of it.
QString markerFolder(const QByteArray& content, const FileSystem& fs);

class TfmFindOtherPrograms : public Module {
    Q_OBJECT
public:
    explicit TfmFindOtherPrograms(Modules& modules);

    static constexpr qsizetype maxMarkerBytes = 4096;  // the longest host path

    // First the path of the companion's marker (empty when none was found),
    // then the companion's clip folder.
    QString fldPagehoardLoc;
    QString memPghdLoc;        // the companion's folder, from its marker
    bool cbPagehoard = false;  // the companion's clip folder exists
    QString Memo1;             // the text of Korvane's own marker

    // Writes Korvane's own marker (the current directory, lower case) on the
    // drive of the current directory, then looks for the companion's marker.
    // kv::Error when the marker cannot be written.
    void btnBroadcastKV();
    // The first of the drives c to z whose root holds the companion's marker.
    void btnFindPagehoard();
    // Reads the companion's folder from its marker (a marker that names no
    // folder is ignored) and checks whether its clip folder exists.
    void btnGetPghdLoc();

private:
    Modules& m_;
};

}  // namespace kv
