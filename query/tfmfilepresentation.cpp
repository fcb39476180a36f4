/*
 * Shows the marked documents (Selected=true, in xSelected order) as a result list that reads its
 * rows in pages of rowsPerRead. openFiles reopens the table and resets the rows, the selection and
 * the count. Later reads go on from where the table cursor stopped. Confirming collects the
 * selected rows' names, sorts them and hands them to the document browser. The window switches
 * between a small and an enlarged placement, and exit and tutorial go to the greetings module.
 */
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
    // The window starts in the small placement that shpUpClick returns to.
    geometry = QRect(0, smallTop, windowWidth, smallHeight);
}

void TfmFilePresentation::openFiles() {
    tFiles.close();
    tFiles.open();
    // The count is taken before reading, so the label shows the total even when only the first
    // page is read. For rowsPerRead+50 records, rpv holds rowsPerRead while rowCount holds the
    // total.
    rowCount = tFiles.recordCount();
    rpv.clear();
    ++rpvGeneration;
    // Selected indexes referred to the old rows, so they are dropped.
    selectedRows.clear();
    readRows(rowsPerRead);
    setCount();
    notify();
}

void TfmFilePresentation::readRows(int rows) {
    if (!tFiles.isOpen())
        return;
    // One snapshot for all the records read, instead of one per record.
    Batch batch;
    // A negative `rows` reads to the end. The cursor stays where reading stopped, so the next call
    // continues from there.
    for (int n = 0; (rows < 0 || n < rows) && !tFiles.eof(); ++n, tFiles.next())
        rpv.append({tFiles.field("FileName").toString(), tFiles.field("ID").toInt(),
                    tFiles.field("Modified").toDateTime(), tFiles.field("Size")});
    // Records that entered or left the view since it was counted change its length.
    if (tFiles.eof() || rpv.size() > rowCount)
        rowCount = int(rpv.size());
}

void TfmFilePresentation::rpvFetchMore() {
    readRows(rowsPerRead);
    notify();
}

void TfmFilePresentation::setCount() {
    // A zero or negative count shows "(0)".
    lblCount = QStringLiteral("(0)");
    if (rowCount > 0)
        lblCount = u'(' + QString::number(rowCount) + u')';
}

void TfmFilePresentation::FormActivate() {
    setCount();
    notify();
}

void TfmFilePresentation::rpvSelect(const QSet<int>& rows) {
    selectedRows.clear();
    // Only rows already read can be selected; any other index is ignored.
    for (int row : rows)
        if (row >= 0 && row < rpv.size())
            selectedRows.insert(row);
}

void TfmFilePresentation::btnSelectAll() {
    // Reads every remaining record first, so select-all also covers rows not yet fetched.
    readRows(-1);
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
    // With nothing selected, the browser receives an empty list, which replaces its previous one.
    btnEnumerate();
    btnReorder();
    TfmDocBrowse& browser = m_.docBrowse();
    browser.lbDocs = RzMemo1;
    browser.lbDocsIndex = -1;  // new items leave no entry chosen
    browser.show();
    // This is set after show().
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
    // A window wider than the screen is clamped to the left edge.
    geometry = QRect(std::max(left, 0), top, windowWidth, height);
}

void TfmFilePresentation::shpUpClick() {
    placeAt(smallTop, smallHeight);
    shpUpVisible = false;
    shpDownVisible = true;
    notify();
}

void TfmFilePresentation::shpDownClick() {
    // With screen widths of 800 and 1024, the enlarged list is placed at top 8, height 552 and top
    // 76, height 633.
    if (m_.greetings().smallScreen)
        placeAt(smallScreenTop, smallScreenHeight);
    else
        placeAt(largeTop, largeHeight);
    // The two arrows swap, so only the opposite move is offered.
    shpDownVisible = false;
    shpUpVisible = true;
    notify();
}

void TfmFilePresentation::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

}  // namespace kv
