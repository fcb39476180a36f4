// The result list "Korvane File Selection": the documents of the current
// query result (the file table's records marked Selected), from which the
// user picks some or all to review in the document browser.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

namespace kv {

class Modules;

class TfmFilePresentation : public Module {
    Q_OBJECT
public:
    explicit TfmFilePresentation(Modules& modules);

    static constexpr int windowWidth = 640;
    // Small position, and the enlarged ones for a normal and a small screen.
    static constexpr int smallTop = 212, smallHeight = 270;
    static constexpr int largeTop = 76, largeHeight = 633;
    static constexpr int smallScreenTop = 8, smallScreenHeight = 552;

    // One row of the report view "Eligible".
    struct Row {
        QString FileName;
        int ID = 0;
        QDateTime Modified;  // null when the record has none
        QVariant Size;       // null when the record has none
    };

    // The report view over the result's records, as a data-aware view reads
    // its data set: the rows come in the order of the handle (index xSelected:
    // the files' numbers), the first ones when the handle is opened and more
    // as the view scrolls to them, so a large result costs no more to show
    // than a small one. `rowCount` is the length of the whole view; `rpv`
    // holds the rows read so far; `rpvGeneration` changes whenever the rows
    // are read again from the first.
    QList<Row> rpv;
    int rowCount = 0;
    int rpvGeneration = 0;
    static constexpr int rowsPerRead = 200;
    QSet<int> selectedRows;  // rows the user selected, by position
    QString lblCount = QStringLiteral("(0)");
    bool shpUpVisible = true;    // "Shrink work space"
    bool shpDownVisible = false; // "Enlarge work space"
    QStringList RzMemo1;         // the chosen file names on their way to the browser

    // The report view's data set: filter Selected=true, index xSelected. Once
    // opened it stays open, resting on the first row not yet read (which also
    // keeps the file table's connection between queries).
    Table tFiles{"Files"};

    // Opens the data set afresh: the view starts again from the first row,
    // its length and the count follow the table, the selection is dropped.
    void openFiles();
    // Reads up to `rows` more rows of the view (-1: all that are left).
    void readRows(int rows);

    // Steps.
    void FormActivate();
    void btnSelectAll();
    void btnEnumerate();
    void rpvEnumerate(const Row& row);
    void btnReorder();
    void btnConfirmSelection();

    // The user's gestures.
    void rpvSelect(const QSet<int>& rows);  // the rows now selected in the view
    void rpvFetchMore();                    // the view scrolled to its last rows read
    void lblConfirmSelectionClick();
    void RzLabel1Click();   // "Select All"
    void RzLabel2Click();   // "Queries"
    void lblExitClick();    // "X"
    void shpUpClick();
    void shpDownClick();
    void lblTutorialClick();

private:
    void setCount();
    void placeAt(int top, int height);

    Modules& m_;
};

}  // namespace kv
