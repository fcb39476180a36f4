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

    // The rows of the current result, in the order of the handle (index
    // xSelected: the files' numbers), and the rows the user selected.
    QList<Row> rpv;
    QSet<int> selectedRows;
    QString lblCount = QStringLiteral("(0)");
    bool shpUpVisible = true;    // "Shrink work space"
    bool shpDownVisible = false; // "Enlarge work space"
    QStringList RzMemo1;         // the chosen file names on their way to the browser

    // The result's records: filter Selected=true, index xSelected.
    Table tFiles{"Files"};

    // Opens the handle and reads the result's rows afresh (the report view is
    // fed from it); closes it again, the rows staying as read. The selection
    // is dropped and the count follows the rows.
    void openFiles();

    // Steps.
    void FormActivate();
    void btnSelectAll();
    void btnEnumerate();
    void rpvEnumerate(const Row& row);
    void btnReorder();
    void btnConfirmSelection();

    // The user's gestures.
    void rpvSelect(const QSet<int>& rows);  // the rows now selected in the view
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
