/*
 * Renames rows of the Files table after the exit-time conversions so that Office items carry
 * readable names, then deletes the working-folder text files those rows no longer name.
 * translateOfficeFiles handles workbook and presentation text files, taking each original's path
 * from the file's first line. btnTranslateOL renames mail rows using the From, Date and Subject
 * kept in oID. btnSetFiles must run first, because it points both tables and the query at the base
 * folder and sets filesFolder; btnTranslateAllFiles calls it before the three passes.
 */
#include "conversion/tfmtranslatefiles.h"

#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/store/batch.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

#include <QLocale>

namespace kv {

QString fitField(const QString& text, int width) {
    if (text.size() <= width)
        return text;
    qsizetype cut = width;
    // A cut that would end on the first half of a surrogate pair drops that half too: width 5 with
    // a high surrogate at index 4 keeps 4 characters.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString originalPathOf(const QString& firstLine) {
    const qsizetype open = firstLine.indexOf(QStringLiteral("[["));
    if (open < 0)
        return {};
    // The search for "]]" starts after the "[[", so "Text of [[c:\docs\a.xls]]" gives
    // "c:\docs\a.xls" and "[[]]" gives an empty path.
    const qsizetype close = firstLine.indexOf(QStringLiteral("]]"), open + 2);
    if (close < 0)
        return {};
    return firstLine.mid(open + 2, close - open - 2);
}

std::optional<int> mailFileNumber(const QString& path) {
    // The folder is matched exactly, in lower case and with its backslash.
    const QString folder = QStringLiteral("qorawork\\");
    const qsizetype at = path.indexOf(folder);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + folder.size();
    const qsizetype bracket = path.indexOf(u'[', start);
    // A bracket right after the folder, as in "qorawork\[ol].txt", means there are no digits, and
    // that path is rejected.
    if (bracket <= start || !QStringView(path).mid(bracket).startsWith(QLatin1String("[ol]")))
        return std::nullopt;
    const QStringView digits = QStringView(path).mid(start, bracket - start);
    // Only digits are allowed, so signs or spaces that toInt would accept are refused; toInt then
    // rejects a number too big for int.
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const int number = digits.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QString mailItemName(int number, const QString& from, const QDate& date, const QString& subject) {
    // Message 42 becomes "OL-00042 :"; a number with more than five digits keeps them all.
    return QStringLiteral("OL-") + QString::number(number).rightJustified(5, u'0') + QStringLiteral(" :") + from +
           u' ' + (date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString()) +
           QStringLiteral(" - ") + (subject.isEmpty() ? QStringLiteral("No subject stated -- kv") : subject);
}

TfmTranslateFiles::TfmTranslateFiles(Modules& modules) : Module("TfmTranslateFiles"), m_(modules) {
    tFiles.setIndexName(QStringLiteral("xID"));
    tOL.setIndexName(QStringLiteral("xSID"));
    qFiles.setSql(QStringLiteral("select * from Files where FileName=:fName"));
    drive = dosDrive(m_.fs().currentDir());
}

int TfmTranslateFiles::fileNameWidth() const {
    const TableDef& def = tFiles.definition();
    return def.fields[def.fieldIndex("FileName")].width;
}

void TfmTranslateFiles::btnSetFiles() {
    const QString base = m_.greetings().baseFolderHost();
    for (Table* t : {&tFiles, &tOL}) {
        t->close();
        t->setDatabaseName(base);
    }
    qFiles.close();
    qFiles.setDatabaseName(base);
    filesFolder = workingFolderOn(drive);
}

void TfmTranslateFiles::btnTranslateAllFiles() {
    btnSetFiles();
    btnTranslateEX();
    btnTranslatePPT();
    btnTranslateOL();
}

void TfmTranslateFiles::listWorkingFolder() {
    files.clear();
    if (m_.fs().isDir(filesFolder))
        files = m_.fs().listFiles(filesFolder, QStringLiteral(";*.txt"));
}

void TfmTranslateFiles::btnTranslateEX() {
    translateOfficeFiles(QStringLiteral("[ex]"), QStringLiteral("EX: "));
}

void TfmTranslateFiles::btnTranslatePPT() {
    translateOfficeFiles(QStringLiteral("[pt]"), QStringLiteral("PP: "));
}

void TfmTranslateFiles::translateOfficeFiles(const QString& marker, const QString& prefix) {
    TfmFinishing& progress = m_.finishing();
    FileSystem& fs = m_.fs();
    progress.setProgress(0);
    tFiles.close();
    tFiles.setIndexName(QString());
    tFiles.open();
    listWorkingFolder();
    const QString folder = workingFolderOn(drive) + u'\\';
    const int width = fileNameWidth();
    // The files go once their rows' new names are committed, so that no row
    // is left naming a text file that is gone.
    QStringList renamed;
    {
        Batch batch;
        const qsizetype n = files.size();
        for (qsizetype i = 0; i < n; ++i) {
            progress.setProgress(int(i * 100 / n));
            const QString path = folder + files[i];
            // Only files whose name carries the marker are considered, and a listed file that has
            // since gone is passed over.
            if (!path.contains(marker) || !fs.isFile(path))
                continue;
            // An empty file gives an empty first line, so no original path is found and the file
            // is skipped.
            const QString original = originalPathOf(fs.readLines(path).value(0));
            const QString name = prefix + original;
            // A name the table cannot keep whole stays as it is, with its
            // text file, rather than naming another path.
            if (original.isEmpty() || name.size() > width || tFiles.findKey(name))
                continue;
            qFiles.close();
            // The file's path is matched in lower case. No match, or more than one matching row,
            // leaves the file and its row as they are.
            qFiles.setParam(QStringLiteral("fName"), path.toLower());
            qFiles.open();
            if (qFiles.recordCount() != 1)
                continue;
            qFiles.edit();
            qFiles.setField("FileName", name);
            // NeedsIndex is cleared so the renamed row is no longer marked as needing indexing.
            qFiles.setField("NeedsIndex", false);
            qFiles.post();
            renamed.append(path);
        }
    }
    qFiles.close();
    tFiles.close();
    // The files are deleted only after the batch has ended and both the query and the table are
    // closed.
    for (const QString& path : std::as_const(renamed))
        fs.removeFile(path);
}

void TfmTranslateFiles::btnTranslateOL() {
    TfmFinishing& progress = m_.finishing();
    FileSystem& fs = m_.fs();
    progress.setProgress(0);
    tFiles.close();
    // Rows are walked in xID order, and oID is searched through its xSID index by message number.
    tFiles.setIndexName(QStringLiteral("xID"));
    tFiles.open();
    tOL.close();
    tOL.setIndexName(QStringLiteral("xSID"));
    tOL.open();
    const int width = fileNameWidth();
    const int n = tFiles.recordCount();
    QStringList copies;
    {
        Batch batch;
        int i = 0;
        for (tFiles.first(); !tFiles.eof(); tFiles.next()) {
            ++i;
            // The loop only runs when there are rows, so n is at least 1 here; the product is
            // taken in 64 bits.
            progress.setProgress(int(qint64(i) * 100 / n));
            const QString current = tFiles.field("FileName").toString();
            const std::optional<int> number = mailFileNumber(current);
            // Rows that are not mail text files, or whose number has no oID row, keep their names.
            if (!number || !tOL.findKey(*number))
                continue;
            // Unlike translateOfficeFiles, which skips names that are too long, this cuts the mail
            // name to fit the FileName width.
            const QString name =
                fitField(mailItemName(*number, tOL.field("From").toString(), tOL.field("Date").toDate(),
                                      tOL.field("Subject").toString()),
                         width);
            // The old path is remembered and deleted after the batch; the isFile check passes over
            // copies that are already gone.
            copies.append(current);
            tFiles.edit();
            tFiles.setField("FileName", name);
            tFiles.setField("NeedsIndex", false);
            tFiles.post();
        }
    }
    tOL.close();
    tFiles.close();
    tFiles.setIndexName(QString());
    for (const QString& copy : std::as_const(copies))
        if (fs.isFile(copy))
            fs.removeFile(copy);
}

}  // namespace kv
