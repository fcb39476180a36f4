/*
 * Keeps a one-to-one pairing of documents and copy names for each working folder. The pairing is
 * stored in the folder's tab-separated list and cached under the lower-cased folder. pathIn and
 * lookUp answer a document that lies in the folder itself without the list; for any other document
 * both go through load. Only pathIn writes, appending the list line before updating the cache.
 */
#include "conversion/copynames.h"

#include "platform/fs/dosfs.h"

namespace kv {

const QString CopyNames::listName = QStringLiteral("copynames.lst");

QString plainCopyName(const QString& document) {
    const QString name = dosFileName(document);
    // qMin keeps chopped in range: "report.doc" gives "report.txt", while a two-character name
    // such as "ab" is dropped whole, giving "txt".
    return name.chopped(qMin<qsizetype>(3, name.size())) + QStringLiteral("txt");
}

CopyNames::Folder& CopyNames::load(const QString& folder) {
    const QString key = folder.toLower();
    const QString list = dosJoin(folder, listName);
    auto known = folders_.find(key);
    // A folder emptied since (the clean-up at exit, the maintenance program)
    // starts afresh.
    if (known != folders_.end() && (fs_.isFile(list) || known->nameOf.isEmpty()))
        return *known;
    // With no list file, this empty Folder replaces the cached one, so names held before are
    // forgotten.
    Folder loaded;
    if (fs_.isFile(list)) {
        // A line cut short by a crash has no tab and is passed over.
        for (const QString& line : fs_.readLines(list)) {
            const qsizetype tab = line.indexOf(u'\t');
            // A tab first means an empty name and a tab last means an empty document; both lines
            // are skipped.
            if (tab <= 0 || tab == line.size() - 1)
                continue;
            const QString name = line.left(tab);
            const QString document = line.mid(tab + 1).toLower();
            // The first line to claim a name or a document wins, which keeps the two maps
            // one-to-one.
            if (loaded.holderOf.contains(name.toLower()) || loaded.nameOf.contains(document))
                continue;
            loaded.nameOf.insert(document, name);
            loaded.holderOf.insert(name.toLower(), document);
        }
    }
    return folders_[key] = loaded;
}

QString CopyNames::lookUp(const QString& folder, const QString& document) {
    const QString plain = plainCopyName(document);
    if (dosFolderPart(document).compare(folder, Qt::CaseInsensitive) == 0)
        return dosJoin(folder, plain);
    Folder& f = load(folder);
    if (const auto held = f.nameOf.constFind(document.toLower()); held != f.nameOf.constEnd())
        return dosJoin(folder, *held);
    // An unheld plain name is the one pathIn would take first.
    return f.holderOf.contains(plain.toLower()) ? QString() : dosJoin(folder, plain);
}

QString CopyNames::pathIn(const QString& folder, const QString& document) {
    const QString plain = plainCopyName(document);
    if (dosFolderPart(document).compare(folder, Qt::CaseInsensitive) == 0)
        return dosJoin(folder, plain);
    Folder& f = load(folder);
    const QString key = document.toLower();
    if (const auto held = f.nameOf.constFind(key); held != f.nameOf.constEnd())
        return dosJoin(folder, *held);

    QString name = plain;
    const qsizetype dot = plain.lastIndexOf(u'.');
    // With report.txt and report~2.txt held, n runs to 3 and the copy gets report~3.txt.
    for (int n = 2; f.holderOf.contains(name.toLower()); ++n)
        name = plain.left(dot) + u'~' + QString::number(n) + plain.mid(dot);
    // The folder must exist before the list can be appended to, so a first copy in a new folder
    // still records its name.
    if (!fs_.isDir(folder))
        fs_.createFolder(folder);
    // The list keeps the document as given; load lower-cases it when it reads the line back.
    fs_.appendText(dosJoin(folder, listName), name + u'\t' + document + u'\n');
    f.nameOf.insert(key, name);
    f.holderOf.insert(name.toLower(), key);
    return dosJoin(folder, name);
}

}  // namespace kv
