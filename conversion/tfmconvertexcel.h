// Converts the workbooks that need indexing when the user leaves the program:
// the distinct displayed texts of their cells go into a "[ex]" text file in the
// working folder, which the indexing run that follows indexes in place.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

namespace kv {

class ExcelServer;
class Modules;

// The 256 column names "A" to "Z", "AA" to "IV".
QStringList excelColumnNames();

// The distinct texts of the open workbook's non-empty cells, sorted without
// regard to case (of texts equal but for case the first met stays). Each sheet
// is read column by column over `columns`, rows 1 to 65000; a column ends
// after 20 empty cells in a row, a sheet after 20 columns in a row without
// text. Throws what the server throws.
QStringList workbookTexts(ExcelServer& excel, const QStringList& columns);

class TfmConvertExcel : public Module {
    Q_OBJECT
public:
    explicit TfmConvertExcel(Modules& modules);

    static constexpr int rowLimit = 65000;
    static constexpr int emptyCellLimit = 20;
    static constexpr int emptyColumnLimit = 20;

    Table tEligibleFiles{"Files"};  // NeedsIndex=true, in xNeedsIndex order
    Query qfiles;                   // one Files.DAT row by path
    QString fldExcelFile;           // the workbook being converted
    QStringList memHoldExcel;       // the workbooks of this pass
    QStringList Memo2;              // the text file being written
    QStringList columnList;         // built once per program run
    QString repositoryPath;         // the working folder

    void btnInitExcel();
    void btnPrepareRepository();
    void btnCreateColumns();
    void btnNext();
    void btnProcessExcelFiles();
    void btnConvertExcelFile();
    void btnWriteFile();
    void btnNullifyOriginals();

    // "budget[ex].txt" for "c:\docs\budget.xls": the file name less its last
    // four characters, then "[ex].txt".
    static QString textFileName(const QString& workbookPath);

private:
    Modules& m_;
};

}  // namespace kv
