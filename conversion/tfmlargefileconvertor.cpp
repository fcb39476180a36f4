/*
 * Re-breaks a text file's lines to the width of a display box and writes the lines it keeps to the
 * working folder. A progress meter is shown only for files over the size limit. btnVerseTest reads
 * at most the first linesTested lines and clears cbVerse when one of them is verseLineLimit
 * characters or longer. btnConvertLongFiles runs that test first and re-breaks only a file the
 * test did not judge to be verse. btnConvertLargeFile reads the whole file, wraps each line to the
 * columns that wrapColumns derives from memInFileWidth, and saves Memo2 at outputPath.
 */
#include "conversion/tfmlargefileconvertor.h"

#include "conversion/tfmconv1.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/text/linebreaker.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

namespace kv {

TfmLargeFileConvertor::TfmLargeFileConvertor(Modules& modules)
    : Module("TfmLargeFileConvertor"), m_(modules) {}

QString TfmLargeFileConvertor::outputPath(const QString& path) const {
    return m_.conv1().copyNames.pathIn(workingFolderOn(m_.greetings().baseFolder), path);
}

void TfmLargeFileConvertor::btnVerseTest() {
    Memo2.clear();
    // cbVerse starts out true, so an empty name or a missing file counts as verse and
    // btnConvertLongFiles then converts nothing.
    cbVerse = true;
    if (fldFileName.isEmpty())
        return;
    m_.finishing().hide();
    FileSystem& fs = m_.fs();
    if (fs.isFile(fldFileName)) {
        const QStringList lines = fs.readLines(fldFileName);
        // A file shorter than linesTested has only its own lines tested; a 20-line file is tested
        // on 20.
        const qsizetype tested = qMin<qsizetype>(linesTested, lines.size());
        for (qsizetype i = 0; i < tested; ++i) {
            if (lines[i].size() >= verseLineLimit) {
                cbVerse = false;
                break;
            }
        }
        fldActualFileSize = QString::number(fs.fileSize(fldFileName));
    }
}

void TfmLargeFileConvertor::btnConvertLongFiles() {
    btnVerseTest();
    if (cbVerse)
        return;
    btnConvertLargeFile();
}

void TfmLargeFileConvertor::btnConvertLargeFile() {
    Memo2.clear();
    FileSystem& fs = m_.fs();
    if (!fs.isFile(fldFileName))
        return;
    const QStringList lines = fs.readLines(fldFileName);

    TfmFinishing& progress = m_.finishing();
    // The meter's activity text is saved here and restored at the end, so the caller's label comes
    // back after "Large file".
    const QString activity = progress.lblActivity;
    progress.lblTypeVisible = false;
    progress.lblActivityVisible = true;
    progress.pbProgressVisible = true;
    progress.lblActivity = QStringLiteral("Large file");
    progress.pbProgress = 0;
    // With the default limit "32000", a 40000-byte file shows the meter and a 20000-byte file is
    // converted without it.
    if (fs.fileSize(fldFileName) > fldSizeLimit.toLongLong())
        progress.show();
    progress.repaint();

    const int columns = wrapColumns(memInFileWidth);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The empty line, a lone space and lines that start with a control
        // character (a tab among them) are dropped, as the box's displayed
        // lines compare at or below one space.
        for (const QString& shown : wrapLine(lines[i], columns))
            if (shown.compare(QLatin1String(" ")) > 0)
                Memo2.append(shown);
        // Line i+1 of lines.size() sets the percentage, so three lines give 33, 66 and 100; the
        // loop only runs when there are lines, so the divisor is never zero.
        progress.setProgress(int((i + 1) * 100 / lines.size()));
    }

    fldConvertedFile = outputPath(fldFileName);
    // An empty result writes an empty file rather than a lone line end; otherwise every line, the
    // last included, ends with a line feed.
    fs.writeText(fldConvertedFile, Memo2.isEmpty() ? QString() : Memo2.join(u'\n') + u'\n');

    progress.lblActivity = activity;
    progress.hide();
}

}  // namespace kv
