// The names of the text copies in a working folder. A copy is named after its
// document (the file name less its last three characters, plus "txt"); when
// another document already holds that name (report.doc in two folders,
// page.rtf beside page.odt) the later one gets "report~2.txt", and so on.
// Who holds which name is kept in a small list in the folder itself, so the
// names stay the same from run to run and go with the copies when the folder
// is emptied.
#pragma once

#include <QHash>
#include <QString>

namespace kv {

class FileSystem;

class CopyNames {
public:
    explicit CopyNames(FileSystem& fs) : fs_(fs) {}

    // The path of the document's copy in folder, taking a name for it when it
    // has none yet. A document inside folder is its own copy's name.
    QString pathIn(const QString& folder, const QString& document);
    // The path the document's copy in folder has or would have, without
    // taking a name; empty when another document holds its plain name.
    QString lookUp(const QString& folder, const QString& document);

    // The list's file name inside the folder.
    static const QString listName;

private:
    struct Folder {
        QHash<QString, QString> nameOf;   // lower-case document -> copy name
        QHash<QString, QString> holderOf;  // lower-case copy name -> lower-case document
    };
    Folder& load(const QString& folder);

    FileSystem& fs_;
    QHash<QString, Folder> folders_;  // by lower-case folder
};

// "report.txt" for "c:\docs\report.doc": the file name less its last three
// characters, plus "txt".
QString plainCopyName(const QString& document);

}  // namespace kv
