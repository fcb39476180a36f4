// The file scan of an indexing run: turns the registered folders into the file
// table, decides which files need conversion and indexing, hands them to the
// conversion driver and marks them done afterwards.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

namespace kv {

class Modules;

class TfmSetFiles : public Module {
    Q_OBJECT
public:
    explicit TfmSetFiles(Modules& modules);

    QStringList memDir;          // folders to scan
    QStringList Memo1;           // found paths, later the conversion list
    QStringList memLoadedNames;  // the conversion list being built
    QStringList memChosen;       // numbers of the files on the conversion list
    QString fldMask;             // the mask for ordinary folders

    Table tDir{"Directory"};
    Table tFiles{"Files"};
    Table tEligible{"Files"};
    Table tIX{"ix"};

    // Found files left out of the table because their paths are longer than
    // FileName keeps, in this run: how many, and the first of them.
    int tooLongPaths = 0;
    QString firstTooLongPath;

    void btnAnalyzeEligibility();
    void btnDoIndexing();
    void btnUpdateIndex();
    void btnGetDirs();
    void btnGetFiles();
    void btnCreateFilesDB();
    void btnIndexDocuments();
    void btnLoadFileNames();
    void btnMarkIneligible();
    void btnSetDirs();

    // "[17]*c:\docs\report.doc$"
    static QString conversionLine(int id, const QString& path);

private:
    Modules& m_;
};

}  // namespace kv
