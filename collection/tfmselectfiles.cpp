/*
 * Runs the folder-selection step: a view of one folder, a check list of folders, and the tDir
 * table of registered folders in the base folder, whose Directory and Valid columns these methods
 * read and write. The folder in view, dirs, goes into the check list through btnAddDirectory and
 * into tDir, lowercased, through btnConfirmDirectories. Check marks are written back to Valid by
 * btnUpdateUserValidation, and Valid is refreshed against the disk by btnValidateDirectories. tDir
 * normally carries the filter "Valid"; methods that need every row switch filtering off and back
 * on. btnIndexing hands the file mask to TfmSetFiles, runs its analysis and reports progress
 * through TfmDoIndexing.
 */
#include "collection/tfmselectfiles.h"

#include "collection/tfmsetfiles.h"
#include "conversion/tfmconv1.h"
#include "index/tfmdoindexing.h"
#include "platform/core/dialogs.h"
#include "platform/store/batch.h"
#include "platform/core/error.h"
#include "platform/core/shell.h"
#include "platform/fs/dosfs.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"
#include "tools/tfmsupport.h"

namespace kv {
namespace {

// The one slf.ini key that holds the file mask; the constructor reads it and storeValues writes
// it.
const QString kMaskKey = QStringLiteral("fldTypesSelected.Text");

}  // namespace

QString tooLongFilesMessage(int count, const QString& first, int width) {
    return QStringLiteral("%1 file(s) were left out of the index: Korvane keeps file paths of "
                          "at most %2 characters. The first is\n\n%3")
        .arg(count)
        .arg(width)
        .arg(first);
}

// Keeps the box readable: a path longer than 80 characters shows its first 40, "...", then its
// last 37, which is 80 in all. A 200-character path gives characters 1–40, "...", then 164–200.
QString tooLongFolderMessage(const QString& folder, int width) {
    // The box shows the path's beginning and end, enough to recognise it.
    constexpr int shown = 80;
    const QString path = folder.size() <= shown
                             ? folder
                             : folder.left(shown / 2) + QStringLiteral("...") +
                                   folder.right(shown / 2 - 3);
    return QStringLiteral("The folder was not registered for indexing: its path has %1 "
                          "characters, and Korvane keeps folder paths of at most %2.\n\n%3")
        .arg(folder.size())
        .arg(width)
        .arg(path);
}

// The mask falls back to its current value when the ini has no entry, and the folder in view
// starts at the file system's current directory.
TfmSelectFiles::TfmSelectFiles(Modules& modules)
    : Module("TfmSelectFiles"), m_(modules), ini_(modules.iniFile("slf.ini"), "TfmSelectFiles") {
    geometry.setSize({windowWidth, windowHeight});
    tDir.setFilter(QStringLiteral("Valid"));
    fldTypesSelected = ini_.textValue(kMaskKey, fldTypesSelected);
    dirs = m_.fs().currentDir();
    drive = dosDrive(dirs);
}

void TfmSelectFiles::storeValues() {
    ini_.setValue(kMaskKey, fldTypesSelected);
    ini_.save();
}

// The table is closed before its database name changes, so the next open() uses the base folder
// host.
void TfmSelectFiles::pointAtBaseFolder() {
    tDir.close();
    tDir.setDatabaseName(m_.greetings().baseFolderHost());
}

// Reloads the mask and the folder view, and empties the check list, each time the screen is
// activated.
void TfmSelectFiles::activate() {
    pointAtBaseFolder();
    btnLoadMask();
    m_.conv1().btnSetWorkingDirectory();
    cblDirectories.clear();
    memHelpVisible = false;
    notify();
}

// Builds the tree as the chain from the drive's root down to dirs, followed by the subfolders of
// dirs one level deeper. Each step takes dosFolderPart of the last folder. It stops on an empty
// result, or on a folder that is its own part, so a root cannot loop. Prepending puts the
// outermost folder first.
void TfmSelectFiles::readFolder() {
    FileSystem& fs = m_.fs();
    QStringList chain;
    // The folders from the drive's root down to the one in view.
    for (QString f = dirs; !f.isEmpty(); f = dosFolderPart(f)) {
        chain.prepend(f);
        if (dosFolderPart(f) == f)
            break;
    }
    dirsTree.clear();
    for (const QString& folder : chain) {
        const QString name = dosFileName(folder);
        // Depth is the chain position, and a root whose file name is empty shows its whole path.
        dirsTree.append({folder, name.isEmpty() ? folder : name, int(dirsTree.size()), true});
    }
    // A folder that no longer exists still shows its chain, but with no subfolders and no files.
    if (fs.isDir(dirs)) {
        const int depth = int(chain.size());
        for (const QString& sub : fs.listFolders(dirs))
            dirsTree.append({dosJoin(dirs, sub), sub, depth, false});
        files = fs.listFiles(dirs, filesMask);
    } else {
        files.clear();
    }
    notify();
}

// Only the first two characters count, lowercased: "D:\data" gives drive "d:" and the view moves
// to "d:\".
void TfmSelectFiles::driveChange(const QString& newDrive) {
    drive = newDrive.left(2).toLower();
    dirsChange(drive + u'\\');
}

void TfmSelectFiles::dirsChange(const QString& folder) {
    // The folder list makes the folder it shows the current directory.
    m_.fs().setCurrentDir(folder);
    // dirs is read back from the file system rather than taken from the argument, so it holds the
    // form the file system keeps.
    dirs = m_.fs().currentDir();
    drive = dosDrive(dirs);
    memHelpVisible = false;
    btnLoadMask();
}

void TfmSelectFiles::btnLoadMask() {
    filesMask = fldTypesSelected;
    readFolder();
}

// Adding and confirming together writes the folder to tDir at once.
void TfmSelectFiles::squashAddDirectoryClick() {
    btnAddDirectory();
    btnConfirmDirectories();
}

void TfmSelectFiles::btnAddDirectory() {
    memHelpVisible = false;
    // With no folder in view there is nothing to add, only a repaint.
    if (dirs.isEmpty()) {
        notify();
        return;
    }
    // A folder already in the list is checked again rather than listed twice.
    bool listed = false;
    for (CheckList::Entry& entry : cblDirectories.entries) {
        if (entry.text.compare(dirs, Qt::CaseInsensitive) == 0) {
            entry.checked = true;
            listed = true;
        }
    }
    if (!listed)
        cblDirectories.add(dirs, true);
    notify();
}

void TfmSelectFiles::btnConfirmDirectories() {
    // The limit is the declared width of the Directory field; a longer key is not stored.
    const int width = tDir.definition().fields[tDir.definition().fieldIndex("Directory")].width;
    QStringList refused;
    tDir.open();
    {
        Batch batch;
        for (const CheckList::Entry& entry : cblDirectories.entries) {
            // Keys are lowercased, so folders that differ only in case share one row, and an
            // existing row is not inserted again.
            const QString key = entry.text.toLower();
            if (key.size() > width) {
                refused.append(entry.text);
                continue;
            }
            if (!tDir.findKey(key)) {
                tDir.insert();
                tDir.setField("Directory", key);
                tDir.post();
            }
        }
    }
    // The Batch has ended before the close. A refused folder does not stop the others: they are
    // already stored when the error is thrown for the first refused one.
    tDir.close();
    if (refused.isEmpty())
        return;
    // A folder that cannot be registered does not stay in the list.
    for (const QString& text : refused)
        cblDirectories.removeAt(cblDirectories.indexOf(text));
    cblDirectories.selected = -1;
    notify();
    throw Error(tooLongFolderMessage(refused.first(), width));
}

void TfmSelectFiles::squashClearListClick() {
    btnClearDirectories();
}

void TfmSelectFiles::btnClearDirectories() {
    cblDirectories.clear();
    notify();
}

// Reads every row, with filtering off, and restores the filter on both exits. A missing folder
// becomes invalid. An existing one keeps true, turns a null into true, and stays false if it was
// false. A row is written only when its value is null or changes.
void TfmSelectFiles::btnValidateDirectories() {
    pointAtBaseFolder();
    tDir.setFiltered(false);
    tDir.open();
    tDir.first();
    if (tDir.eof()) {
        tDir.setFiltered(true);
        tDir.close();
        return;
    }
    FileSystem& fs = m_.fs();
    Batch batch;
    while (!tDir.eof()) {
        const QString folder = tDir.field("Directory").toString();
        const QVariant valid = tDir.field("Valid");
        const bool exists = fs.isDir(folder);
        // A folder once set invalid stays so until the user checks it again.
        const bool newValid = exists ? (valid.isNull() || valid.toBool()) : false;
        if (valid.isNull() || valid.toBool() != newValid) {
            tDir.edit();
            tDir.setField("Valid", newValid);
            tDir.post();
        }
        tDir.next();
    }
    tDir.setFiltered(true);
    tDir.close();
}

void TfmSelectFiles::cblDirectoriesClick(int index) {
    // Clicks outside the list are ignored; otherwise the click selects the entry and toggles its
    // mark.
    if (index < 0 || index >= cblDirectories.size())
        return;
    cblDirectories.selected = index;
    cblDirectories.entries[index].checked = !cblDirectories.entries[index].checked;
    notify();
}

// Removes the selected entry from the list and, by its lowercased text, its tDir row. The table is
// opened only if it was closed and is left in the state it was found in.
void TfmSelectFiles::cblDirectoriesDblClick() {
    const int at = cblDirectories.selected;
    const QString text = at >= 0 && at < cblDirectories.size() ? cblDirectories.entries[at].text
                                                                : QString();
    cblDirectories.removeAt(at);
    if (cblDirectories.selected == at || cblDirectories.selected >= cblDirectories.size())
        cblDirectories.selected = -1;
    notify();
    if (text.isEmpty())
        return;
    const bool wasOpen = tDir.isOpen();
    if (!wasOpen)
        tDir.open();
    if (tDir.findKey(text.toLower()))
        tDir.deleteRecord();
    if (!wasOpen)
        tDir.close();
}

// Copies each check mark to Valid for entries that have a row; entries without one are passed
// over. This leaves tDir open and unfiltered, with the list emptied for btnShowAll to refill.
void TfmSelectFiles::btnUpdateUserValidation() {
    tDir.close();
    tDir.setFiltered(false);
    tDir.open();
    Batch batch;
    for (const CheckList::Entry& entry : cblDirectories.entries) {
        if (tDir.findKey(entry.text.toLower())) {
            tDir.edit();
            tDir.setField("Valid", entry.checked);
            tDir.post();
        }
    }
    tDir.close();
    tDir.open();
    cblDirectories.clear();
}

// Saves the check marks first so toggles are not lost, then lists either all folders or only the
// valid ones.
void TfmSelectFiles::showFolders(bool validOnly) {
    btnUpdateUserValidation();
    tDir.close();
    tDir.setFiltered(validOnly);
    btnShowAll();
}

void TfmSelectFiles::squashShowAllClick() {
    showFolders(false);
}

void TfmSelectFiles::squashShowTargetsClick() {
    showFolders(true);
}

// First pass fills the list, leaving out folders containing "qora" while the window is visible.
// Second pass sets each mark from Valid by looking the folder up, so left-out folders get no mark.
void TfmSelectFiles::btnShowAll() {
    if (!tDir.isOpen())
        tDir.open();
    tDir.first();
    cblDirectories.clear();
    for (; !tDir.eof(); tDir.next()) {
        const QString folder = tDir.field("Directory").toString();
        if (visible() && folder.contains(QStringLiteral("qora")))
            continue;
        cblDirectories.add(folder);
    }
    for (tDir.first(); !tDir.eof(); tDir.next()) {
        const int at = cblDirectories.indexOf(tDir.field("Directory").toString());
        if (at >= 0)
            cblDirectories.entries[at].checked = tDir.field("Valid").toBool();
    }
    notify();
}

void TfmSelectFiles::filesDblClick(const QString& name) {
    m_.shell().openDocument(dosJoin(dirs, name));
}

// Restores the base folder before switching to the status window and running the indexing.
void TfmSelectFiles::lblDoneClick() {
    m_.greetings().restoreBaseFolder();
    hide();
    m_.doIndexing().show();
    btnIndexing();
    close();
}

void TfmSelectFiles::RzLabel6Click() {
    TfmSettings& settings = m_.settings();
    settings.btnNarrow();
    settings.show();
    hide();
    settings.cbChanges = false;
    settings.notify();
}

// The help text is reloaded on every click; the click only toggles whether it shows.
void TfmSelectFiles::lblHelpClick() {
    memHelp = m_.greetings().loadHelpFile(QStringLiteral("FileSelectionHelp.rtf"));
    memHelpVisible = !memHelpVisible;
    notify();
}

void TfmSelectFiles::lblExitClick() {
    m_.greetings().close();
}

void TfmSelectFiles::lblTutorialClick() {
    m_.greetings().lblTutorialClick();
}

void TfmSelectFiles::supportClick() {
    m_.support().show();
}

// Order: status "Converting...", counters reset, the eligibility analysis, then "Done" with the
// commands shown. tDir is closed before and after the analysis. The too-long-paths message comes
// only after "Done", using the width of the FileName field.
void TfmSelectFiles::btnIndexing() {
    TfmDoIndexing& status = m_.doIndexing();
    hide();
    status.lblStatus = QStringLiteral("Status: Converting...");
    status.repaint();
    status.resetCounters();
    status.notify();
    tDir.close();
    TfmSetFiles& scan = m_.setFiles();
    scan.fldMask = fldTypesSelected;
    {
        // The run opens and closes the same tables for every document.
        KeepConnections keep;
        scan.btnAnalyzeEligibility();
    }
    tDir.close();
    status.lblStatus = QStringLiteral("Status: Done");
    status.commandsVisible = true;
    status.notify();
    if (scan.tooLongPaths > 0)
        m_.dialogs().showMessage(tooLongFilesMessage(
            scan.tooLongPaths, scan.firstTooLongPath,
            scan.tFiles.definition().fields[scan.tFiles.definition().fieldIndex("FileName")].width));
}

}  // namespace kv
