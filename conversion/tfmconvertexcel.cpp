/*
 * Converts each workbook marked NeedsIndex into a text file in the working folder. btnInitExcel
 * empties this pass's list, makes sure the folder exists and builds the column names once.
 * btnProcessExcelFiles then walks the NeedsIndex rows, opening each ".xls" name through the Excel
 * server and writing a "[[path]]" line followed by its distinct cell texts. Every workbook visited
 * is recorded in memHoldExcel, readable or not, and btnNullifyOriginals then clears NeedsIndex for
 * those rows. Unreadable workbooks are named through the conversion control; other server errors
 * go up to the caller.
 */
#include "conversion/tfmconvertexcel.h"

#include "conversion/tfmconversioncontrol.h"
#include "platform/core/folders.h"
#include "platform/core/sortedlist.h"
#include "platform/fs/dosfs.h"
#include "platform/office/excelserver.h"
#include "platform/office/officeerror.h"
#include "platform/store/batch.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

#include <QSet>

namespace kv {

QStringList excelColumnNames() {
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QStringList names;
    for (QChar c : letters)
        names.append(QString(c));
    // The two-letter names run AA..AZ, BA..BZ and so on, and the loop returns on reaching "IW".
    // The last name added is therefore "IV", giving 26 + 8×26 + 22 = 256 names.
    for (QChar first : letters) {
        for (QChar second : letters) {
            const QString name = QString(first) + second;
            if (name == QLatin1String("IW"))
                return names;
            names.append(name);
        }
    }
    return names;
}

QStringList workbookTexts(ExcelServer& excel, const QStringList& columns) {
    // Texts in the order met, each exact text once; sorting them in one go at
    // the end keeps the first of those equal but for case.
    QStringList met;
    QSet<QString> seen;
    const qsizetype sheets = excel.worksheetNames().size();
    for (int sheet = 0; sheet < sheets; ++sheet) {
        int emptyColumns = 0;
        for (const QString& column : columns) {
            int emptyCells = 0;
            bool hasText = false;
            // emptyCells counts the empty cells since the last text. With text only in rows 1 and
            // 25, rows 2 to 21 make twenty, so the column ends at row 21 and row 25 is never read.
            for (int row = 1; row <= TfmConvertExcel::rowLimit; ++row) {
                const QString text = excel.cellText(sheet, column + QString::number(row));
                if (text.isEmpty()) {
                    if (++emptyCells == TfmConvertExcel::emptyCellLimit)
                        break;
                    continue;
                }
                if (!seen.contains(text)) {
                    seen.insert(text);
                    met.append(text);
                }
                hasText = true;
                emptyCells = 0;
            }
            // A column counts as empty only when none of its rows held text. The count resets at
            // the next column with text and starts again at zero on each sheet.
            if (hasText)
                emptyColumns = 0;
            else if (++emptyColumns == TfmConvertExcel::emptyColumnLimit)
                break;
        }
    }
    SortedUniqueList sorted;
    sorted.addAll(met);
    return sorted.lines();
}

TfmConvertExcel::TfmConvertExcel(Modules& modules) : Module("TfmConvertExcel"), m_(modules) {
    tEligibleFiles.setFilter(QStringLiteral("NeedsIndex=true"));
    tEligibleFiles.setIndexName(QStringLiteral("xNeedsIndex"));
    qfiles.setSql(QStringLiteral("select * from files where FileName=:fName"));
}

QString TfmConvertExcel::textFileName(const QString& workbookPath) {
    const QString name = dosFileName(workbookPath);
    // The cap keeps chopped() within the name's length, as QString requires, so a three-character
    // name such as "a.x" gives just "[ex].txt".
    return name.chopped(qMin<qsizetype>(4, name.size())) + QStringLiteral("[ex].txt");
}

void TfmConvertExcel::btnInitExcel() {
    memHoldExcel.clear();
    btnPrepareRepository();
    btnCreateColumns();
    btnNext();
}

void TfmConvertExcel::btnPrepareRepository() {
    repositoryPath = workingFolderOn(m_.greetings().baseFolder);
    if (!m_.fs().isDir(repositoryPath))
        m_.fs().createFolder(repositoryPath);
}

void TfmConvertExcel::btnCreateColumns() {
    if (columnList.isEmpty())
        columnList = excelColumnNames();
}

void TfmConvertExcel::btnNext() {
    m_.finishing().setProgress(0);
    // Checked again here, so btnInitExcel with Excel switched off does the preparation but
    // converts nothing.
    if (m_.conversionControl().cbExcel)
        btnProcessExcelFiles();
}

void TfmConvertExcel::btnProcessExcelFiles() {
    tEligibleFiles.close();
    tEligibleFiles.setDatabaseName(m_.greetings().baseFolderHost());
    tEligibleFiles.open();
    const int rows = tEligibleFiles.recordCount();
    // With no rows, the table is closed and btnNullifyOriginals is not reached, since there is
    // nothing to clear.
    if (rows == 0) {
        tEligibleFiles.close();
        return;
    }
    TfmFinishing& progress = m_.finishing();
    progress.setProgress(0);
    progress.pbProgressVisible = true;
    progress.show();
    int visited = 0;
    for (tEligibleFiles.first(); !tEligibleFiles.eof(); tEligibleFiles.next()) {
        ++visited;
        const QString name = tEligibleFiles.field("FileName").toString();
        if (name.contains(QStringLiteral(".xls"))) {
            fldExcelFile = name;
            memHoldExcel.append(name);
            btnConvertExcelFile();
            fldExcelFile.clear();
        }
        // Counts every row, not just the workbooks: with 3 rows the bar shows 33, 66, then 100.
        progress.setProgress(visited * 100 / rows);
    }
    tEligibleFiles.close();
    btnNullifyOriginals();
}

void TfmConvertExcel::btnConvertExcelFile() {
    ExcelServer& excel = m_.excel();
    struct Closer {
        ExcelServer& excel;
        ~Closer() { excel.closeWorkbook(); }
    } closer{excel};
    QStringList texts;
    try {
        excel.openWorkbook(m_.fs().toHost(fldExcelFile));
        texts = workbookTexts(excel, columnList);
    } catch (const UnreadableDocument& e) {
        // A workbook that cannot be read gets no text file; its NeedsIndex is
        // cleared with the others', so it does not stop every later exit.
        m_.conversionControl().skipUnreadable(fldExcelFile, e.reason());
        return;
    }
    Memo2 = QStringList{QStringLiteral("[[") + fldExcelFile + QStringLiteral("]]")};
    // A cell text that holds line breaks takes several lines.
    for (QString text : std::as_const(texts)) {
        // "\r\n" is replaced first; doing "\r" first would turn "a\r\nb" into "a\n\nb" and add an
        // empty line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        Memo2.append(text.split(u'\n'));
    }
    btnWriteFile();
}

void TfmConvertExcel::btnWriteFile() {
    m_.fs().writeText(dosJoin(repositoryPath, textFileName(fldExcelFile)), Memo2.join(u'\n') + u'\n');
}

void TfmConvertExcel::btnNullifyOriginals() {
    qfiles.close();
    qfiles.setDatabaseName(m_.greetings().baseFolderHost());
    {
        Batch batch;
        for (const QString& path : std::as_const(memHoldExcel)) {
            qfiles.close();
            // Rows are keyed by lower-case path, so the parameter is lowered to match. A path with
            // no row is passed over.
            qfiles.setParam(QStringLiteral("fName"), path.toLower());
            qfiles.open();
            if (qfiles.eof())
                continue;
            qfiles.edit();
            qfiles.setField("NeedsIndex", false);
            qfiles.post();
        }
    }
    qfiles.close();
}

}  // namespace kv
