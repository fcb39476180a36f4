// What FreeXL does not give of an Excel binary workbook: the number format of
// each number cell and the stored results of formulas, read from the records
// of the workbook stream (BIFF5 and BIFF8). Internal to platform/office.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <unordered_map>

namespace kv::office {

struct BiffCell {
    enum class Kind { Number, Text, Boolean, Error };
    Kind kind = Kind::Number;
    double number = 0;  // the number, or 1 and 0 for a boolean
    QString text;       // a formula's text result, or the error's name
    int xf = 0;         // the cell's format record
};

class BiffRecords {
public:
    // Reads the workbook stream of the OLE2 file at `hostPath`. Throws
    // UnreadableDocument when the stream or its global records are damaged.
    explicit BiffRecords(const QString& hostPath);

    bool date1904() const { return date1904_; }

    // The number format code of format record `xf`; "General" when unknown.
    QString formatOfXf(int xf) const;

    // Number, boolean, error and formula cells of the worksheet named `name`,
    // keyed by (row << 16) | column, both from 1. Throws UnreadableDocument
    // when its records are damaged.
    std::unordered_map<quint64, BiffCell> cells(const QString& name) const;

private:
    QString path_;
    QByteArray stream_;
    bool biff8_ = true;
    bool date1904_ = false;
    QHash<int, QString> formats_;
    QList<int> xfFormats_;
    QHash<QString, qsizetype> sheetOffsets_;  // worksheet name -> offset of its BOF record
};

}  // namespace kv::office
