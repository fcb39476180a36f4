// The Excel server: the displayed text of a workbook's cells, sheet by sheet.
//
// ExcelServer is what the conversion modules call; RealExcelServer reads the
// workbook itself, chosen by its content rather than its name:
//   Excel 97-2003 and 5.0 binary (.xls)   FreeXL for sheets and text cells;
//                                         our walk of its records for number
//                                         formats and formula results, which
//                                         FreeXL does not give
//   OOXML (.xlsx, .xlsm)                  our reader over libzip and pugixml
//   OpenDocument (.ods)                   our reader over libzip and pugixml
// The workbook file is only read, never changed. Tests substitute
// FakeExcelServer (platform/office/fakes.h).
//
// Displayed text: an OOXML or Excel binary cell's value under its number
// format (see cellformat.h); an OpenDocument cell's text as the spreadsheet
// saved it for display.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kv {

class ExcelServer {
public:
    virtual ~ExcelServer() = default;

    // Opens the workbook at host path `hostPath`, closing any open one first.
    // Throws UnreadableDocument when it is missing, damaged, encrypted or no
    // workbook; no workbook is open then.
    virtual void openWorkbook(const QString& hostPath) = 0;

    // REQUIRES: a workbook is open. The names of its worksheets in workbook order
    // (chart sheets are no worksheets).
    virtual QStringList worksheetNames() const = 0;

    // REQUIRES: a workbook is open and 0 <= sheet < worksheetNames().size().
    // The displayed text of the cell at `address` ("C17", letters then row;
    // case ignored): empty for an empty cell, "(N/A)" for one whose value
    // cannot be read. Throws kv::Error for a malformed address; throws
    // UnreadableDocument when the sheet itself cannot be read.
    virtual QString cellText(int sheet, const QString& address) = 0;

    // Closes the workbook without changing it; does nothing when none is open.
    virtual void closeWorkbook() = 0;
};

class RealExcelServer : public ExcelServer {
public:
    RealExcelServer();
    ~RealExcelServer() override;

    void openWorkbook(const QString& hostPath) override;
    QStringList worksheetNames() const override;
    QString cellText(int sheet, const QString& address) override;
    void closeWorkbook() override;

    // The reader of one open workbook (internal to platform/office).
    class Workbook;

private:
    std::unique_ptr<Workbook> workbook_;
};

// A cell address as 1-based row and column ("C17" is row 17, column 3).
// Throws kv::Error for a malformed address or one beyond 1048576 rows or
// 16384 columns.
struct CellAddress {
    int row = 0;
    int column = 0;
    static CellAddress parse(const QString& address);
};

// The text a workbook shows for a cell that cannot be read.
inline QString unreadableCellText() { return QStringLiteral("(N/A)"); }

}  // namespace kv
