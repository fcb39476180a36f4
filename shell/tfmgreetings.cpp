/*
 * Drives the main window: a first activation records the current folder as the base folder, points
 * the table handles of many modules at it and runs their start-up steps, and every activation
 * after that refreshes the tables, screen measures and panel visibility. Its steps reach the other
 * modules only through the shared Modules object and leave the base folder as the current
 * directory before the steps that depend on it. The command handlers route to the other screens,
 * submit queries through the query module and run the exit procedure, which ends with close().
 */
#include "shell/tfmgreetings.h"

#include "collection/tfmselectfiles.h"
#include "collection/tfmsetfiles.h"
#include "conversion/tfmconv1.h"
#include "conversion/tfmconversioncontrol.h"
#include "conversion/tfmconverthtml.h"
#include "conversion/tfmlargefileconvertor.h"
#include "conversion/tfmoutlook.h"
#include "conversion/tfmpdfconvertor.h"
#include "index/tfmdoindexing.h"
#include "platform/core/dialogs.h"
#include "platform/core/folders.h"
#include "platform/core/shell.h"
#include "platform/fs/dosfs.h"
#include "platform/rtf/rtfreader.h"
#include "platform/store/batch.h"
#include "query/querytext.h"
#include "query/tfmfilepresentation.h"
#include "query/tfmqp.h"
#include "research/tfmdocbrowse.h"
#include "shell/modules.h"
#include "shell/tfmscreentester.h"
#include "shell/tfmselectsource.h"
#include "shell/tfmsettings.h"
#include "tools/tfmarchiving.h"
#include "tools/tfmfilekiller.h"
#include "tools/tfmfindotherprograms.h"
#include "tools/tfmsupport.h"

