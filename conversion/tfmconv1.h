// Converts one document into the text that is indexed or shown: names the text
// copy in the working folder, picks the converter by the document's kind
// (Word documents through the Word server), and re-breaks long lines. The
// indexing run and the document browser use the same step.
#pragma once

#include "conversion/copynames.h"
#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmConv1 : public Module {
    Q_OBJECT
public:
    explicit TfmConv1(Modules& modules);

    QString fldFilePath;         // input: the document
    QString fldNewFilePath;      // output: the text to index or show
    QString drive;               // the drive of the working folder
    QString fldWorkingDirectory;
    QStringList Memo1;           // the plain text being written
    QStringList memProcessedFiles;
    // A re-broken copy made for a long document indexed in place, during the
    // last btnProcessExtraction; empty when there is none.
    QString fldLongFileCopy;

    Table tFiles{"Files"};

    void btnProcessExtraction();
    void btnAnalyzeDocType();
    void btnConvertFilePath();
    void btnProcessText();
    void btnConvertRTF();
    void btnResetWordSettings();
    void btnCheckLongFiles();
    void btnSetWorkingDirectory();
    void btnClearFields();

    // The text copy of a document in the working folder.
    QString textCopyPath(const QString& document);

    // The copies' names in every working folder; the converters of the other
    // kinds name their copies through it too.
    CopyNames copyNames;

private:
    bool isCurrentCopy(const QString& copy, const QString& document) const;
    void convertWithWord();
    void convertHtml();
    void reBreak(const QString& path);

    Modules& m_;
};

}  // namespace kv
