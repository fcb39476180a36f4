/*
 * Runs the conversion and indexing in two passes. btnDoConversions converts each line of
 * mem2BIndexed through the Conv1 module and files it under memConvertedFiles (copies to index) or
 * memRawFiles (documents indexed in place), with longCopies_ holding any re-broken copy per raw
 * line. It then starts the word prefetch and calls btnIndexConvertedFiles and btnIndexRawFiles,
 * which pass each path and file number to the indexing module. The Files table is pointed at the
 * base folder first and opened only in the second pass.
 */
#include "conversion/tfmindexing.h"

#include "collection/tfmsetfiles.h"
#include "conversion/documentkind.h"
#include "conversion/tfmconv1.h"
#include "index/tfmdoindexing.h"
#include "platform/fs/dosfs.h"
#include "platform/store/batch.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

#include <QDateTime>
#include <QScopeGuard>

namespace kv {
ConversionLine ConversionLine::parse(const QString& line) {
    ConversionLine c;
    const qsizetype open = line.indexOf(u'[');
    // The "]" is searched for only after the "[". When either is missing, number stays empty and a
    // later toInt() on it gives 0.
    const qsizetype close = open < 0 ? -1 : line.indexOf(u']', open + 1);
    if (close > open)
        c.number = line.mid(open + 1, close - open - 1);
    const qsizetype star = line.indexOf(u'*');
    const qsizetype last = line.lastIndexOf(u'$');
    // For "[17]*c:\docs\report.doc$", star is 4 and last is the final index, giving the path
    // "c:\docs\report.doc". Without a "$" after the "*", the path stays empty.
    if (star >= 0 && last > star)
        c.path = line.mid(star + 1, last - star - 1);
    if (last >= 0)
        c.kind = documentKind(line.left(last));
    return c;
}

TfmIndexing::TfmIndexing(Modules& modules) : Module("TfmIndexing"), m_(modules) {
    tFiles.setFilter(QStringLiteral("NeedsIndex=true"));
}

void TfmIndexing::btnDoConversions() {
    TfmDoIndexing& status = m_.doIndexing();
    TfmConv1& conv = m_.conv1();
    status.fldCurrent = QStringLiteral("0");
    tFiles.close();
    tFiles.setDatabaseName(m_.greetings().baseFolderHost());
    memConvertedFiles.clear();
    memRawFiles.clear();
    longCopies_.clear();
    int converted = 0;
    int notConverted = 0;
    const QString folder = fldConversionDirectory;
    status.fldFileCount = QString::number(mem2BIndexed.size());
    status.notify();

    for (const QString& line : std::as_const(mem2BIndexed)) {
        const ConversionLine entry = ConversionLine::parse(line);
        conv.fldFilePath = entry.path;
        conv.btnProcessExtraction();
        // There are four cases. A converted kind is indexed through its copy in the conversion
        // folder. An empty result means there is nothing to index. A result under another name,
        // compared without case as DOS paths are, is indexed as a copy. The same name means the
        // document is indexed in place.
        if (isConvertedKind(entry.kind)) {
            memConvertedFiles.append(TfmSetFiles::conversionLine(
                entry.number.toInt(), conv.copyNames.pathIn(folder, entry.path)));
            ++converted;
        } else if (conv.fldNewFilePath.isEmpty()) {
            // Content Korvane cannot read: nothing is indexed for it.
            ++notConverted;
        } else if (conv.fldNewFilePath.compare(entry.path, Qt::CaseInsensitive) != 0) {
            // A word-processor document under another name: its copy is indexed.
            memConvertedFiles.append(
                TfmSetFiles::conversionLine(entry.number.toInt(), conv.fldNewFilePath));
            ++converted;
        } else {
            memRawFiles.append(line);
            if (!conv.fldLongFileCopy.isEmpty())
                longCopies_.insert(line, conv.fldLongFileCopy);
            ++notConverted;
        }
    }
    fldFilesConverted = QString::number(converted);
    fldFilesNotConverted = QString::number(notConverted);
    status.fldCurrent = QStringLiteral("0");
    status.notify();
    QList<WordPrefetch::Job> jobs;
    // Jobs are listed in the order the two passes below index them: converted copies first, then
    // raw documents with their long copies as extras.
    for (const QString& line : std::as_const(memConvertedFiles))
        jobs.append({ConversionLine::parse(line).path, {}});
    for (const QString& line : std::as_const(memRawFiles)) {
        WordPrefetch::Job job{ConversionLine::parse(line).path, {}};
        if (const auto copy = longCopies_.constFind(line); copy != longCopies_.constEnd())
            job.extras = {*copy};
        jobs.append(job);
    }
    status.startPrefetch(std::move(jobs));
    // However the indexing ends, the word index is closed with it.
    const auto end = qScopeGuard([&status] {
        status.stopPrefetch();
        status.tix.close();
    });
    btnIndexConvertedFiles();
    btnIndexRawFiles();
}

void TfmIndexing::btnIndexConvertedFiles() {
    TfmDoIndexing& status = m_.doIndexing();
    FileSystem& fs = m_.fs();
    tFiles.close();
    // Unfiltered, so findKey sees every row and not only those needing indexing; the filter is put
    // back at the end.
    tFiles.setFiltered(false);
    tFiles.open();
    for (const QString& line : std::as_const(memConvertedFiles)) {
        const ConversionLine entry = ConversionLine::parse(line);
        status.fldFileRef = entry.number;
        status.fldTarget = entry.path;
        status.btnProcessFile();
        // The copy lies in the scanned working folder: its own row keeps it
        // from being taken for a new document. The row holds the copy's own
        // time, so that "New and changed" does not take the copy for a
        // changed document either.
        if (!fs.isFile(entry.path))
            continue;
        const QString key = entry.path.toLower();
        const QDateTime written = fs.lastWriteTime(entry.path);
        const bool known = tFiles.findKey(key);
        if (known && tFiles.field("Modified").toDateTime() == written)
            continue;
        // Size is written only when readableSize gives a value. Otherwise an existing row keeps
        // its old size and a new row gets none.
        const std::optional<qint32> size = status.readableSize(entry.path);
        Batch batch;
        if (known) {
            tFiles.edit();
        } else {
            tFiles.insert();
            tFiles.setField("FileName", key);
            tFiles.setField("Selected", false);
            tFiles.setField("NeedsIndex", false);
        }
        if (size)
            tFiles.setField("Size", *size);
        tFiles.setField("Modified", written);
        tFiles.post();
    }
    tFiles.close();
    tFiles.setFiltered(true);
}

void TfmIndexing::btnIndexRawFiles() {
    TfmDoIndexing& status = m_.doIndexing();
    TfmFinishing& progress = m_.finishing();
    progress.setProgress(0);
    const qsizetype n = memRawFiles.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Set before each file, so with 4 files the bar shows 0, 25, 50, 75. With no files, the
        // loop and its division never run.
        progress.setProgress(int(i * 100 / n));
        const QString& line = memRawFiles[i];
        const ConversionLine entry = ConversionLine::parse(line);
        status.fldFileRef = entry.number;
        status.fldTarget = entry.path;
        // Words beyond the viewer's 255 characters are in the re-broken copy.
        if (const auto copy = longCopies_.constFind(line); copy != longCopies_.constEnd())
            status.extraTargets = {*copy};
        status.btnProcessFile();
    }
    status.fldEndTime = timeOfDay();
    status.notify();
}

}  // namespace kv
