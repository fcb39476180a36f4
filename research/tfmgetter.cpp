#include "research/tfmgetter.h"

#include "platform/fs/dosfs.h"
#include "research/references.h"
#include "research/tfmdocbrowse.h"
#include "shell/modules.h"

#include <algorithm>

namespace kv {

TfmGetter::TfmGetter(Modules& modules) : Module("TfmGetter"), m_(modules) {}

QString TfmGetter::entry(int line, const QString& item) {
    return pad4(line) + QStringLiteral(" [") + item + u']';
}

void TfmGetter::btnLoadInText() {
    if (!m_.fs().isFile(fldSourceFile))
        return;
    ed.open(m_.fs(), fldSourceFile);
}

void TfmGetter::btnGetAllReferences() {
    Edit3.clear();
    // Spaces and control characters alone make a blank item.
    if (std::all_of(fldSearch.begin(), fldSearch.end(), [](QChar c) { return c <= u' '; }))
        return;
    Edit3 = fldSearch;
    btnGetReferences();
    m_.docBrowse().btnMoveRefs();
    btnResolveList();
    fldLineCount = QString::number(ed.lineCount());
}

void TfmGetter::btnGetReferences() {
    ed.setCaret({0, 0});
    const int lines = ed.lineCount();
    fldLineCount = QString::number(lines);
    LastFoundLine = -1;
    btnFind();
    if (LastFoundLine != -1) {
        while (LastFoundLine < lines && FoundFlag)
            btnFind();
    }
}

// A line is recorded once, when a match lies on a line above LastFoundLine.
// Every further match only raises LastFoundLine by one, so after a line with
// two matches a match on the very next line is not recorded either.
void TfmGetter::btnFind() {
    FoundFlag = false;
    if (Edit3.isEmpty())
        return;
    const std::optional<TextFileViewer::Position> match = ed.findNext(Edit3);
    FoundFlag = match.has_value();
    if (!match)
        return;
    if (match->line > LastFoundLine) {
        LastFoundLine = match->line;
        Memo1.append(entry(match->line, fldSearch));
    } else {
        ++LastFoundLine;
    }
}

void TfmGetter::btnResolveList() {
    Memo1 = sortedInReferenceOrder(Memo1);
}

}  // namespace kv
