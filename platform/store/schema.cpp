// The table definitions and the installation step that creates empty table files.
#include "platform/store/schema.h"

#include "platform/core/error.h"
#include "platform/store/connection.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kv {

namespace {

// Builds a FieldDef with cutToWidth and appendable false and no tally; a definition that needs
// those flags sets them on the returned copy, as the ix and Qb definitions do.
FieldDef field(const QString& name, FieldType type, int width = 0, bool required = false,
               QVariant defaultValue = {}) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.width = width;
    f.required = required;
    f.defaultValue = std::move(defaultValue);
    return f;
}

// Builds the five definitions in the order tableDefinitions() promises: Directory, Files, ix, Qb,
// oID. It runs once, from the function-local static in tableDefinitions().
QList<TableDef> buildDefinitions() {
    QList<TableDef> defs;

    // Folder paths are stored as the folder list gives them; 255 characters hold any
    // folder whose files still fit the 150 characters of Files.FileName.
    TableDef directory;
    directory.name = QStringLiteral("Directory");
    directory.fields = {field(QStringLiteral("Directory"), FieldType::String, 255),
                        field(QStringLiteral("Valid"), FieldType::Boolean)};
    directory.primaryKey = {QStringLiteral("Directory")};
    defs.append(directory);

    TableDef files;
    files.name = QStringLiteral("Files");
    // FieldName is required, so posting a Files record with it empty fails. It is also the primary
    // key, so each path has at most one record.
    files.fields = {field(QStringLiteral("FileName"), FieldType::String, 150, true),
                    field(QStringLiteral("ID"), FieldType::AutoIncrement),
                    field(QStringLiteral("Modified"), FieldType::DateTime),
                    field(QStringLiteral("Size"), FieldType::Integer),
                    // A file entered by the scan needs converting and indexing.
                    field(QStringLiteral("NeedsIndex"), FieldType::Boolean, 0, false, true),
                    field(QStringLiteral("Selected"), FieldType::Boolean)};
    files.primaryKey = {QStringLiteral("FileName")};
    // Each secondary index lists the fields it orders by; Table::setIndexName finds an index here
    // by its name, in any case.
    files.secondaryIndexes = {{QStringLiteral("xID"), {QStringLiteral("ID")}},
                              {QStringLiteral("xNeedsIndex"), {QStringLiteral("NeedsIndex")}},
                              {QStringLiteral("xSelected"), {QStringLiteral("Selected")}}};
    defs.append(files);

    TableDef ix;
    ix.name = QStringLiteral("ix");
    // References is built apart so that its appendable flag and its tally can be set before it
    // joins ix.fields; its tally names Count, the integer field of the same table.
    FieldDef references = field(QStringLiteral("References"), FieldType::Memo);
    // The indexer appends one posting at a time to lists that grow with the collection.
    references.appendable = true;
    references.tally = QStringLiteral("Count");
    ix.fields = {field(QStringLiteral("Word"), FieldType::String, 30),
                 field(QStringLiteral("Count"), FieldType::Integer), references};
    ix.primaryKey = {QStringLiteral("Word")};
    defs.append(ix);

    TableDef qb;
    qb.name = QStringLiteral("Qb");
    FieldDef itemKey = field(QStringLiteral("ItemKey"), FieldType::String, 20, true);
    // The query words are copied here cut to the field's width; the full word stays
    // in the word index.
    itemKey.cutToWidth = true;
    // Qb has no primary key, so its records keep insertion order and a Table on it has no key for
    // findKey or findNearest unless an index is chosen.
    qb.fields = {field(QStringLiteral("Count"), FieldType::Integer, 0, true), itemKey,
                 field(QStringLiteral("IDList"), FieldType::Memo)};
    defs.append(qb);

    TableDef oid;
    oid.name = QStringLiteral("oID");
    oid.fields = {field(QStringLiteral("oID"), FieldType::String, 48),
                  field(QStringLiteral("KVid"), FieldType::AutoIncrement),
                  field(QStringLiteral("From"), FieldType::String, 100),
                  field(QStringLiteral("Date"), FieldType::Date),
                  field(QStringLiteral("Subject"), FieldType::String, 100)};
    // The key pairs oID with KVid, so one oID may occur once for each KVid; xSID orders by KVid
    // alone.
    oid.primaryKey = {QStringLiteral("oID"), QStringLiteral("KVid")};
    oid.secondaryIndexes = {{QStringLiteral("xSID"), {QStringLiteral("KVid")}}};
    defs.append(oid);

    return defs;
}

// Builds the table in a file of its own name, so that a half-made file never
// appears under the table's name.
void createTableFile(const TableDef& def, const QString& tempPath) {
    // Removes anything a broken earlier run left under this temporary name, so SQLITE_OPEN_CREATE
    // starts from an empty file.
    QFile::remove(tempPath);
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(tempPath);
    int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    QString failure;
    if (rc == SQLITE_OK) {
        QStringList statements = store_detail::createStatements(def);
        // WAL mode is set before the table is created; SQLite keeps this journal mode in the
        // database file, so later handles open the file in write-ahead mode too.
        statements.prepend(QStringLiteral("PRAGMA journal_mode=WAL"));
        for (const QString& sql : statements) {
            char* message = nullptr;
            if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) !=
                SQLITE_OK) {
                // The text sqlite3_exec allocated is preferred over the handle's message, and it
                // is freed with sqlite3_free, which accepts null.
                failure = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
                sqlite3_free(message);
                break;
            }
        }
    } else {
        // A failed open may still hand back a handle that carries the error text; without a handle
        // only the return code's generic text is available.
        failure = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    // Runs on every path, including a failed open; sqlite3_close on a null handle does nothing.
    sqlite3_close(db);
    if (!failure.isEmpty()) {
        // The half-built temporary file is removed before the error is thrown, so no temporary
        // file stays behind.
        QFile::remove(tempPath);
        throw Error(QStringLiteral("Cannot create table %1 (%2): %3")
                        .arg(def.fileName(), tempPath, failure));
    }
}

}  // namespace

