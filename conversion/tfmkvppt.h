// Converts the presentations that need indexing when the user leaves the
// program: the PowerPoint server saves each one's outline as Rich Text, which
// becomes the plain text of a "[pt]" file in the working folder for the
// indexing run that follows.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmKVPPT : public Module {
    Q_OBJECT
public:
    explicit TfmKVPPT(Modules& modules);

    static constexpr int outOfSight = -2000;

    Table tFiles{"Files"};    // NeedsIndex=true, in xNeedsIndex order
    Query qFiles;             // one Files.DAT row by path
    QString fldTargetFile;    // the presentation being converted
    QStringList memHoldNames; // the presentations of this pass
    QString memText;          // the outline's plain text
    QStringList Memo1;        // the text file being written
    QString workingFolder;

    void btnNext();
    void btnPTSetup();
    void btnSetAddresses();
    void btnActivateServer();
    void btnProcessPTTFiles();
    void btnConvertPresentation();
    void btnOpenPresentation();

    // "talk[pt].txt" for "c:\talks\talk.ppt": the file name less its last four
    // characters, then "[pt].txt".
    static QString textFileName(const QString& presentationPath);

private:
    Modules& m_;
    bool opened_ = false;  // a presentation was opened in this pass
};

}  // namespace kv
