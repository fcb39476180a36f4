// Renames the Office items in the file table after the conversions at exit,
// so that queries list workbooks, presentations and mail by their own names.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QDate>
#include <QStringList>

#include <optional>

namespace kv {

class Modules;

// `text` cut to at most `width` characters (a pair of surrogates is never
// split), as a table field of that width keeps it.
QString fitField(const QString& text, int width);

// The original's path named by the first line of an Office text file: the
// text between its first "[[" and the first "]]" after that; empty when there
// is no such pair.
QString originalPathOf(const QString& firstLine);

// The number of a mail text file from its path: the digits between
// "qorawork\" and the "[ol]" that follows them ("c:\qorawork\12[ol].txt" is
// 12); nothing for any other name.
std::optional<int> mailFileNumber(const QString& path);

// The file table's name of message `number`: "OL-", the number with leading
// zeros to five digits, " :", sender, " ", date in the short date format,
// " - ", subject (an empty one "No subject stated -- kv").
QString mailItemName(int number, const QString& from, const QDate& date, const QString& subject);

class TfmTranslateFiles : public Module {
    Q_OBJECT
public:
    explicit TfmTranslateFiles(Modules& modules);

    Table tFiles{"Files"};
    Table tOL{"oID"};
    Query qFiles;                // one Files.DAT row by path
    QString drive;               // the drive picker: the working folder's drive
    QString filesFolder;         // the file list's folder
    QStringList files;           // the file list: its "*.txt" files

    void btnTranslateAllFiles();
    void btnSetFiles();
    void btnTranslateEX();
    void btnTranslatePPT();
    void btnTranslateOL();

private:
    // Gives the rows of the working folder's text files that carry `marker`
    // the name `prefix` + their original's path, and deletes those files.
    void translateOfficeFiles(const QString& marker, const QString& prefix);
    void listWorkingFolder();
    int fileNameWidth() const;

    Modules& m_;
};

}  // namespace kv