// Two passes: an exact match first, then one that ignores case, so an exact spelling wins when two
// names differ only in case. "FileName" is found in the first pass, "filename" only in the second.
int TableDef::fieldIndex(QAnyStringView fieldName) const {
    // Callers mostly spell the names as declared: look for that first.
    for (int i = 0; i < fields.size(); ++i)
        if (QAnyStringView::equal(fields[i].name, fieldName)) return i;
    for (int i = 0; i < fields.size(); ++i)
        if (QAnyStringView::compare(fields[i].name, fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Gives the first AutoIncrement field: in the definitions built above, Files.ID and oID.KVid; the
// other tables give -1.
int TableDef::autoIncrementField() const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].type == FieldType::AutoIncrement) return i;
    return -1;
}

// The pointer points into secondaryIndexes, so it stays valid while this TableDef lives; those
// from tableDefinitions() live until the program ends.
const IndexDef* TableDef::secondaryIndex(const QString& indexName) const {
    for (const IndexDef& index : secondaryIndexes)
        if (index.name.compare(indexName, Qt::CaseInsensitive) == 0) return &index;
    return nullptr;
}

const QList<TableDef>& tableDefinitions() {
    // Built on the first call only, and C++ makes that initialisation thread-safe; references into
    // the list stay valid afterwards.
    static const QList<TableDef> defs = buildDefinitions();
    return defs;
}

const TableDef& tableDefinition(const QString& name) {
    // Example: " files.dat " is trimmed to "files.dat", loses ".dat" (any case) to give "files",
    // and matches "Files". The error quotes the name as it was given.
    QString bare = name.trimmed();
    if (bare.endsWith(QStringLiteral(".DAT"), Qt::CaseInsensitive)) bare.chop(4);
    for (const TableDef& def : tableDefinitions())
        if (def.name.compare(bare, Qt::CaseInsensitive) == 0) return def;
    throw Error(QStringLiteral("There is no table named \"%1\"").arg(name));
}

QStringList tableFileNames() {
    QStringList names;
    for (const TableDef& def : tableDefinitions()) names.append(def.fileName());
    return names;
}

void createTables(const QString& hostFolder) {
    const QDir folder(hostFolder);
    // isDir() is false both for a missing path and for a plain file, so either throws before any
    // table file is made.
    if (!QFileInfo(hostFolder).isDir())
        throw Error(QStringLiteral("Cannot create the tables: folder %1 does not exist")
                        .arg(hostFolder));
    for (const TableDef& def : tableDefinitions()) {
        const QString finalPath = folder.absoluteFilePath(def.fileName());
        // exists() follows links; a dangling link is caught by link() below.
        if (QFileInfo::exists(finalPath)) continue;
        // The process id keeps two installers running at once from using the same temporary file.
        const QString tempPath = finalPath + QStringLiteral(".new-%1").arg(::getpid());
        createTableFile(def, tempPath);
        // link() never replaces an existing file: a table that appeared meanwhile stays.
        const QByteArray from = QFile::encodeName(tempPath);
        const QByteArray to = QFile::encodeName(finalPath);
        const int linked = ::link(from.constData(), to.constData());
        // errno is saved at once, because unlink() below may overwrite it.
        const int linkError = errno;
        ::unlink(from.constData());
        // EEXIST means a file took the table's name between the exists() check and link(); that
        // file is kept and this counts as success. The temporary name is unlinked in every case,
        // so only the table's own name is left on the file.
        if (linked != 0 && linkError != EEXIST)
            throw Error(QStringLiteral("Cannot create table %1: %2")
                            .arg(finalPath, QString::fromLocal8Bit(std::strerror(linkError))));
    }
}

QStringList upgradeTables(const QString& hostFolder) {
    QStringList upgraded;
    for (const TableDef& def : tableDefinitions()) {
        // Only tables for which store_detail::isSplit holds are considered here.
        if (!store_detail::isSplit(def)) continue;
        const QString path = QDir(hostFolder).absoluteFilePath(def.fileName());
        // A missing file is skipped: making it is createTables()'s step.
        if (!QFileInfo(path).isFile()) continue;
        // No handle of any program may have the table open meanwhile.
        const store_detail::FileLock lock(path, def.fileName(), store_detail::LockMode::Exclusive);
        sqlite3* db = nullptr;
        const QByteArray name = QFile::encodeName(path);
        try {
            // Opened without SQLITE_OPEN_CREATE, so a file that vanished since the check fails
            // instead of coming back empty.
            if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                throw Error(QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open"));
            // SQLite waits up to five seconds for its own locks before a statement gives up as
            // busy.
            sqlite3_busy_timeout(db, 5000);
            // The two cases are tried in this order, and each file gets at most one of them; a
            // file in neither case is left out of the returned list.
            if (store_detail::hasEarlierLayout(db, def)) {
                store_detail::upgradeLayout(db, def);
                upgraded.append(def.fileName());
            } else if (store_detail::lacksPendingAppends(db, def)) {
                store_detail::addPendingAppends(db, def);
                upgraded.append(def.fileName());
            }
        } catch (const Error& e) {
            sqlite3_close(db);
            throw Error(QStringLiteral("Table %1 (%2) could not be upgraded: %3")
                            .arg(def.fileName(), path, e.message()));
        }
        sqlite3_close(db);
    }
    return upgraded;
}

}  // namespace kv
