// The passage getter: a hidden module that finds, for one search item at a
// time, every line of a text file holding the item, and collects one entry
// per line ("0012 [item]") for the document browser's interest points.
#pragma once

#include "platform/core/module.h"
#include "platform/text/textfileviewer.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmGetter : public Module {
    Q_OBJECT
public:
    explicit TfmGetter(Modules& modules);

    enum SearchChoice { WordsIndividually = 0, ExactPhraseOnly = 1 };

    QString fldSourceFile;       // input: the text file to search
    QString fldSearch;           // input: the search item, exactly as typed
    int rgSearchChoices = ExactPhraseOnly;  // the only mode in use: the whole item as one string
    TextFileViewer ed;           // the file, with the caret where the next search starts
    QString Edit3;               // the string being searched for
    QStringList Memo1;           // the entries found since the browser last cleared it
    QString fldLineCount;        // the viewer's number of lines

    // The line a match must exceed to be recorded for the current item; -1
    // before its first match.
    int LastFoundLine = -1;
    bool FoundFlag = false;      // whether the last search step found a match

    // Opens fldSourceFile in the viewer when the file exists; otherwise
    // nothing happens (a closed viewer stays closed).
    void btnLoadInText();
    // Adds to Memo1 an entry for every line holding fldSearch, then orders
    // Memo1. A blank item adds nothing.
    void btnGetAllReferences();
    // Runs the search steps for Edit3 from the top of the file.
    void btnGetReferences();
    // One search step forward from the caret; see the recording rule there.
    void btnFind();
    // Sorted unique lines of Memo1.
    void btnResolveList();

    // The entry of a line found for an item: "0012 [item]".
    static QString entry(int line, const QString& item);

private:
    Modules& m_;
};

}  // namespace kv
