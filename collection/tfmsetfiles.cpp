/*
 * Carries out the scan half of an indexing run and hands the result to the conversion driver.
 * btnAnalyzeEligibility clears the run's lists and long-path counters, calls btnUpdateIndex first
 * when the strategy is "New and changed", and then runs btnDoIndexing. btnDoIndexing works in a
 * fixed order: btnGetDirs fills memDir from the selection screen, btnGetFiles lists matching files
 * into Memo1, and btnCreateFilesDB adds rows for new paths to Files. Next, btnIndexDocuments turns
 * the rows still marked NeedsIndex into conversion lines, runs the driver, and btnMarkIneligible
 * clears NeedsIndex for the numbers in memChosen. Memo1 holds found paths first and conversion
 * lines afterwards. All four tables point at the base folder through btnSetDirs, and each step
 * opens and closes the table it uses.
 */
#include "collection/tfmsetfiles.h"

#include "collection/tfmselectfiles.h"
#include "conversion/tfmindexing.h"
#include "index/tfmdoindexing.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/store/batch.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

namespace kv {

TfmSetFiles::TfmSetFiles(Modules& modules) : Module("TfmSetFiles"), m_(modules) {
    // tEligible is a second view of Files that only sees rows still needing indexing. Only
    // btnLoadFileNames reads it.
    tEligible.setFilter(QStringLiteral("NeedsIndex=true"));
}

QString TfmSetFiles::conversionLine(int id, const QString& path) {
    // For id 17 and c:\docs\report.doc the line is "[17]*c:\docs\report.doc$". The closing $
    // follows the path, and the path itself may contain a $.
    return u'[' + QString::number(id) + QStringLiteral("]*") + path + u'$';
}

void TfmSetFiles::btnSetDirs() {
    const QString base = m_.greetings().baseFolderHost();
    // Each table is closed before its location is set, so every later open() uses the current base
    // folder.
    for (Table* t : {&tDir, &tEligible, &tFiles, &tIX}) {
        t->close();
        t->setDatabaseName(base);
    }
}

void TfmSetFiles::btnAnalyzeEligibility() {
    btnSetDirs();
    memDir.clear();
    memChosen.clear();
    // The counters are reset on every run, so the end-of-run message names only paths left out in
    // this run.
    tooLongPaths = 0;
    firstTooLongPath.clear();
    // For "New and changed", changed files are marked NeedsIndex before btnLoadFileNames collects
    // the marked rows.
    if (m_.selectFiles().rgIndex == 1)
        btnUpdateIndex();
    btnDoIndexing();
    tDir.close();
}

void TfmSetFiles::btnDoIndexing() {
    TfmDoIndexing& status = m_.doIndexing();
    status.lblStatus = QStringLiteral("Status: Getting files...");
    // The status text is repainted before the long steps, so it shows while they run.
    status.repaint();
    btnGetDirs();
    btnGetFiles();
    btnCreateFilesDB();
    btnIndexDocuments();
    status.lblStatus = QStringLiteral("Status: Done");
    status.notify();
}

void TfmSetFiles::btnGetDirs() {
    Memo1.clear();
    tDir.open();
    // With no registered folder nothing is scanned, not even the working folder, and memDir keeps
    // whatever btnAnalyzeEligibility left in it.
    if (tDir.recordCount() == 0)
        return;
    TfmSelectFiles& selection = m_.selectFiles();
    // Validation runs first, so the btnShowAll that follows lists folders according to what exists
    // now.
    selection.btnValidateDirectories();
    selection.btnShowAll();
    // The working folder is always scanned for text files, registered or not.
    selection.cblDirectories.add(workingFolderOn(m_.greetings().baseFolder));
    memDir = selection.cblDirectories.texts();
    tDir.close();
}

void TfmSetFiles::btnGetFiles() {
    Memo1.clear();
    FileSystem& fs = m_.fs();
    for (const QString& folder : std::as_const(memDir)) {
        // A registered folder that is gone shows no files.
        if (!fs.isDir(folder))
            continue;
        // A folder whose path contains "qorawork" is listed with a text-file mask; every other
        // folder uses fldMask.
        const QString mask =
            folder.contains(QStringLiteral("qorawork")) ? QStringLiteral(";*.txt") : fldMask;
        for (const QString& name : fs.listFiles(folder, mask))
            Memo1.append(dosJoin(folder, name));
    }
}

void TfmSetFiles::btnCreateFilesDB() {
    FileSystem& fs = m_.fs();
    TfmDoIndexing& status = m_.doIndexing();
    const int width = tFiles.definition().fields[tFiles.definition().fieldIndex("FileName")].width;
    tFiles.open();
    {
        Batch batch;
        for (const QString& line : std::as_const(Memo1)) {
            if (line.isEmpty())
                continue;
            // Keys are lower case, so two spellings of one path share a row. findKey skips paths
            // the table already has, so a repeated run adds no rows.
            const QString key = line.toLower();
            // A path the table cannot keep whole is left out of the index; the
            // run names the first such file when it ends.
            if (key.size() > width) {
                // The post-increment remembers only the first path that is too long, while every
                // such path is counted.
                if (tooLongPaths++ == 0)
                    firstTooLongPath = line;
                continue;
            }
            if (tFiles.findKey(key))
                continue;
            tFiles.insert();
            tFiles.setField("FileName", key);
            // Modified and Size are set only for an existing file. Size stays unset when
            // readableSize returns nothing.
            if (fs.isFile(line)) {
                tFiles.setField("Modified", fs.lastWriteTime(line));
                if (const auto size = status.readableSize(line))
                    tFiles.setField("Size", *size);
            }
            tFiles.post();
        }
    }
    tFiles.close();
}

void TfmSetFiles::btnIndexDocuments() {
    btnLoadFileNames();
    TfmIndexing& driver = m_.indexing();
    driver.mem2BIndexed = Memo1;
    // The start time is written before the conversions begin. If btnDoConversions throws,
    // btnMarkIneligible does not run and every chosen file keeps NeedsIndex for the next run.
    m_.doIndexing().fldStartTime = timeOfDay();
    m_.doIndexing().notify();
    driver.btnDoConversions();
    btnMarkIneligible();
}

void TfmSetFiles::btnLoadFileNames() {
    memLoadedNames.clear();
    // The other tables are closed before tEligible opens. refresh() makes the filter see the rows
    // just posted by btnCreateFilesDB and btnUpdateIndex.
    tIX.close();
    tDir.close();
    tFiles.close();
    tEligible.open();
    tEligible.refresh();
    // Spreadsheets and presentations keep NeedsIndex for the Office
    // conversions at exit.
    for (tEligible.first(); !tEligible.eof(); tEligible.next()) {
        const QString name = tEligible.field("FileName").toString();
        // contains() also matches .xlsx and .pptx. Such files are not put into memChosen, so they
        // keep NeedsIndex.
        if (name.contains(QStringLiteral(".xls")) || name.contains(QStringLiteral(".ppt")))
            continue;
        const int id = tEligible.field("ID").toInt();
        memChosen.append(QString::number(id));
        memLoadedNames.append(conversionLine(id, name));
    }
    tEligible.close();
    // Memo1 is replaced by the conversion lines, which btnIndexDocuments passes to the driver.
    Memo1 = memLoadedNames;
}

void TfmSetFiles::btnUpdateIndex() {
    FileSystem& fs = m_.fs();
    TfmDoIndexing& status = m_.doIndexing();
    tFiles.open();
    {
        Batch batch;
        for (tFiles.first(); !tFiles.eof(); tFiles.next()) {
            const QString path = tFiles.field("FileName").toString();
            // Rows whose file is gone are left unchanged.
            if (!fs.isFile(path))
                continue;
            const QDateTime now = fs.lastWriteTime(path);
            // Only an exact match of the stored time skips the file, so an earlier time counts as
            // a change just like a later one.
            if (tFiles.field("Modified").toDateTime() == now)
                continue;
            tFiles.edit();
            tFiles.setField("Modified", now);
            if (const auto size = status.readableSize(path))
                tFiles.setField("Size", *size);
            tFiles.setField("NeedsIndex", true);
            tFiles.post();
        }
    }
    tFiles.close();
}

void TfmSetFiles::btnMarkIneligible() {
    tFiles.close();
    // Rows are looked up by number through the xID index. The empty index name is restored
    // afterwards because the other steps find rows by FileName, and numbers with no row are
    // skipped.
    tFiles.setIndexName(QStringLiteral("xID"));
    tFiles.open();
    {
        Batch batch;
        for (const QString& number : std::as_const(memChosen)) {
            if (!tFiles.findKey(number.toInt()))
                continue;
            tFiles.edit();
            tFiles.setField("NeedsIndex", false);
            tFiles.post();
        }
    }
    tFiles.close();
    tFiles.setIndexName(QString());
}

}  // namespace kv
