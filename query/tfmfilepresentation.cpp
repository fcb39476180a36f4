#include "query/tfmfilepresentation.h"

#include "platform/core/sortedlist.h"
#include "platform/store/batch.h"
#include "research/tfmdocbrowse.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmscreentester.h"

namespace kv {

TfmFilePresentation::TfmFilePresentation(Modules& modules)
    : Module("TfmFilePresentation"), m_(modules) {
    tFiles.setFilter(QStringLiteral("Selected=true"));
    tFiles.setIndexName(QStringLiteral("xSelected"));
    geometry = QRect(0, smallTop, windowWidth, smallHeight);
}

void TfmFilePresentation::openFiles() {
    QList<Row> rows;
    {
        // One snapshot for the whole walk, instead of one per record.
        Batch batch;
        tFiles.open();
        for (tFiles.first(); !tFiles.eof(); tFiles.next())
            rows.append({tFiles.field("FileName").toString(), tFiles.field("ID").toInt(),
                         tFiles.field("Modified").toDateTime(), tFiles.field("Size")});
        tFiles.close();
    }
    rpv = std::move(rows);
    selectedRows.clear();
    setCount();
    notify();
}

void TfmFilePresentation::setCount() {
    lblCount = QStringLiteral("(0)");
    if (!rpv.isEmpty())
        lblCount = u'(' + QString::number(rpv.size()) + u')';
}

void TfmFilePresentation::FormActivate() {
    setCount();
    notify();
}

void TfmFilePresentation::rpvSelect(const QSet<int>& rows) {
    selectedRows.clear();
    for (int row : rows)
        if (row >= 0 && row < rpv.size())
            selectedRows.insert(row);
}

void TfmFilePresentation::btnSelectAll() {
    selectedRows.clear();
    for (int row = 0; row < rpv.size(); ++row)
        selectedRows.insert(row);
    notify();
}

void TfmFilePresentation::btnEnumerate() {
    RzMemo1.clear();
    for (int row = 0; row < rpv.size(); ++row)
        if (selectedRows.contains(row))
            rpvEnumerate(rpv[row]);
}

void TfmFilePresentation::rpvEnumerate(const Row& row) {
    RzMemo1.append(row.FileName);
}

void TfmFilePresentation::btnReorder() {
    SortedUniqueList sorted;
    sorted.addAll(RzMemo1);
    RzMemo1 = sorted.lines();
}

void TfmFilePresentation::btnConfirmSelection() {
    btnEnumerate();
    btnReorder();
    TfmDocBrowse& browser = m_.docBrowse();
    browser.lbDocs = RzMemo1;
    browser.show();
    browser.clInterestPointsVisible = false;
    browser.notify();
}

void TfmFilePresentation::lblConfirmSelectionClick() {
    btnConfirmSelection();
}

void TfmFilePresentation::RzLabel1Click() {
    btnSelectAll();
    btnConfirmSelection();
}

void TfmFilePresentation::RzLabel2Click() {
    close();
}

void TfmFilePresentation::lblExitClick() {
    hide();
    m_.greetings().lblExitClick();
}

void TfmFilePresentation::placeAt(int top, int height) {
    // Centred across the screen at the given height.
    const int left = (m_.screenTester().width - windowWidth) / 2;
    geometry = QRect(std::max(left, 0), top, windowWidth, height);
}

void TfmFilePresentation::shpUpClick() {
    placeAt(smallTop, smallHeight);
    shpUpVisible = false;
    shpDownVisible = true;
    notify();
}

void TfmFilePresentation::shpDownClick() {
    if (m_.greetings().smallScreen)
        placeAt(smallScreenTop, smallScreenHeight);
    else
        placeAt(largeTop, largeHeight);
    shpDownVisible = false;
    shpUpVisible = true;
    notify();
}

void TfmFilePresentation::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

}  // namespace kv