namespace kv {

// The drive is taken from the current directory once, here, and btnSetWorkDir keys its work-folder
// row on this drive rather than on the base folder's.
TfmGreetings::TfmGreetings(Modules& modules) : Module("TfmGreetings"), m_(modules) {
    drive = dosDrive(m_.fs().currentDir());
    geometry.setSize({outerWidth, outerHeight});
}

void TfmGreetings::restoreBaseFolder() {
    // Before the first activation the base folder is empty and the current directory is left as it
    // is.
    if (!baseFolder.isEmpty())
        m_.fs().setCurrentDir(baseFolder);
}

QString TfmGreetings::baseFolderHost() const {
    return m_.fs().toHost(baseFolder);
}

FormattedText TfmGreetings::loadHelpFile(const QString& fileName) {
    restoreBaseFolder();
    FileSystem& fs = m_.fs();
    // The relative file name is joined to the current directory, which restoreBaseFolder has just
    // made the base folder.
    return loadFormattedRtfFile(fs.toHost(dosJoin(fs.currentDir(), fileName)));
}

// Order matters: firstActivationSteps must run before btnSetDBs and the table opens below, because
// it sets the base folder that those steps use.
void TfmGreetings::activate() {
    restoreBaseFolder();
    m_.docBrowse().btnInitScreen();
    if (firstActivation)
        firstActivationSteps();

    // The left edge is saved here and put back after btnSetWorkDir, so the window keeps its
    // horizontal position across the steps in between.
    const int left = geometry.left();
    measureScreen();
    notify();
    repaint();
    // smallScreen is only ever set to true here, never cleared.
    if (m_.screenTester().screenWidth < smallScreenLimit)
        smallScreen = true;
    btnSetDBs();

    lblIndexingVisible = true;
    lblSubmitQueryVisible = true;
    pnlWizardVisible = false;
    // An empty directory table means no folder is registered yet, so the wizard panel replaces the
    // Directories and Submit Query commands.
    if (tDir.databaseName().isEmpty())
        tDir.setDatabaseName(baseFolderHost());
    tDir.open();
    if (tDir.recordCount() == 0) {
        pnlWizardVisible = true;
        lblIndexingVisible = false;
        lblSubmitQueryVisible = false;
    }
    tDir.close();
    notify();

    btnSetWorkDir();
    geometry.moveLeft(left);

    tIX.open();
    const bool kindChosen = m_.settings().anyKindChosen();
    // Only on the first activation with an empty index does the user land on another screen: the
    // file selection if any kind is chosen, otherwise the settings. In every later activation, or
    // when the index has rows, a chosen kind starts indexing directly.
    if (tIX.recordCount() == 0 && firstActivation) {
        if (kindChosen) {
            m_.selectFiles().show();
            m_.selectFiles().bringToFront();
        } else {
            m_.settings().show();
            m_.settings().bringToFront();
        }
    } else if (kindChosen) {
        m_.selectFiles().btnIndexing();
    }
    firstActivation = false;
    tIX.close();
    notify();
}

void TfmGreetings::firstActivationSteps() {
    FileSystem& fs = m_.fs();
    // The base folder is whatever directory is current at the first activation.
    baseFolder = fs.currentDir();
    workFolder = workingFolderOn(baseFolder);
    tutorialPath = dosJoin(baseFolder, QStringLiteral("Getting Started With Korvane.htm"));
    m_.convertHTML().fldQORA = workFolder;
    m_.outlook().btnCreateDirectory();
    if (!fs.isDir(workFolder))
        fs.createFolder(workFolder);
    // The base folder is made current again so that the module steps below run with it as the
    // current directory.
    restoreBaseFolder();

    m_.qp().btnSetFiles();
    m_.filePresentation().tFiles.close();
    m_.filePresentation().tFiles.setDatabaseName(baseFolderHost());
    m_.selectFiles().tDir.setDatabaseName(baseFolderHost());
    // The constructor's restoreValues marks a change for every restored value, so the mark is
    // cleared before btnInitKV builds the mask.
    m_.settings().cbChanges = false;
    m_.settings().btnNarrow();
    m_.conv1().btnSetWorkingDirectory();
    m_.settings().btnInitKV();
    m_.pdfConvertor().btnGetBaseDir();
    m_.doIndexing().show();
    m_.doIndexing().repaint();
    m_.selectSource().btnLoadExtensions();
    TfmFindOtherPrograms& companion = m_.findOtherPrograms();
    companion.btnBroadcastKV();
    companion.btnGetPghdLoc();
    m_.archiving().btnInitArchive();
    registerClipFolder();
    m_.screenTester().show();
    measureScreen();
}

// The companion's clip folder is indexed like a folder the user chose.
void TfmGreetings::registerClipFolder() {
    const TfmFindOtherPrograms& companion = m_.findOtherPrograms();
    // The path is lowercased before both the test and the key lookup, so case variants of the same
    // folder map to one row.
    const QString clipFolder = companion.fldPagehoardLoc.toLower();
    if (!clipFolder.contains(QStringLiteral("clipdocs")) || !companion.cbPagehoard)
        return;
    if (tDir.databaseName().isEmpty())
        tDir.setDatabaseName(baseFolderHost());
    tDir.open();
    // A row is added only when the key is absent, so repeated activations never duplicate it.
    if (!tDir.findKey(clipFolder)) {
        tDir.insert();
        tDir.setField("Directory", clipFolder);
        tDir.post();
    }
    tDir.close();
}

void TfmGreetings::measureScreen() {
    TfmScreenTester& tester = m_.screenTester();
    cbSmall = tester.width < smallScreenLimit;
    tester.hide();
    cbSmall = tester.width < smallScreenLimit;
    // For example, a tester width of 800 is under 900, so cbSmall is true and both text widths
    // become 320; a width of 1024 gives 460.
    const int width = cbSmall ? narrowTextWidth : wideTextWidth;
    m_.largeFileConvertor().memInFileWidth = width;
    m_.outlook().memSizerWidth = width;
}

void TfmGreetings::btnSetDBs() {
    // Only the first call points the tables; afterwards tIX already has a database name and the
    // call returns at once.
    if (!tIX.databaseName().isEmpty())
        return;
    const QString folder = m_.fs().toHost(m_.fs().currentDir());
    tIX.setDatabaseName(folder);
    m_.doIndexing().tix.setDatabaseName(folder);
    m_.selectFiles().tDir.setDatabaseName(folder);
    TfmSetFiles& scan = m_.setFiles();
    // The four scan tables are closed before being renamed, so none keeps a connection to a
    // previous folder.
    for (Table* t : {&scan.tIX, &scan.tDir, &scan.tEligible, &scan.tFiles}) {
        t->close();
        t->setDatabaseName(folder);
    }
}

void TfmGreetings::btnSetWorkDir() {
    const QString key = workingFolderOn(drive);
    tDir.open();
    if (!tDir.findKey(key)) {
        tDir.insert();
        tDir.setField("Directory", key);
        tDir.post();
    }
    tDir.close();
}

void TfmGreetings::lblSubmitQueryClick() {
    m_.selectSource().hide();
    TfmDocBrowse& browser = m_.docBrowse();
    browser.cbNotfoundVisible = false;
    browser.notify();
    // Hiding the sources panel and the browser's not-found mark first means a new query starts
    // from a clean browser.
    btnSubmitQuery();
}

void TfmGreetings::btnSubmitQuery() {
    // An empty query shows only the message; no query step runs.
    if (fldSubmitQuery.isEmpty()) {
        m_.dialogs().showMessage(QStringLiteral("You did not enter a query"));
        return;
    }
    // The query's steps open and close the same tables several times; their
    // connections stay for the whole submission.
    KeepConnections keep;
    TfmQP& qp = m_.qp();
    qp.fldQuery = fldSubmitQuery;
    qp.btnSubmitQuery();
    qp.btnPresentFileSelection();
    // The browse search items are loaded last, after the query has been submitted and the file
    // selection presented.
    btnLoadBrowseQuery();
}

void TfmGreetings::btnLoadBrowseQuery() {
    TfmDocBrowse& browser = m_.docBrowse();
    browser.memUserSearch = browseSearchItems(fldSubmitQuery);
    browser.notify();
}

void TfmGreetings::btnShowSource() {
    TfmSelectSource& panel = m_.selectSource();
    panel.hide();
    panel.geometry.moveTo(geometry.left(), geometry.top() + 45);
    panel.show();
    bringToFront();
    // The panel slides right one pixel per step over the window's width less 2. With width 267 and
    // a start at left 100, it ends at 365 after 265 steps, repainting at 120, 140 and so on up to
    // 360, then once more at the end.
    const int steps = geometry.width() - 2;
    for (int i = 0; i < steps; ++i) {
        panel.geometry.moveLeft(panel.geometry.left() + 1);
        if (panel.geometry.left() % 20 == 0)
            panel.repaint();
    }
    panel.repaint();
}

void TfmGreetings::lblSelectDirectoryClick() {
    hide();
    m_.selectFiles().show();
}

void TfmGreetings::settingsClick() {
    hide();
    m_.settings().show();
    m_.selectSource().hide();
}

void TfmGreetings::lblIndexingClick() {
    m_.selectSource().hide();
    pnlWizardVisible = true;
    lblSubmitQueryVisible = false;
    lblDoneVisible = true;
    lblIndexingVisible = false;
    // The wizard state is set before the greetings window hides and the file selection opens, so
    // the wizard panel shows when the window returns.
    lblSelectDirectoryClick();
}

void TfmGreetings::lblDoneClick() {
    m_.selectSource().hide();
    pnlWizardVisible = false;
    lblIndexingVisible = true;
    lblSubmitQueryVisible = true;
    notify();
}

void TfmGreetings::lblSourcesClick() {
    btnShowSource();
}

void TfmGreetings::lblTutorialClick() {
    m_.shell().openDocument(tutorialPath);
}

void TfmGreetings::supportClick() {
    m_.support().show();
}

void TfmGreetings::lblExitClick() {
    if (m_.archiving().cbPagehoardPresent)
        m_.archiving().btnDeleteHoards();
    m_.selectSource().hide();
    windowState = WindowState::Normal;
    notify();
    // btnInitKV passes the current file mask to the file selection before the conversions are
    // activated.
    m_.settings().btnInitKV();
    if (exitUnderWay)
        close();
    exitUnderWay = true;
    // The base folder is made current both before and after the conversion step, so the file
    // killing that follows runs from it.
    restoreBaseFolder();
    m_.conversionControl().btnActivateConversions();
    restoreBaseFolder();
    if (m_.settings().rgConversionStatus == 1)  // "Delete converted"
        m_.fileKiller().btnKillFiles();
    // Extracts are removed on every exit; converted files are removed only when the tenure setting
    // is 1.
    m_.fileKiller().btnKillExtracts();
    close();
}

}  // namespace kv
