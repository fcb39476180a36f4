// Makes the text copy of an HTML page by simple rules over its displayed
// lines: tags go, only letters, digits, spaces, commas and full stops stay,
// and the lines that keep more than three characters make the copy.
#pragma once

#include "platform/core/module.h"

#include <QStringList>

namespace kv {

class Modules;

// The final lines of an HTML page given as the displayed lines of the box
// that holds it: the tag pass (the inside of "<...>" goes, a ">" gives a
// space, outside a tag only letters, digits, spaces, commas and full stops
// stay, and a no-break space becomes a space; a line that keeps 3 characters
// or fewer goes), then "8600", "8226"
// and "nbsp" become spaces, runs of spaces become one, and the result is
// broken at `columns` again, without empty or single-space lines.
// REQUIRES: columns > 0.
QStringList stripHtmlLines(const QStringList& displayed, int columns);

class TfmConvertHTML : public Module {
    Q_OBJECT
public:
    explicit TfmConvertHTML(Modules& modules);

    // The page boxes are 504 pixels wide: their lines are broken at this many
    // characters.
    static const int columns;

    QString fldFile;        // input: the page
    QString fldQORA;        // the working folder, set at start-up
    QStringList memHTML;    // the page's displayed lines
    QStringList memFinal;   // the lines of the copy

    // Empties the boxes and loads the page named in fldFile when it is an
    // HTML page that exists; kv::Error when it cannot be read.
    void btnLoadHTML();
    // Strips memHTML into memFinal and writes the copy into the working
    // folder; nothing when memHTML is empty. kv::Error when the copy cannot be
    // written.
    void btnStripHTML();

private:
    Modules& m_;
};

}  // namespace kv
