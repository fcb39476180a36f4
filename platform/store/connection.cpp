// Table files: layout, flocks, the shared SQLite connections, record reads and writes,
// batches and the registry of pending changes.
#include "platform/store/connection.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::store_detail {

namespace {

// SQLite waits this long for another process's write to finish before it reports busy.
constexpr int kBusyTimeoutMs = 5000;

// Bytes of UTF-8 an appendable field keeps in its record, and in each piece after it.
// A piece stays within what SQLite keeps on one page of a key-ordered table (about
// 1000 bytes with 4 KiB pages), so appending never touches an overflow chain; the
// head is small so that the records of short lists stay small.
constexpr int kHeadBytes = 120;
// cutText measures both limits in bytes and never splits a character, so a piece may end a few
// bytes short of its limit.
constexpr int kPieceBytes = 960;

// Pending appends merged at once when the list grows this long: a few hundred indexed
// files, whose appends to the same words then go to each record once.
constexpr qint64 kMergeAfter = 100000;

// A split table's own record number column, which is also the "Row" column its piece tables refer
// to.
const QString kRowColumn = QStringLiteral("Row");

// An invalid QVariant and a null one both count as an empty field; bindField writes either as SQL
// NULL.
bool isEmpty(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Sets of fields (Record::unread, the set mask in update) are 64-bit masks with bit f standing for
// field f.
quint64 bit(int field) { return quint64(1) << field; }

// Counts Unicode code points: a surrogate pair counts once, and so does a lone surrogate. For "a"
// followed by an emoji, size() is 3 and the count is 2.
qsizetype codePointCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

// Takes whole code points only, so count 1 on an emoji followed by "b" returns both UTF-16 units
// of the emoji.
QString firstCodePoints(const QString& text, qsizetype count) {
    qsizetype i = 0;
    for (qsizetype taken = 0; i < text.size() && taken < count; ++i, ++taken)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    return text.left(i);
}

// Only these types are read as integers directly; toFieldValue gives doubles and strings their own
// checks.
bool isIntegerType(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Date is kept as ISO text, DateTime as milliseconds since the epoch, and Boolean as 0 or 1 (see
// bindField and columnValue).
QString sqlType(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Date:
        return QStringLiteral("TEXT");
    case FieldType::Integer:
    case FieldType::AutoIncrement:
    case FieldType::Boolean:
    case FieldType::DateTime:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

// For each appendable field, the record row keeps how many pieces follow the head and how many
// bytes the last part (the head, or else the last piece) holds.
QString piecesColumn(const FieldDef& f) { return f.name + QStringLiteral("$pieces"); }
QString tailColumn(const FieldDef& f) { return f.name + QStringLiteral("$tail"); }

// The indices come in field order. Database keeps them as splitFields_, and Record::splits follows
// the same order.
QList<int> appendableFields(const TableDef& def) {
    QList<int> fields;
    for (int f = 0; f < def.fields.size(); ++f)
        if (def.fields[f].appendable) fields.append(f);
    return fields;
}

QString joined(const QStringList& parts, const char* separator = ", ") {
    return parts.join(QLatin1String(separator));
}

// Table files open in one process, by device and inode: how many locks and SQLite
// connections use each, and the descriptors of released locks that must stay open
// until the last user is gone.
struct LockedFile {
    // users counts FileLocks and Database connections of the file together.
    int users = 0;
    // Closing any descriptor of a file drops the POSIX record locks that the process's SQLite
    // connections hold on it. For that reason a released flock descriptor waits here until the
    // last user is gone.
    std::vector<int> parked;
};

// A function-local static: one mutex for the whole process, shared by all threads, unlike the
// thread_local registries below.
std::mutex& lockedFilesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keyed by device and inode, so two paths to the same file share one entry.
std::map<std::pair<quint64, quint64>, LockedFile>& lockedFiles() {
    static std::map<std::pair<quint64, quint64>, LockedFile> files;
    return files;
}

// operator[] creates the entry for the first user.
void retainFile(quint64 device, quint64 inode) {
    std::lock_guard guard(lockedFilesMutex());
    ++lockedFiles()[{device, inode}].users;
}

// A parked descriptor of the file, taken by a new lock as one more user instead of a
// descriptor of its own: while a KeepConnections scope keeps a file's connection (a
// user) alive, every handle opened and closed would otherwise park one more; -1 when
// none is parked.
int takeParked(quint64 device, quint64 inode) {
    std::lock_guard guard(lockedFilesMutex());
    auto it = lockedFiles().find({device, inode});
    if (it == lockedFiles().end() || it->second.parked.empty()) return -1;
    const int fd = it->second.parked.back();
    it->second.parked.pop_back();
    // The reused descriptor joins as a user because releaseFile drops one user again when the lock
    // is released.
    ++it->second.users;
    return fd;
}

// Drops one user; `fd` (or -1) is parked, and every parked descriptor is closed with
// the last user.
void releaseFile(quint64 device, quint64 inode, int fd) {
    std::lock_guard guard(lockedFilesMutex());
    auto it = lockedFiles().find({device, inode});
    // With no entry there is no user left whose locks could be lost, so the descriptor is closed
    // at once.
    if (it == lockedFiles().end()) {
        if (fd >= 0) ::close(fd);
        return;
    }
    if (fd >= 0) it->second.parked.push_back(fd);
    // Only the last user, whether a lock or a connection, closes the parked descriptors and
    // removes the entry.
    if (--it->second.users > 0) return;
    for (int parked : it->second.parked) ::close(parked);
    lockedFiles().erase(it);
}

// Never waits. A lock held elsewhere fails at once with EWOULDBLOCK, and EINTR is retried so that
// a signal is not taken for a failure.
int flockNoWait(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The SQLite connections of this thread, by table file.
std::map<std::pair<quint64, quint64>, std::weak_ptr<Database>>& openDatabases() {
    // thread_local, to match SQLITE_OPEN_NOMUTEX in the Database constructor. The weak_ptr means
    // the registry alone never keeps a connection open.
    thread_local std::map<std::pair<quint64, quint64>, std::weak_ptr<Database>> databases;
    return databases;
}

// Connections a KeepConnections scope keeps alive after their last handle closed.
struct KeptConnections {
    // depth counts nested scopes; kept holds strong references until the outermost scope ends.
    int depth = 0;
    std::vector<std::shared_ptr<Database>> kept;
};

KeptConnections& keptConnections() {
    thread_local KeptConnections state;
    return state;
}

// Per thread: how deep Batch scopes are nested, whether an inner one ended by an exception, and
// the connections whose transactions the outermost scope commits or rolls back, in the order they
// joined.
struct BatchState {
    int depth = 0;
    bool innerFailed = false;
    std::vector<std::shared_ptr<Database>> joined;
};

BatchState& batchState() {
    thread_local BatchState state;
    return state;
}

// A handle with changes not yet posted, and the function that discards them; cancelAllPending
// calls each one.
struct PendingHandle {
    void* handle;
    void (*cancel)(void*);
};

std::vector<PendingHandle>& pendingHandles() {
    thread_local std::vector<PendingHandle> handles;
    return handles;
}

// Binds a canonical value of a field of type `type`; SQLite's result code.
int bindField(sqlite3_stmt* stmt, int position, FieldType type, const QVariant& value) {
    // An empty value becomes NULL whatever the field's type.
    if (isEmpty(value)) return sqlite3_bind_null(stmt, position);
    switch (type) {
    case FieldType::String:
    case FieldType::Memo: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, position, text.constData(), quint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case FieldType::Integer:
    case FieldType::AutoIncrement:
        // toLongLong binds all 64 bits, while columnValue reads Integer back as int; toFieldValue
        // keeps posted values within 32 bits.
        return sqlite3_bind_int64(stmt, position, value.toLongLong());
    case FieldType::Boolean:
        return sqlite3_bind_int(stmt, position, value.toBool() ? 1 : 0);
    case FieldType::DateTime:
        // As read from the file (Record), or as a caller gave it.
        if (value.typeId() == QMetaType::LongLong)
            return sqlite3_bind_int64(stmt, position, value.toLongLong());
        // Stored as milliseconds since the epoch, so only the instant is kept, not the zone.
        return sqlite3_bind_int64(stmt, position, value.toDateTime().toMSecsSinceEpoch());
    case FieldType::Date: {
        // ISO 8601 text, which also sorts in date order.
        const QByteArray text = value.toDate().toString(Qt::ISODate).toUtf8();
        return sqlite3_bind_text64(stmt, position, text.constData(), quint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
    // Reached only for a FieldType value outside the cases above.
    return SQLITE_MISUSE;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the QByteArray may be a temporary.
int bindBytes(sqlite3_stmt* stmt, int position, const QByteArray& utf8) {
    return sqlite3_bind_text64(stmt, position, utf8.constData(), quint64(utf8.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Copies exactly the column's byte count rather than stopping at a terminator.
QByteArray columnBytes(sqlite3_stmt* stmt, int col) {
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                      sqlite3_column_bytes(stmt, col));
}

// Cut points of UTF-8 text into parts of at most `limit` bytes (the first at most
// `firstLimit`), never inside a character.
QList<QByteArray> cutText(const QByteArray& utf8, int firstLimit, int limit) {
    QList<QByteArray> parts;
    qsizetype start = 0;
    int room = firstLimit;
    while (start < utf8.size()) {
        // Moves the cut back over UTF-8 continuation bytes (10xxxxxx) to a character start, but
        // never below start + 1, so each part keeps at least one byte. Example with a limit of
        // 120: if a two-byte "é" starts at byte 119, end backs off from 120 to 119 and "é" opens
        // the next part.
        qsizetype end = std::min(utf8.size(), start + room);
        if (end < utf8.size())
            while (end > start + 1 && (uchar(utf8[end]) & 0xC0) == 0x80) --end;
        parts.append(utf8.mid(start, end - start));
        start = end;
        // Only the first part has firstLimit; every later part gets the full limit.
        room = limit;
    }
    // Empty input gives no parts at all.
    return parts;
}

// A statement for one-off use outside a Database (installation, upgrade, repair).
class OneStatement {
public:
    // Prepares at once and throws Error with SQLite's message on failure. The destructor finalizes
    // even a statement left null, which sqlite3_finalize accepts.
    OneStatement(sqlite3* db, const QString& sql) : db_(db) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr) != SQLITE_OK)
            fail();
    }
    ~OneStatement() { sqlite3_finalize(stmt_); }
    OneStatement(const OneStatement&) = delete;
    OneStatement& operator=(const OneStatement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    // true for a row and false when done; any other result throws.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
    }
    [[noreturn]] void fail() const { throw Error(QString::fromUtf8(sqlite3_errmsg(db_))); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// sqlite3_exec runs every statement in sql. Its message belongs to SQLite and is freed before the
// throw.
void execOn(sqlite3* db, const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw Error(text);
    }
}

}  // namespace

QString inUseMessage(const QString& tableFile) {
    return QStringLiteral("Table %1 is in use: another handle or program has it open")
        .arg(tableFile);
}

// Doubles inner quotes and wraps the identifier, so a"b becomes "a""b".
QString quoted(const QString& identifier) {
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Returns the type toFieldValue produces, except for DateTime: readRow keeps that as raw
// milliseconds, and fieldValue converts it later.
QVariant columnValue(sqlite3_stmt* stmt, int col, FieldType type) {
    if (sqlite3_column_type(stmt, col) == SQLITE_NULL) return {};
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                 sqlite3_column_bytes(stmt, col));
    case FieldType::Integer:
    case FieldType::AutoIncrement:
        return static_cast<int>(sqlite3_column_int64(stmt, col));
    case FieldType::Boolean:
        return sqlite3_column_int(stmt, col) != 0;
    case FieldType::DateTime:
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(stmt, col));
    case FieldType::Date:
        // Text that is not ISO gives an invalid QDate.
        return QDate::fromString(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col))),
            Qt::ISODate);
    }
    return {};
}

// Turns a DateTime still in its stored form (from readRow) into a local QDateTime; any other value
// passes through unchanged.
QVariant fieldValue(const TableDef& def, int field, const QVariant& value) {
    if (def.fields[field].type == FieldType::DateTime && value.typeId() == QMetaType::LongLong)
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong());
    return value;
}

// A table with any appendable field is split: its records live in NAME$rows, and the view made by
// viewStatement takes the table's own name.
bool isSplit(const TableDef& def) {
    for (const FieldDef& f : def.fields)
        if (f.appendable) return true;
    return false;
}

// Database reads and writes this table directly (recordSource_), not the view.
QString recordTable(const TableDef& def) {
    return isSplit(def) ? def.name + QStringLiteral("$rows") : def.name;
}

// For example, field Words of table Index gives Index$Words.
QString pieceTable(const TableDef& def, int field) {
    return def.name + QLatin1Char('$') + def.fields[field].name;
}

QString piecesColumnName(const FieldDef& f) { return piecesColumn(f); }

QString pendingTable(const TableDef& def) { return def.name + QStringLiteral("$pending"); }

// Only the first appendable field that names a tally field is tallied; the result is -1 when there
// is none.
int talliedField(const TableDef& def) {
    for (int f = 0; f < def.fields.size(); ++f)
        if (def.fields[f].appendable && !def.fields[f].tally.isEmpty()) return f;
    return -1;
}

// Records first, then one piece table per appendable field, then the pending table; removeAll
// empties each of them.
QStringList layoutTables(const TableDef& def) {
    QStringList tables{recordTable(def)};
    for (int f : appendableFields(def)) tables.append(pieceTable(def, f));
    if (talliedField(def) >= 0) tables.append(pendingTable(def));
    return tables;
}

// Empty when no SQL index stands behind the name. That is the case with no primary key, with an
// unknown index name, or with a one-field index on the auto-increment field, which is the rowid
// and is indexed already.
QString sqlIndexName(const TableDef& def, const QString& indexName) {
    if (indexName.isEmpty()) {
        if (def.primaryKey.isEmpty()) return {};
        return def.name + QStringLiteral("$primary");
    }
    const IndexDef* index = def.secondaryIndex(indexName);
    if (!index) return {};
    const int autoInc = def.autoIncrementField();
    if (index->fields.size() == 1 && autoInc >= 0 &&
        def.fieldIndex(index->fields.first()) == autoInc)
        return {};
    return def.name + QLatin1Char('$') + index->name;
}

namespace {

// One row per append, with the key and the text but no count. The view and mergePending count the
// rows per key.
QString pendingTableStatement(const TableDef& def) {
    // Appended to at the end only: a file's appends write a few pages, whatever the
    // number of records they go to.
    return QStringLiteral("CREATE TABLE %1 (\"Seq\" INTEGER PRIMARY KEY, \"Key\" TEXT NOT NULL, "
                          "\"Text\" TEXT NOT NULL) STRICT")
        .arg(quoted(pendingTable(def)));
}

QString viewStatement(const TableDef& def) {
    const int tallied = talliedField(def);
    // Pending appends are read only with a tallied field and a one-field primary key, since
    // waiting rows are matched by one key value.
    const int tally = tallied >= 0 ? def.fieldIndex(def.fields[tallied].tally) : -1;
    const int key = def.primaryKey.size() == 1 ? def.fieldIndex(def.primaryKey.first()) : -1;
    const bool pending = tallied >= 0 && key >= 0;
    // Each text put back together: the head, then the pieces in order of their numbers,
    // one after the other (a recursive join, whose order is fixed, where an aggregate's
    // would not be).
    auto assembled = [&](int f) {
        return QStringLiteral("(WITH RECURSIVE part(seq, acc) AS (SELECT 0, r.%1 UNION ALL "
                              "SELECT p.\"Seq\", part.acc || p.\"Text\" FROM part JOIN %2 p "
                              "ON p.\"Row\" = r.\"Row\" AND p.\"Seq\" = part.seq + 1) "
                              "SELECT acc FROM part ORDER BY seq DESC LIMIT 1)")
            .arg(quoted(def.fields[f].name), quoted(pieceTable(def, f)));
    };
    QStringList recordColumns, pendingColumns;
    for (int f = 0; f < def.fields.size(); ++f) {
        const QString name = quoted(def.fields[f].name);
        QString column = def.fields[f].appendable ? assembled(f) : QStringLiteral("r.") + name;
        // The tallied text gets the waiting texts after its own; nullif turns an all-empty result
        // back into an empty field.
        if (pending && f == tallied)
            column = QStringLiteral("nullif(coalesce(%1, '') || coalesce(w.\"Text\", ''), '')").arg(column);
        else if (pending && f == tally)
            column = QStringLiteral("CASE WHEN w.n IS NULL THEN %1 ELSE coalesce(%1, 0) + w.n END").arg(column);
        recordColumns.append(column + QStringLiteral(" AS ") + name);
        // Rows for keys that have no record yet carry only the key, the count and the text; every
        // other field is NULL.
        QString waiting = QStringLiteral("NULL");
        if (f == key) waiting = QStringLiteral("w.\"Key\"");
        if (f == tally) waiting = QStringLiteral("w.n");
        if (f == tallied) waiting = QStringLiteral("nullif(w.\"Text\", '')");
        pendingColumns.append(waiting + QStringLiteral(" AS ") + name);
    }
    const QString records = quoted(recordTable(def));
    if (!pending)
        return QStringLiteral("CREATE VIEW %1 AS SELECT %2 FROM %3 r")
            .arg(quoted(def.name), joined(recordColumns), records);
    // Appends still waiting in the list of pending appends count as made: per key, their
    // number and their texts in the order they were appended (a window ordered by
    // number, whose last row holds them all); a key without a record yet is one more.
    return QStringLiteral(
               "CREATE VIEW %1 AS WITH waiting AS (SELECT \"Key\", n, \"Text\" FROM (SELECT "
               "\"Key\", \"Seq\", count(*) OVER k AS n, group_concat(\"Text\", '') OVER k AS "
               "\"Text\", max(\"Seq\") OVER (PARTITION BY \"Key\") AS last FROM %2 WINDOW k AS "
               "(PARTITION BY \"Key\" ORDER BY \"Seq\")) WHERE \"Seq\" = last) "
               "SELECT %3 FROM %4 r LEFT JOIN waiting w ON w.\"Key\" = r.%5 "
               "UNION ALL SELECT %6 FROM waiting w WHERE NOT EXISTS (SELECT 1 FROM %4 WHERE %5 = w.\"Key\")")
        .arg(quoted(def.name), quoted(pendingTable(def)), joined(recordColumns), records,
             quoted(def.fields[key].name), joined(pendingColumns));
}

}  // namespace

// Returns, in order, the record table, the piece tables, the indexes, the pending table and the
// view. The view comes last because it refers to the others.
QStringList createStatements(const TableDef& def) {
    const bool split = isSplit(def);
    QStringList columns;
    // A split table's records are referred to by their pieces: the rowid is a column
    // of its own, which compaction (VACUUM) never renumbers.
    if (split) columns.append(quoted(kRowColumn) + QStringLiteral(" INTEGER PRIMARY KEY"));
    for (const FieldDef& f : def.fields) {
        QString column = quoted(f.name) + QLatin1Char(' ') + sqlType(f.type);
        // The auto-increment field is the rowid: numbers are never reused, and the
        // insertion order that breaks index ties is the numbering order.
        if (f.type == FieldType::AutoIncrement) column += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        if (f.required) column += QStringLiteral(" NOT NULL");
        columns.append(column);
    }
    const QList<int> appendable = appendableFields(def);
    for (int f : appendable) {
        // Both start at 0, the split of an empty field (update treats pieces 0 and tail 0 as
        // empty).
        columns.append(quoted(piecesColumn(def.fields[f])) + QStringLiteral(" INTEGER NOT NULL DEFAULT 0"));
        columns.append(quoted(tailColumn(def.fields[f])) + QStringLiteral(" INTEGER NOT NULL DEFAULT 0"));
    }
    const QString table = quoted(recordTable(def));
    QStringList statements;
    // STRICT makes SQLite refuse a value whose storage type does not match the column.
    statements.append(QStringLiteral("CREATE TABLE %1 (%2) STRICT").arg(table, joined(columns)));
    for (int f : appendable)
        statements.append(QStringLiteral("CREATE TABLE %1 (\"Row\" INTEGER NOT NULL, \"Seq\" INTEGER "
                                         "NOT NULL, \"Text\" TEXT NOT NULL, PRIMARY KEY (\"Row\", "
                                         "\"Seq\")) STRICT, WITHOUT ROWID")
                              .arg(quoted(pieceTable(def, f))));
    auto indexColumns = [](const QStringList& fields) {
        QStringList names;
        for (const QString& f : fields) names.append(quoted(f));
        return joined(names);
    };
    if (!def.primaryKey.isEmpty())
        statements.append(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                              .arg(quoted(sqlIndexName(def, {})), table, indexColumns(def.primaryKey)));
    for (const IndexDef& index : def.secondaryIndexes) {
        const QString name = sqlIndexName(def, index.name);
        if (name.isEmpty()) continue;
        statements.append(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                              .arg(quoted(name), table, indexColumns(index.fields)));
    }
    if (talliedField(def) >= 0) statements.append(pendingTableStatement(def));
    if (split) statements.append(viewStatement(def));
    return statements;
}

// The head takes up to kHeadBytes and each later piece up to kPieceBytes. For example, 1200 ASCII
// bytes give a 120-byte head and pieces of 960 and 120 bytes, recorded as pieces 2 and tail 120.
// Empty input gives an empty head and no pieces.
Pieces splitText(const QByteArray& utf8) {
    Pieces pieces;
    QList<QByteArray> parts = cutText(utf8, kHeadBytes, kPieceBytes);
    if (!parts.isEmpty()) pieces.head = parts.takeFirst();
    pieces.rest = parts;
    return pieces;
}

// True when a split table's own name still belongs to a table rather than to the view, i.e. the
// records never moved into NAME$rows.
bool hasEarlierLayout(sqlite3* db, const TableDef& def) {
    if (!isSplit(def)) return false;
    OneStatement probe(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    const QByteArray name = def.name.toUtf8();
    bindBytes(probe.get(), 1, name);
    return probe.step();
}

// Counts which of the record table and the pending table exist, and is true when exactly one of
// the two does.
bool lacksPendingAppends(sqlite3* db, const TableDef& def) {
    if (talliedField(def) < 0) return false;
    OneStatement probe(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                          "name IN (?1, ?2)"));
    const QByteArray records = recordTable(def).toUtf8();
    const QByteArray pending = pendingTable(def).toUtf8();
    bindBytes(probe.get(), 1, records);
    bindBytes(probe.get(), 2, pending);
    return probe.step() && sqlite3_column_int(probe.get(), 0) == 1;
}

// Creates the pending table and rebuilds the view to read it in one immediate transaction, so
// either both changes land or neither does.
void addPendingAppends(sqlite3* db, const TableDef& def) {
    execOn(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        execOn(db, pendingTableStatement(def));
        execOn(db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoted(def.name)));
        execOn(db, viewStatement(def));
        execOn(db, QStringLiteral("COMMIT"));
    } catch (...) {
        // The rollback's own result is ignored so that the first exception goes on.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- RecordWriter

RecordWriter::RecordWriter(sqlite3* db, const TableDef& def) : db_(db), def_(def) {
    // The first column is the record's number: the "Row" column of a split table, else the rowid.
    // upgradeLayout thereby keeps every record's number.
    QStringList columns{isSplit(def) ? quoted(kRowColumn) : QStringLiteral("rowid")};
    for (int f = 0; f < def.fields.size(); ++f) {
        // The auto-increment field is the rowid itself, which the first column already covers.
        if (def.fields[f].type == FieldType::AutoIncrement) continue;
        columns.append(quoted(def.fields[f].name));
        fields_.append(f);
    }
    try {
        for (int f : appendableFields(def)) {
            columns.append(quoted(piecesColumn(def.fields[f])));
            columns.append(quoted(tailColumn(def.fields[f])));
            // One prepared insert per appendable field's piece table, paired with the field's
            // index and kept in field order.
            pieces_.append({f, prepare(QStringLiteral("INSERT INTO %1 (\"Row\", \"Seq\", \"Text\") "
                                                      "VALUES (?1, ?2, ?3)")
                                           .arg(quoted(pieceTable(def, f))))});
        }
        record_ = prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                              .arg(quoted(recordTable(def)), joined(columns),
                                   QStringLiteral(", ?").repeated(columns.size() - 1)));
    } catch (...) {
        // A throwing constructor runs no destructor, so the statements prepared so far are
        // finalized here.
        for (const auto& piece : pieces_) sqlite3_finalize(piece.second);
        throw;
    }
}

RecordWriter::~RecordWriter() {
    sqlite3_finalize(record_);
    for (const auto& piece : pieces_) sqlite3_finalize(piece.second);
}

sqlite3_stmt* RecordWriter::prepare(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(db_)));
    return stmt;
}

// Binds in the order the constructor built the columns: the number, the fields, then pieces and
// tail for each appendable field.
bool RecordWriter::insert(qint64 rowid, const QVariantList& values) {
    StatementUse use{record_};
    int position = 1;
    sqlite3_bind_int64(record_, position++, rowid);
    QHash<int, Pieces> split;
    for (int f : fields_) {
        if (def_.fields[f].appendable && !isEmpty(values[f])) {
            split.insert(f, splitText(values[f].toString().toUtf8()));
            bindBytes(record_, position++, split[f].head);
        } else {
            bindField(record_, position++, def_.fields[f].type, values[f]);
        }
    }
    for (const auto& piece : pieces_) {
        // value() gives empty Pieces for a field left empty, so pieces 0 and tail 0 are written
        // for it.
        const Pieces p = split.value(piece.first);
        sqlite3_bind_int(record_, position++, int(p.rest.size()));
        sqlite3_bind_int(record_, position++, int(p.rest.isEmpty() ? p.head.size() : p.rest.last().size()));
    }
    const int rc = sqlite3_step(record_);
    // The low byte is the primary result code. Any constraint failure means the record breaks the
    // table's rules, and false lets upgradeLayout name the record.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) return false;
    if (rc != SQLITE_DONE) throw Error(QString::fromUtf8(sqlite3_errmsg(db_)));
    // The pieces go in only after the record row succeeded, numbered from 1.
    for (const auto& [f, stmt] : pieces_) {
        const Pieces p = split.value(f);
        for (int i = 0; i < p.rest.size(); ++i) {
            StatementUse pieceUse{stmt};
            sqlite3_bind_int64(stmt, 1, rowid);
            sqlite3_bind_int(stmt, 2, i + 1);
            bindBytes(stmt, 3, p.rest[i]);
            if (sqlite3_step(stmt) != SQLITE_DONE) throw Error(QString::fromUtf8(sqlite3_errmsg(db_)));
        }
    }
    return true;
}

// Moves a plain table into the split layout in one immediate transaction. It drops the old
// indexes, renames the table aside and creates the new layout. It then copies every record under
// its old number and drops the old table. Any error rolls all of it back.
void upgradeLayout(sqlite3* db, const TableDef& def) {
    const QString earlier = def.name + QStringLiteral("$earlier");
    execOn(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // The earlier layout's indexes carry the names the new ones take.
        QStringList indexes;
        {
            OneStatement list(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                 "AND tbl_name = ?1 AND sql IS NOT NULL"));
            bindBytes(list.get(), 1, def.name.toUtf8());
            while (list.step()) indexes.append(QString::fromUtf8(columnBytes(list.get(), 0)));
        }
        // sql IS NOT NULL leaves out SQLite's automatic indexes, which go with their table.
        for (const QString& index : indexes) execOn(db, QStringLiteral("DROP INDEX %1").arg(quoted(index)));
        execOn(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(def.name), quoted(earlier)));
        for (const QString& sql : createStatements(def)) execOn(db, sql);
        {
            QStringList columns;
            for (const FieldDef& f : def.fields) columns.append(quoted(f.name));
            // Records are copied in number order.
            OneStatement rows(db, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                      .arg(joined(columns), quoted(earlier)));
            RecordWriter writer(db, def);
            while (rows.step()) {
                QVariantList values;
                for (int f = 0; f < def.fields.size(); ++f)
                    values.append(columnValue(rows.get(), f + 1, def.fields[f].type));
                // Each copy keeps the rowid read in column 0, so numbers are kept and pieces refer
                // to the right rows.
                if (!writer.insert(sqlite3_column_int64(rows.get(), 0), values))
                    throw Error(QStringLiteral("record %1 breaks the table's rules")
                                    .arg(sqlite3_column_int64(rows.get(), 0)));
            }
        }
        execOn(db, QStringLiteral("DROP TABLE %1").arg(quoted(earlier)));
        execOn(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Gives the canonical value of a field: an empty QVariant for empty input, otherwise the type
// stored for the field; anything that does not fit throws Error. forLookup drops the width and
// auto-increment checks and lets integers keep 64 bits.
QVariant toFieldValue(const TableDef& def, int field, const QVariant& value, bool forLookup) {
    const FieldDef& f = def.fields[field];
    auto refuse = [&](const QString& why) {
        throw Error(QStringLiteral("Field %1 of table %2: %3").arg(f.name, def.fileName(), why));
    };
    // An empty text is an empty field, whatever the field's type.
    if (isEmpty(value) || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo: {
        if (!value.canConvert<QString>()) refuse(QStringLiteral("a text is expected"));
        const QString text = value.toString();
        if (text.isEmpty()) return {};
        // Width counts code points, not UTF-16 units or bytes.
        if (f.type == FieldType::String && !forLookup && codePointCount(text) > f.width) {
            if (f.cutToWidth) return firstCodePoints(text, f.width);
            refuse(QStringLiteral("the value \"%1\" is longer than %2 characters")
                       .arg(text)
                       .arg(f.width));
        }
        return text;
    }
    case FieldType::Integer:
    case FieldType::AutoIncrement: {
        if (f.type == FieldType::AutoIncrement && !forLookup)
            refuse(QStringLiteral("the number is assigned by the table"));
        bool ok = false;
        qlonglong number = 0;
        if (isIntegerType(value)) {
            number = value.toLongLong(&ok);
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            // Only whole finite numbers within qlonglong's range pass: 3.0 gives 3, while 3.5, NaN
            // and 1e19 are refused.
            ok = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
            number = static_cast<qlonglong>(d);
        } else if (value.typeId() == QMetaType::QString) {
            // trimmed() lets " 42 " pass as 42; "4x" is refused.
            number = value.toString().trimmed().toLongLong(&ok);
        }
        if (!ok) refuse(QStringLiteral("\"%1\" is not a whole number").arg(value.toString()));
        // A lookup keeps all 64 bits, so a search value beyond 32 bits simply finds nothing.
        if (forLookup) return number;
        if (number < INT_MIN || number > INT_MAX)
            refuse(QStringLiteral("%1 does not fit a 32-bit integer").arg(number));
        return static_cast<int>(number);
    }
    case FieldType::Boolean: {
        if (value.typeId() == QMetaType::Bool) return value.toBool();
        if (isIntegerType(value)) {
            const qlonglong n = value.toLongLong();
            // Only 0 and 1 are accepted; 2 is refused.
            if (n == 0 || n == 1) return n == 1;
        } else if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
            if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
        }
        refuse(QStringLiteral("\"%1\" is not true or false").arg(value.toString()));
        break;
    }
    case FieldType::DateTime:
        // Reading gives local time: a value in another zone is turned into it, so that
        // a posted record is known without reading it.
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime t = value.toDateTime();
            if (!t.isValid()) return {};
            if (t.timeSpec() == Qt::LocalTime) return t;
            // The same instant, expressed in local time.
            return QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch());
        }
        if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
            // A date alone becomes the start of that day in local time.
            return d.isValid() ? QVariant(d.startOfDay()) : QVariant();
        }
        refuse(QStringLiteral("a date and time is expected"));
        break;
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
            return d.isValid() ? QVariant(d) : QVariant();
        }
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime t = value.toDateTime();
            // Keeps the date part as seen in the value's own zone.
            return t.isValid() ? QVariant(t.date()) : QVariant();
        }
        refuse(QStringLiteral("a date is expected"));
        break;
    }
    return {};
}

// Resets and clears the bindings when the scope ends, so a cached statement is ready for its next
// use even after a throw.
StatementUse::~StatementUse() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// ---- FileLock

FileLock::FileLock(const QString& path, const QString& tableFile, LockMode mode)
    : tableFile_(tableFile) {
    // A parked descriptor of the same file is reused when there is one. Otherwise a new read-only
    // descriptor is opened, which is enough for flock, and registered as one more user.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // The path's device and inode find a parked descriptor. When stat fails, the open below
    // reports the error.
    if (::stat(name.constData(), &st) == 0 && (fd_ = takeParked(st.st_dev, st.st_ino)) >= 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    } else {
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw Error(QStringLiteral("Cannot open table %1 (%2): %3")
                            .arg(tableFile, path, systemError(errno)));
        if (::fstat(fd_, &st) != 0) {
            const int error = errno;
            ::close(fd_);
            throw Error(QStringLiteral("Cannot open table %1 (%2): %3")
                            .arg(tableFile, path, systemError(error)));
        }
        // The identity comes from the descriptor actually opened, which is the file that gets
        // locked.
        device_ = st.st_dev;
        inode_ = st.st_ino;
        retainFile(device_, inode_);
    }
    // Never waits: an incompatible lock held elsewhere makes the constructor throw the in-use
    // message.
    if (flockNoWait(fd_, mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) != 0) {
        const int error = errno;
        // Parks the descriptor and drops the user taken above, so a lock that failed leaves the
        // registry balanced.
        release();
        if (error == EWOULDBLOCK) throw Error(inUseMessage(tableFile));
        throw Error(QStringLiteral("Cannot lock table %1 (%2): %3")
                        .arg(tableFile, path, systemError(error)));
    }
}

FileLock::~FileLock() { release(); }

// Unlocks, then parks the descriptor instead of closing it; setting fd_ to -1 makes a second call
// do nothing.
void FileLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    releaseFile(device_, inode_, fd_);
    fd_ = -1;
}

// Turns a held shared lock into an exclusive one without waiting. It returns false when another
// holder keeps the file, and in that case the shared lock is back in place.
bool FileLock::tryExclusive() {
    if (flockNoWait(fd_, LOCK_EX) == 0) return true;
    const int error = errno;
    // Linux drops the shared lock before it tries the exclusive one; take it back.
    if (flockNoWait(fd_, LOCK_SH) != 0)
        throw Error(QStringLiteral("Table %1 lost its lock to another program").arg(tableFile_));
    // Checked only after the shared lock is taken back, so any other error throws with the lock
    // restored.
    if (error != EWOULDBLOCK)
        throw Error(QStringLiteral("Cannot lock table %1: %2").arg(tableFile_, systemError(error)));
    return false;
}

void FileLock::backToShared() {
    if (flockNoWait(fd_, LOCK_SH) != 0)
        throw Error(QStringLiteral("Table %1 lost its lock to another program").arg(tableFile_));
}

// ---- WriteScope

WriteScope::WriteScope(Database& db) : db_(db) {
    // Three cases. A write transaction already open is joined. A read-only batch transaction is
    // swapped for a write transaction. With no transaction, a new one is begun, which this scope
    // owns unless a batch is open.
    if (db.writing()) {
        // SQLite ends a transaction by itself on some errors (a full disk, for one).
        if (sqlite3_get_autocommit(db.handle()))
            db.fail(QStringLiteral("an earlier error ended the transaction of this batch"));
        return;
    }
    if (db.reading()) {
        // The batch has only read this file: its writes start from the file as it is
        // now, as they would have without the batch.
        db.commit();
        db.begin();
        return;
    }
    db.begin();
    // Inside a batch the batch commits or rolls back at its end; own_ stays false, so this scope
    // does neither.
    if (batchState().depth > 0)
        db.joinBatch();
    else
        own_ = true;
}

// A transaction this scope owns and did not commit (an exception ended the write) is rolled back.
WriteScope::~WriteScope() {
    if (own_) db_.rollback();
}

// Does nothing for a joined transaction. A failed COMMIT leaves the transaction open, so it is
// rolled back before the error goes on.
void WriteScope::commit() {
    if (!own_) return;
    own_ = false;
    try {
        db_.commit();
    } catch (...) {
        db_.rollback();
        throw;
    }
}

// ---- Keeping connections

void enterKeepConnections() { ++keptConnections().depth; }

void leaveKeepConnections(bool unwinding) {
    KeptConnections& keep = keptConnections();
    if (--keep.depth > 0) return;
    // Connections without handles close here, folding their logs back.
    std::vector<std::shared_ptr<Database>> kept = std::move(keep.kept);
    keep.kept.clear();
    // The appends this thread made are merged now rather than by the next reader,
    // in connections kept for the run and in those other handles still hold. After an
    // error they stay in their list, which the next connection merges.
    if (unwinding) return;
    std::vector<std::shared_ptr<Database>> open;
    // Locking each weak pointer first keeps every connection alive while it merges.
    for (const auto& [file, database] : openDatabases())
        if (std::shared_ptr<Database> db = database.lock()) open.push_back(std::move(db));
    for (const auto& db : open) db->mergeOwnAppends();
}

// ---- Database

std::shared_ptr<Database> Database::open(const TableDef& def, const QString& path,
                                         const FileLock& lock) {
    // One connection per file per thread. A live one is shared, and an expired entry is replaced
    // by a new connection.
    const std::pair key{lock.device(), lock.inode()};
    auto& databases = openDatabases();
    if (auto it = databases.find(key); it != databases.end())
        if (std::shared_ptr<Database> shared = it->second.lock()) return shared;
    std::shared_ptr<Database> db(new Database(def, path, lock.device(), lock.inode()));
    databases[key] = db;
    // Inside a KeepConnections scope the new connection gets one more owner until the scope ends.
    if (KeptConnections& keep = keptConnections(); keep.depth > 0) keep.kept.push_back(db);
    return db;
}

Database::Database(const TableDef& def, const QString& path, quint64 device, quint64 inode)
    : def_(def), path_(path), device_(device), inode_(inode) {
    try {
        const QByteArray name = QFile::encodeName(path_);
        // One thread uses the connection (the registry is per thread): no SQLite mutex.
        const int rc = sqlite3_open_v2(name.constData(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            fail(db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc)));
        // Extended codes let write() tell SQLITE_CONSTRAINT_UNIQUE from other constraint failures.
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        checkStructure();
        // With the write-ahead log, NORMAL keeps the file sound on a crash without
        // a disk flush on every commit.
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // A run that writes many records one transaction at a time (an indexing run)
        // finds the pages it needs in memory (up to 128 MiB, taken only as pages are
        // read: the word index of some 14,000 documents fits), and folds the log back
        // into the file (a flush to disk each time) every 64 MiB instead of every 4 MiB.
        exec(QStringLiteral("PRAGMA cache_size=-131072"));
        exec(QStringLiteral("PRAGMA wal_autocheckpoint=16384"));
    } catch (...) {
        // A failed constructor runs no destructor, so the statements checkStructure prepared are
        // finalized and the connection closed here. retainFile has not run yet, so the registry is
        // untouched.
        for (sqlite3_stmt* stmt : std::as_const(statements_)) sqlite3_finalize(stmt);
        sqlite3_close(db_);
        throw;
    }
    // The connection is a user of the file, so the descriptors of released flocks stay open while
    // it lives.
    retainFile(device_, inode_);

    QStringList columns{QStringLiteral("rowid")};
    for (int f = 0; f < def.fields.size(); ++f) {
        // Memo fields are left out of the record query and read on demand through readMemo; their
        // bits start out set in each Record's unread mask.
        if (def.fields[f].type == FieldType::Memo) {
            memoFields_ |= bit(f);
            continue;
        }
        columns.append(quoted(def.fields[f].name));
        columnFields_.append(f);
    }
    splitFields_ = appendableFields(def);
    tallied_ = talliedField(def);
    if (tallied_ >= 0) tally_ = def.fieldIndex(def.fields[tallied_].tally);
    // Another connection may have appended already, so the first settle checks the pending table.
    mayBePending_ = tallied_ >= 0;
    for (int f : splitFields_) {
        columns.append(quoted(piecesColumn(def.fields[f])));
        columns.append(quoted(tailColumn(def.fields[f])));
    }
    // Column order is rowid, the non-memo fields, then pieces and tail for each split field;
    // readRow reads in the same order.
    recordColumns_ = joined(columns);
    recordSource_ = quoted(recordTable(def));
}

Database::~Database() {
    // Any transaction still open is rolled back, so a connection dropped in the middle of a write
    // leaves the file as it was.
    rollback();
    for (sqlite3_stmt* stmt : std::as_const(statements_)) sqlite3_finalize(stmt);
    sqlite3_close(db_);
    // Only now may the descriptors of released flocks on the file be closed.
    releaseFile(device_, inode_, -1);
    auto& databases = openDatabases();
    // Erased only when expired: a newer connection to the same file may already stand under this
    // key.
    if (auto it = databases.find({device_, inode_}); it != databases.end() && it->second.expired())
        databases.erase(it);
}

void Database::fail(const QString& message) const {
    throw Error(QStringLiteral("Table %1 (%2): %3").arg(def_.fileName(), path_, message));
}

// Empty for a table that does not exist, since table_info then returns no rows.
QStringList Database::columnsOf(const QString& table) {
    sqlite3_stmt* stmt = statement(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    StatementUse use{stmt};
    QStringList columns;
    while (step(stmt))
        columns.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))));
    return columns;
}

void Database::checkStructure() {
    const QStringList columns = columnsOf(recordTable(def_));
    if (columns.isEmpty()) {
        if (hasEarlierLayout(db_, def_))
            fail(QStringLiteral("the table has the layout of an earlier version, which the "
                                "installation step (korvane-setup) upgrades"));
        fail(QStringLiteral("the file holds no table %1").arg(def_.name));
    }
    QStringList expected;
    for (const FieldDef& f : def_.fields) {
        expected.append(f.name);
        if (f.appendable) expected << piecesColumn(f) << tailColumn(f);
    }
    // Column names compare without case, as SQLite's identifiers do.
    for (const QString& name : expected)
        if (!columns.contains(name, Qt::CaseInsensitive))
            fail(QStringLiteral("the table has no field %1").arg(name));
    for (int f : appendableFields(def_))
        if (columnsOf(pieceTable(def_, f)).size() != 3)
            fail(QStringLiteral("the table has no pieces of field %1").arg(def_.fields[f].name));
    if (talliedField(def_) >= 0 && columnsOf(pendingTable(def_)).size() != 3)
        fail(QStringLiteral("the table has the layout of an earlier version, which the "
                            "installation step (korvane-setup) upgrades"));
}

// Cached by SQL text for the connection's life; SQLITE_PREPARE_PERSISTENT marks the statement for
// reuse. Callers must not finalize what they get, because the destructor does.
sqlite3_stmt* Database::statement(const QString& sql) {
    if (sqlite3_stmt* cached = statements_.value(sql)) return cached;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db_)));
    statements_.insert(sql, stmt);
    return stmt;
}

bool Database::step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(QString::fromUtf8(sqlite3_errmsg(db_)));
}

void Database::exec(const QString& sql) {
    sqlite3_stmt* stmt = statement(sql);
    StatementUse use{stmt};
    while (step(stmt)) {
    }
}

// A field of -1 binds a plain integer, such as a rowid.
void Database::bind(sqlite3_stmt* stmt, int position, int field, const QVariant& value) {
    const int rc = field < 0 ? sqlite3_bind_int64(stmt, position, value.toLongLong())
                             : bindField(stmt, position, def_.fields[field].type, value);
    if (rc != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errmsg(db_)));
}

Record Database::readRow(sqlite3_stmt* stmt) {
    Record record;
    record.rowid = sqlite3_column_int64(stmt, 0);
    record.values.resize(def_.fields.size());
    int col = 1;
    for (int f : std::as_const(columnFields_)) {
        const FieldType type = def_.fields[f].type;
        // A time stays in its stored form until asked for (fieldValue): turning it into
        // local time costs more than the rest of the record.
        if (type == FieldType::DateTime && sqlite3_column_type(stmt, col) != SQLITE_NULL)
            record.values[f] = QVariant(qint64(sqlite3_column_int64(stmt, col++)));
        else
            record.values[f] = columnValue(stmt, col++, type);
    }
    // Memo fields stay unread until readMemo fetches them.
    record.unread = memoFields_;
    record.splits.reserve(splitFields_.size());
    // Each split field takes two columns: pieces, then tail.
    for (qsizetype i = 0; i < splitFields_.size(); ++i, col += 2)
        record.splits.append({sqlite3_column_int(stmt, col), sqlite3_column_int(stmt, col + 1)});
    // The stamp ties the record to the current transaction; it is 0 outside one (see stamp()).
    record.stamp = stamp();
    return record;
}

std::optional<Record> Database::selectRecord(sqlite3_stmt* stmt) {
    // Merges waiting appends first and, inside a batch, makes the read use the batch's snapshot.
    readInBatch();
    StatementUse use{stmt};
    if (!step(stmt)) return std::nullopt;
    return readRow(stmt);
}

std::optional<Record> Database::read(qint64 rowid) {
    if (!readStmt_)
        readStmt_ = statement(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                  .arg(recordColumns_, recordSource_));
    sqlite3_bind_int64(readStmt_, 1, rowid);
    return selectRecord(readStmt_);
}

QList<qint64> Database::selectRowids(sqlite3_stmt* stmt) {
    readInBatch();
    StatementUse use{stmt};
    QList<qint64> rowids;
    while (step(stmt)) rowids.append(sqlite3_column_int64(stmt, 0));
    return rowids;
}

qint64 Database::selectCount(const QString& sql) {
    readInBatch();
    sqlite3_stmt* stmt = statement(sql);
    StatementUse use{stmt};
    return step(stmt) ? sqlite3_column_int64(stmt, 0) : 0;
}

int Database::splitIndex(int field) const { return int(splitFields_.indexOf(field)); }

// An appendable field is put back together from the head in the record and then its pieces in Seq
// order. Any other memo is one column read.
QVariant Database::readMemo(qint64 rowid, int field) {
    readInBatch();
    const FieldDef& f = def_.fields[field];
    if (!f.appendable) {
        sqlite3_stmt* stmt = statement(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                           .arg(quoted(f.name), recordSource_));
        StatementUse use{stmt};
        sqlite3_bind_int64(stmt, 1, rowid);
        return step(stmt) ? columnValue(stmt, 0, f.type) : QVariant();
    }
    QByteArray text;
    int pieces = 0;
    {
        sqlite3_stmt* stmt = statement(QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
                                           .arg(quoted(f.name), quoted(piecesColumn(f)), recordSource_));
        StatementUse use{stmt};
        sqlite3_bind_int64(stmt, 1, rowid);
        // A missing record or a NULL head is an empty field, whatever the pieces column says.
        if (!step(stmt) || sqlite3_column_type(stmt, 0) == SQLITE_NULL) return {};
        text = columnBytes(stmt, 0);
        pieces = sqlite3_column_int(stmt, 1);
    }
    // With 0 pieces the head holds all the text.
    if (pieces > 0) {
        sqlite3_stmt* stmt = statement(
            QStringLiteral("SELECT \"Text\" FROM %1 WHERE \"Row\" = ? ORDER BY \"Seq\"")
                .arg(quoted(pieceTable(def_, field))));
        StatementUse use{stmt};
        sqlite3_bind_int64(stmt, 1, rowid);
        while (step(stmt)) text.append(columnBytes(stmt, 0));
    }
    return QString::fromUtf8(text);
}

// Only fields whose bit is in fields are checked; insert passes every bit.
void Database::requireValues(const QVariantList& values, quint64 fields) const {
    for (int f = 0; f < def_.fields.size(); ++f)
        if ((fields & bit(f)) && def_.fields[f].required && isEmpty(values[f]))
            throw Error(QStringLiteral("Field %1 of table %2 must have a value")
                            .arg(def_.fields[f].name, def_.fileName()));
}

void Database::duplicateKey(const QVariantList& values) const {
    QStringList shown;
    for (const QString& name : def_.primaryKey) {
        const QVariant& value = values[def_.fieldIndex(name)];
        shown.append(name + QStringLiteral(" = ") +
                     (isEmpty(value) ? QStringLiteral("(empty)") : value.toString()));
    }
    throw Error(QStringLiteral("Duplicate key in table %1: %2").arg(def_.fileName(), joined(shown)));
}

// The unique index keeps out a second record with the same key, but lets records with
// an empty key field pass; IS compares empty keys as equal, as the table means it.
bool Database::keyTaken(const QVariantList& values, std::optional<qint64> except) {
    // A query runs only when some key field is empty. For a full key the unique index refuses the
    // clash, and write() reports it.
    bool anyEmpty = false;
    for (const QString& name : def_.primaryKey) anyEmpty = anyEmpty || isEmpty(values[def_.fieldIndex(name)]);
    if (!anyEmpty) return false;
    QStringList conditions;
    for (const QString& name : def_.primaryKey) conditions.append(quoted(name) + QStringLiteral(" IS ?"));
    // Leaves out the record being updated, so it does not clash with itself.
    if (except) conditions.append(QStringLiteral("rowid <> ?"));
    sqlite3_stmt* stmt = statement(QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 1")
                                       .arg(recordSource_, conditions.join(QStringLiteral(" AND "))));
    StatementUse use{stmt};
    int position = 1;
    for (const QString& name : def_.primaryKey) {
        const int f = def_.fieldIndex(name);
        bind(stmt, position++, f, values[f]);
    }
    if (except) sqlite3_bind_int64(stmt, position, *except);
    return step(stmt);
}

// Steps a writing statement; a clash with the unique index is the duplicate key.
void Database::write(sqlite3_stmt* stmt, const QVariantList& values) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return;
    if (rc == SQLITE_CONSTRAINT_UNIQUE) duplicateKey(values);
    fail(QString::fromUtf8(sqlite3_errmsg(db_)));
}

// Numbers the pieces upwards from firstSeq; an empty list writes nothing.
void Database::insertPieces(qint64 rowid, int field, const QList<QByteArray>& pieces, int firstSeq) {
    if (pieces.isEmpty()) return;
    sqlite3_stmt* stmt = statement(
        QStringLiteral("INSERT INTO %1 (\"Row\", \"Seq\", \"Text\") VALUES (?, ?, ?)")
            .arg(quoted(pieceTable(def_, field))));
    for (int i = 0; i < pieces.size(); ++i) {
        StatementUse use{stmt};
        sqlite3_bind_int64(stmt, 1, rowid);
        sqlite3_bind_int(stmt, 2, firstSeq + i);
        bindBytes(stmt, 3, pieces[i]);
        if (sqlite3_step(stmt) != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
}

void Database::removePieces(qint64 rowid, int field) {
    sqlite3_stmt* stmt = statement(QStringLiteral("DELETE FROM %1 WHERE \"Row\" = ?")
                                       .arg(quoted(pieceTable(def_, field))));
    StatementUse use{stmt};
    sqlite3_bind_int64(stmt, 1, rowid);
    step(stmt);
}

Record Database::insert(const QVariantList& values) {
    // Checked before the transaction starts, so a missing value writes nothing.
    requireValues(values, ~quint64(0));
    WriteScope scope(*this);
    if (!def_.primaryKey.isEmpty() && keyTaken(values, std::nullopt)) duplicateKey(values);
    // Built once per connection; the column order matches the binding loop below.
    if (!insertStmt_) {
        QStringList columns;
        for (int f = 0; f < def_.fields.size(); ++f)
            if (def_.fields[f].type != FieldType::AutoIncrement) columns.append(quoted(def_.fields[f].name));
        for (int f : std::as_const(splitFields_))
            columns << quoted(piecesColumn(def_.fields[f])) << quoted(tailColumn(def_.fields[f]));
        insertStmt_ = statement(QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                                    .arg(recordSource_, joined(columns),
                                         QStringLiteral(", ?").repeated(columns.size() - 1)));
    }
    // One Pieces per split field in splitFields_ order. A field left empty keeps empty Pieces and
    // is written as 0 pieces and tail 0.
    QList<Pieces> split(splitFields_.size());
    {
        StatementUse use{insertStmt_};
        int position = 1;
        for (int f = 0; f < def_.fields.size(); ++f) {
            if (def_.fields[f].type == FieldType::AutoIncrement) continue;
            const int s = def_.fields[f].appendable ? splitIndex(f) : -1;
            if (s >= 0 && !isEmpty(values[f])) {
                split[s] = splitText(values[f].toString().toUtf8());
                bindBytes(insertStmt_, position++, split[s].head);
            } else {
                bind(insertStmt_, position++, f, values[f]);
            }
        }
        for (const Pieces& p : std::as_const(split)) {
            sqlite3_bind_int(insertStmt_, position++, int(p.rest.size()));
            sqlite3_bind_int(insertStmt_, position++,
                             int(p.rest.isEmpty() ? p.head.size() : p.rest.last().size()));
        }
        write(insertStmt_, values);
    }
    Record record;
    // In a split table "Row" is an INTEGER PRIMARY KEY and so the rowid, which gives the pieces
    // their row number.
    record.rowid = sqlite3_last_insert_rowid(db_);
    for (qsizetype s = 0; s < splitFields_.size(); ++s) {
        insertPieces(record.rowid, splitFields_[s], split[s].rest, 1);
        const Pieces& p = split[s];
        record.splits.append({int(p.rest.size()), int(p.rest.isEmpty() ? p.head.size() : p.rest.last().size())});
    }
    // Inside a batch the transaction stays open, and the stamp returned marks the record as
    // current for later updates. Outside one, commit ends the transaction, stamp() gives 0, and a
    // later update rereads the record.
    ++stamp_;
    scope.commit();
    record.values = values;
    if (const int autoInc = def_.autoIncrementField(); autoInc >= 0)
        record.values[autoInc] = int(record.rowid);
    record.stamp = stamp();
    return record;
}

void Database::refreshSplits(Record& record) {
    if (splitFields_.isEmpty()) return;
    if (std::optional<Record> fresh = read(record.rowid)) record.splits = fresh->splits;
}

bool Database::update(Record& record, Change& change) {
    // How an appendable field's text is written.
    enum Mode : quint64 { None, Whole, HeadAppend, PieceAppend, NewPieces };
    quint64 set = 0;
    for (int f = 0; f < def_.fields.size(); ++f)
        if (change.isSet(f)) set |= bit(f);
    bool appends = false;
    for (int f : std::as_const(splitFields_))
        appends = appends || (!change.isSet(f) && !change.appendedTo(f).isEmpty());
    // With nothing set or appended nothing is written, and the record counts as updated.
    if (!set && !appends) return true;
    requireValues(change.values, set);

    WriteScope scope(*this);
    // The record was read or written in this same transaction with nothing written since, so its
    // values and splits match the file.
    const bool known = record.stamp != 0 && record.stamp == stamp();
    bool keyChanged = false;
    for (const QString& name : def_.primaryKey) {
        const int f = def_.fieldIndex(name);
        keyChanged = keyChanged || (change.isSet(f) && change.values[f] != record.values[f]);
    }
    // Only a changed key is checked, so a record keeping its own key never clashes with itself.
    if (keyChanged && keyTaken(change.values, record.rowid)) duplicateKey(change.values);
    // Appending needs the current pieces and tail, so a record that is not current rereads them.
    if (appends && !known) refreshSplits(record);

    // The new split of each appendable field, and what is written for it.
    const qsizetype n = splitFields_.size();
    QVarLengthArray<Mode, 2> modes(n, None);
    QList<Record::Split> splits = record.splits;
    QVarLengthArray<QByteArray, 2> headText(n), pieceText(n);
    QVarLengthArray<QList<QByteArray>, 2> newPieces(n);
    for (qsizetype s = 0; s < splitFields_.size(); ++s) {
        const int f = splitFields_[s];
        QByteArray text;
        if (change.isSet(f)) {
            modes[s] = Whole;
            if (!isEmpty(change.values[f])) text = change.values[f].toString().toUtf8();
        } else if (!change.appendedTo(f).isEmpty()) {
            text = change.appendedTo(f).toUtf8();
            const Record::Split old = splits[s];
            // Example: a 100-byte head and no pieces. Appending 15 bytes gives HeadAppend (115 is
            // within 120). Appending 30 bytes gives NewPieces, so the text starts piece 1 and the
            // head stays as it is.
            if (old.pieces == 0 && old.tail == 0)
                modes[s] = Whole;  // an empty field: the text is all there is
            else if (old.pieces == 0 && old.tail + text.size() <= kHeadBytes)
                modes[s] = HeadAppend;
            else if (old.pieces > 0 && old.tail + text.size() <= kPieceBytes)
                modes[s] = PieceAppend;
            else
                modes[s] = NewPieces;
        }
        switch (modes[s]) {
        case None:
            break;
        case Whole: {
            const Pieces p = splitText(text);
            headText[s] = p.head;
            newPieces[s] = p.rest;
            splits[s] = {int(p.rest.size()), int(p.rest.isEmpty() ? p.head.size() : p.rest.last().size())};
            break;
        }
        case HeadAppend:
            headText[s] = text;
            splits[s].tail += int(text.size());
            break;
        case PieceAppend:
            pieceText[s] = text;
            splits[s].tail += int(text.size());
            break;
        case NewPieces:
            // New pieces start full-size, and the room left in the last old piece stays unused.
            newPieces[s] = cutText(text, kPieceBytes, kPieceBytes);
            // In this case the appended text is not empty, so cutText gives at least one part.
            splits[s] = {splits[s].pieces + int(newPieces[s].size()), int(newPieces[s].last().size())};
            break;
        }
    }

    // One UPDATE of the record per combination of fields set and ways of appending.
    quint64 shape = set;
    // The low bits hold the set fields. Each split field then takes 3 bits from bit 40 upwards for
    // its mode. Each distinct shape gets one cached UPDATE.
    for (qsizetype s = 0; s < splitFields_.size(); ++s) shape |= quint64(modes[s]) << (40 + 3 * s);
    sqlite3_stmt* stmt = updates_.value(shape);
    if (!stmt) {
        QStringList assignments;
        for (int f = 0; f < def_.fields.size(); ++f)
            if ((set & bit(f)) && !def_.fields[f].appendable)
                assignments.append(quoted(def_.fields[f].name) + QStringLiteral(" = ?"));
        for (qsizetype s = 0; s < splitFields_.size(); ++s) {
            const FieldDef& f = def_.fields[splitFields_[s]];
            const QString name = quoted(f.name);
            if (modes[s] == Whole) assignments.append(name + QStringLiteral(" = ?"));
            // The head is appended to in SQL, so it is never read back.
            if (modes[s] == HeadAppend)
                assignments.append(name + QStringLiteral(" = coalesce(%1, '') || ?").arg(name));
            if (modes[s] != None)
                assignments << quoted(piecesColumn(f)) + QStringLiteral(" = ?")
                            << quoted(tailColumn(f)) + QStringLiteral(" = ?");
        }
        stmt = statement(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                             .arg(recordSource_, joined(assignments)));
        updates_.insert(shape, stmt);
    }
    {
        StatementUse use{stmt};
        int position = 1;
        for (int f = 0; f < def_.fields.size(); ++f)
            if ((set & bit(f)) && !def_.fields[f].appendable) bind(stmt, position++, f, change.values[f]);
        for (qsizetype s = 0; s < splitFields_.size(); ++s) {
            if (modes[s] == Whole) {
                // A field set to empty stores NULL in its head.
                if (headText[s].isEmpty())
                    sqlite3_bind_null(stmt, position++);
                else
                    bindBytes(stmt, position++, headText[s]);
            }
            if (modes[s] == HeadAppend) bindBytes(stmt, position++, headText[s]);
            if (modes[s] != None) {
                sqlite3_bind_int(stmt, position++, splits[s].pieces);
                sqlite3_bind_int(stmt, position++, splits[s].tail);
            }
        }
        sqlite3_bind_int64(stmt, position, record.rowid);
        write(stmt, change.values);
    }
    // No row with this rowid was changed, so the record is gone; the pieces are left alone.
    if (sqlite3_changes(db_) == 0) return false;  // deleted meanwhile
    for (qsizetype s = 0; s < splitFields_.size(); ++s) {
        const int f = splitFields_[s];
        if (modes[s] == Whole) {
            // Writing a field whole replaces all its pieces: the old ones are deleted and the new
            // ones numbered from 1.
            removePieces(record.rowid, f);
            insertPieces(record.rowid, f, newPieces[s], 1);
        } else if (modes[s] == PieceAppend) {
            sqlite3_stmt* piece = statement(
                QStringLiteral("UPDATE %1 SET \"Text\" = \"Text\" || ? WHERE \"Row\" = ? AND \"Seq\" = ?")
                    .arg(quoted(pieceTable(def_, f))));
            StatementUse use{piece};
            bindBytes(piece, 1, pieceText[s]);
            sqlite3_bind_int64(piece, 2, record.rowid);
            // The text goes onto the last piece, whose number equals the piece count.
            sqlite3_bind_int(piece, 3, splits[s].pieces);
            step(piece);
        } else if (modes[s] == NewPieces) {
            // Example: with 2 pieces before and 3 new ones, splits holds 5 pieces and the new ones
            // are numbered from 5 - 3 + 1 = 3.
            insertPieces(record.rowid, f, newPieces[s], splits[s].pieces - int(newPieces[s].size()) + 1);
        }
    }
    ++stamp_;
    scope.commit();

    // A record that was not current is read again, so the caller gets the file's values.
    if (!known) {
        std::optional<Record> fresh = read(record.rowid);
        if (!fresh) return false;
        record = std::move(*fresh);
        return true;
    }
    for (int f = 0; f < def_.fields.size(); ++f) {
        // A memo field that is still unread and only appended to stays unread, because the
        // change's value would not hold the whole text.
        if (!(set & bit(f)) && (change.appendedTo(f).isEmpty() || change.isUnread(f))) continue;
        record.values[f] = change.values[f];
        record.unread &= ~bit(f);
    }
    record.splits = splits;
    record.stamp = stamp();
    return true;
}

void Database::appendAndCount(const QStringList& keys, int keyField, int memo, int count,
                              const QString& text) {
    // Every key is checked before anything is written.
    QList<QByteArray> checked;
    checked.reserve(keys.size());
    bool emptyKey = false;
    for (const QString& key : keys) {
        // toFieldValue throws on a bad key before anything is written.
        const QVariant value = toFieldValue(def_, keyField, key, false);
        emptyKey = emptyKey || isEmpty(value);
        checked.append(value.toString().toUtf8());
    }
    // A new record made by the merge holds nothing but the key, the text and the count;
    // an empty key is an empty field, which only a lookup with IS finds.
    bool deferred = memo == tallied_ && count == tally_ && !emptyKey;
    // A record created by the merge would lack another field's default value, so such tables
    // append directly.
    for (int f = 0; f < def_.fields.size(); ++f)
        if (f != keyField && f != memo && f != count && !isEmpty(def_.fields[f].defaultValue))
            deferred = false;

    WriteScope scope(*this);
    if (!deferred) {
        // Direct appends wait until any pending ones are merged, so texts keep their order.
        settle();
        for (const QString& key : keys) appendAndCountOne(key, keyField, memo, count, text);
        ++stamp_;
        scope.commit();
        return;
    }
    if (!pendingAppend_)
        pendingAppend_ = statement(QStringLiteral("INSERT INTO %1 (\"Key\", \"Text\") VALUES (?1, ?2)")
                                       .arg(quoted(pendingTable(def_))));
    {
        StatementUse use{pendingAppend_};
        const QByteArray utf8 = text.toUtf8();
        // The text is bound once. sqlite3_reset keeps the bindings, so only the key changes for
        // each row.
        bindBytes(pendingAppend_, 2, utf8);
        for (const QByteArray& key : std::as_const(checked)) {
            bindBytes(pendingAppend_, 1, key);
            if (sqlite3_step(pendingAppend_) != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(db_)));
            sqlite3_reset(pendingAppend_);
        }
    }
    mayBePending_ = true;
    pendingRows_ += keys.size();
    // Merges inside the same transaction once enough rows wait.
    if (pendingRows_ >= kMergeAfter) mergePending();
    ++stamp_;
    scope.commit();
}

void Database::mergeOwnAppends() {
    if (pendingRows_ > 0) mergePending();
}

void Database::settle() {
    if (tallied_ < 0) return;
    // While this connection holds the write transaction no other connection can commit, so
    // data_version is read only outside one.
    if (transaction_ != Transaction::Write) {
        // Another connection may have appended since this one last looked.
        sqlite3_stmt* version = statement(QStringLiteral("PRAGMA data_version"));
        StatementUse use{version};
        const qint64 now = step(version) ? sqlite3_column_int64(version, 0) : -1;
        // data_version changes when another connection commits to the file, and such a commit may
        // have added pending rows.
        if (now != dataVersion_) mayBePending_ = true;
        dataVersion_ = now;
    }
    if (mayBePending_) mergePending();
}

void Database::mergePending() {
    const QString pending = quoted(pendingTable(def_));
    const QString records = recordSource_;
    // The key is the first primary-key field; viewStatement reads the pending table only with a
    // one-field key.
    const QString key = quoted(def_.fields[def_.fieldIndex(def_.primaryKey.first())].name);
    const FieldDef& memo = def_.fields[tallied_];
    // Looked at before writing: a reader of a table without pending appends never
    // takes the file's write lock.
    sqlite3_stmt* any = statement(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(pending));
    bool found = false;
    {
        StatementUse use{any};
        found = step(any) && sqlite3_column_int(any, 0) != 0;
    }
    if (!found) {
        mayBePending_ = false;
        pendingRows_ = 0;
        return;
    }
    WriteScope scope(*this);
    // Keys without a record get one, numbered in the order they were first appended to.
    exec(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) SELECT \"Key\", 0, 0, 0 FROM %6 p WHERE NOT EXISTS "
                        "(SELECT 1 FROM %1 WHERE %2 = p.\"Key\") GROUP BY \"Key\" ORDER BY min(\"Seq\")")
             .arg(records, key, quoted(def_.fields[tally_].name), quoted(piecesColumn(memo)),
                  quoted(tailColumn(memo)), pending));
    // Every record's appends in one, in record order, so that the records and their
    // pieces are written from one end of the table to the other.
    struct Run {
        qint64 row;
        Record::Split split;
        QByteArray text;
        int appends;
    };
    std::vector<Run> runs;
    qint64 walked = 0;
    sqlite3_stmt* walk = statement(
        QStringLiteral("SELECT r.rowid, r.%1, r.%2, p.\"Text\" FROM %3 p JOIN %4 r ON r.%5 = p.\"Key\" "
                       "ORDER BY r.rowid, p.\"Seq\"")
            .arg(quoted(piecesColumn(memo)), quoted(tailColumn(memo)), pending, records, key));
    {
        StatementUse use{walk};
        while (step(walk)) {
            const qint64 row = sqlite3_column_int64(walk, 0);
            // Rows arrive ordered by record, so each record's appends come together and are joined
            // in Seq order.
            if (runs.empty() || runs.back().row != row)
                runs.push_back({row, {sqlite3_column_int(walk, 1), sqlite3_column_int(walk, 2)}, {}, 0});
            runs.back().text.append(columnBytes(walk, 3));
            ++runs.back().appends;
            ++walked;
        }
    }
    for (const Run& run : runs) appendTallied(run.row, run.split, run.text, run.appends);
    exec(QStringLiteral("DELETE FROM %1").arg(pending));
    // A pending row with no matching record makes the counts differ. The merge then fails, and the
    // WriteScope rolls it back.
    if (sqlite3_changes64(db_) != walked)
        fail(QStringLiteral("pending appends without a record to go to"));
    mayBePending_ = false;
    pendingRows_ = 0;
    ++stamp_;
    scope.commit();
}

// Makes the same choice of mode as update does for appends, then writes count, head, pieces and
// tail with one UPDATE.
void Database::appendTallied(qint64 rowid, Record::Split split, const QByteArray& text, int appends) {
    // How the head changes: kept, set, or appended to.
    enum Head { Keep, Set, Append };
    Head head = Keep;
    QByteArray headText;
    const qsizetype length = text.size();
    // Every appended text was empty.
    if (length == 0) {
        // Only the count goes up.
    } else if (split.pieces == 0 && split.tail == 0) {
        const Pieces p = splitText(text);
        head = Set;
        headText = p.head;
        insertPieces(rowid, tallied_, p.rest, 1);
        split = {int(p.rest.size()), int(p.rest.isEmpty() ? p.head.size() : p.rest.last().size())};
    } else if (split.pieces == 0 && split.tail + length <= kHeadBytes) {
        head = Append;
        headText = text;
        split.tail += int(length);
    } else if (split.pieces > 0 && split.tail + length <= kPieceBytes) {
        if (!pieceAppend_)
            pieceAppend_ = statement(
                QStringLiteral("UPDATE %1 SET \"Text\" = \"Text\" || ? WHERE \"Row\" = ? AND \"Seq\" = ?")
                    .arg(quoted(pieceTable(def_, tallied_))));
        sqlite3_stmt* piece = pieceAppend_;
        StatementUse use{piece};
        bindBytes(piece, 1, text);
        sqlite3_bind_int64(piece, 2, rowid);
        sqlite3_bind_int(piece, 3, split.pieces);
        step(piece);
        split.tail += int(length);
    } else {
        const QList<QByteArray> pieces = cutText(text, kPieceBytes, kPieceBytes);
        insertPieces(rowid, tallied_, pieces, split.pieces + 1);
        split = {split.pieces + int(pieces.size()), int(pieces.last().size())};
    }
    if (!talliedUpdate_) {
        const FieldDef& memo = def_.fields[tallied_];
        // ?2 chooses what happens to the head: 0 keeps it, 1 sets it to ?3, 2 appends ?3. The
        // tally adds ?1 appends, taking NULL as 0.
        talliedUpdate_ = statement(
            QStringLiteral("UPDATE %1 SET %2 = coalesce(%2, 0) + ?1, %3 = CASE ?2 WHEN 1 THEN ?3 WHEN 2 THEN "
                           "coalesce(%3, '') || ?3 ELSE %3 END, %4 = ?4, %5 = ?5 WHERE rowid = ?6")
                .arg(recordSource_, quoted(def_.fields[tally_].name), quoted(memo.name),
                     quoted(piecesColumn(memo)), quoted(tailColumn(memo))));
    }
    sqlite3_stmt* update = talliedUpdate_;
    StatementUse use{update};
    sqlite3_bind_int(update, 1, appends);
    // The enum values 0, 1 and 2 match the CASE in the statement.
    sqlite3_bind_int(update, 2, head);
    if (head == Keep)
        sqlite3_bind_null(update, 3);
    else
        bindBytes(update, 3, headText);
    sqlite3_bind_int(update, 4, split.pieces);
    sqlite3_bind_int(update, 5, split.tail);
    sqlite3_bind_int64(update, 6, rowid);
    step(update);
}

// The direct path. It finds the first record with the key (IS also matches an empty key). If none
// exists it inserts one with the defaults and a count of 1. Otherwise it updates the record with
// the appended text and the count plus one. Returns the record's rowid.
qint64 Database::appendAndCountOne(const QString& key, int keyField, int memo, int count,
                                   const QString& text) {
    const QVariant value = toFieldValue(def_, keyField, key, true);
    sqlite3_stmt* find = statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IS ? ORDER BY rowid LIMIT 1")
                                       .arg(recordColumns_, recordSource_, quoted(def_.fields[keyField].name)));
    bind(find, 1, keyField, value);
    std::optional<Record> found = selectRecord(find);
    if (!found) {
        QVariantList values;
        for (const FieldDef& f : def_.fields) values.append(f.defaultValue);
        // The stored key is checked as a value to keep, with the width rules, not as a lookup.
        values[keyField] = toFieldValue(def_, keyField, key, false);
        values[memo] = toFieldValue(def_, memo, text, false);
        values[count] = 1;
        return insert(values).rowid;
    }
    Change change;
    change.values = found->values;
    change.unread = found->unread;
    if (!text.isEmpty()) {
        change.append(memo, text);
        // When the memo was read, the change's value carries the whole new text; otherwise only
        // the append is recorded.
        if (!change.isUnread(memo)) change.values[memo] = change.values[memo].toString() + text;
    }
    // The count plus one passes through toFieldValue, so a count above 32 bits is refused.
    change.values[count] = toFieldValue(def_, count, found->values[count].toLongLong() + 1, false);
    change.set |= bit(count);
    update(*found, change);
    return found->rowid;
}

// Deleting a rowid that does not exist changes nothing and does not fail.
void Database::remove(qint64 rowid) {
    WriteScope scope(*this);
    sqlite3_stmt* stmt =
        statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(recordSource_));
    {
        StatementUse use{stmt};
        sqlite3_bind_int64(stmt, 1, rowid);
        step(stmt);
    }
    // The pieces are deleted here; nothing in the layout removes them with the record.
    for (int f : std::as_const(splitFields_)) removePieces(rowid, f);
    ++stamp_;
    scope.commit();
}

void Database::removeAll() {
    WriteScope scope(*this);
    for (const QString& table : layoutTables(def_))
        exec(QStringLiteral("DELETE FROM %1").arg(quoted(table)));
    if (def_.autoIncrementField() >= 0)
        exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(recordTable(def_)));
    ++stamp_;
    scope.commit();
}

quint64 Database::stamp() const { return transaction_ == Transaction::None ? 0 : stamp_; }

// Outside a batch, or with a transaction already open, reads run as they are. In a batch the first
// read opens a deferred BEGIN, which gives one snapshot for later reads, and joins the batch.
void Database::readInBatch() {
    settle();
    if (transaction_ != Transaction::None || batchState().depth == 0) return;
    exec(QStringLiteral("BEGIN"));
    transaction_ = Transaction::Read;
    // Records read before this point are no longer current.
    ++stamp_;
    joinBatch();
}

// BEGIN IMMEDIATE takes the file's write lock at once, waiting up to the busy timeout.
void Database::begin() {
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    transaction_ = Transaction::Write;
    ++stamp_;
}

void Database::commit() {
    // exec throws when COMMIT fails, leaving transaction_ as it was, so the caller can still roll
    // back.
    exec(QStringLiteral("COMMIT"));
    transaction_ = Transaction::None;
    ++stamp_;
}

void Database::rollback() {
    if (transaction_ == Transaction::None) return;
    // Fails harmlessly when an error already ended the transaction.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    transaction_ = Transaction::None;
    ++stamp_;
    // What the transaction merged or appended is back as it was.
    mayBePending_ = tallied_ >= 0;
}

void Database::joinBatch() { batchState().joined.push_back(shared_from_this()); }

// ---- Connection

Connection::Connection(const TableDef& def, const QString& folder, LockMode mode) {
    // An empty folder means the current directory.
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    const QString path = dir.absoluteFilePath(def.fileName());
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("Table %1 does not exist in folder %2")
                        .arg(def.fileName(), dir.absolutePath()));
    if (!info.isFile())
        throw Error(QStringLiteral("Table %1 (%2) is not a file").arg(def.fileName(), path));
    // The lock comes first: Database::open finds the connection by the lock's device and inode.
    lock_.emplace(path, def.fileName(), mode);
    db_ = Database::open(def, path, *lock_);
}

Connection::~Connection() = default;

// ---- batches and pending changes

void enterBatch() { ++batchState().depth; }

void leaveBatch(bool failed) {
    BatchState& state = batchState();
    // An inner scope only notes a failure; the outermost scope commits or rolls back.
    if (state.depth > 1) {
        --state.depth;
        state.innerFailed = state.innerFailed || failed;
        return;
    }
    state.depth = 0;
    const bool innerFailed = std::exchange(state.innerFailed, false);
    // Taken out first so that a throw below leaves the state empty for the next batch; the
    // connections are let go when joined goes out of scope.
    const std::vector<std::shared_ptr<Database>> joined = std::move(state.joined);
    state.joined.clear();
    QString error;
    if (failed || innerFailed) {
        for (const auto& db : joined) db->rollback();
        // An inner failure that was caught meanwhile rolls everything back and is reported. When
        // failed, the exception already in flight goes on and nothing is thrown here.
        if (!failed)
            error = QStringLiteral("An error inside a batch of changes was not passed on; the "
                                   "batch was rolled back");
    } else {
        // Each table file commits on its own; after a failed commit the rest roll back.
        for (const auto& db : joined) {
            // Commits go in the order the connections joined; once one fails, every later one
            // rolls back.
            if (!error.isEmpty()) {
                db->rollback();
                continue;
            }
            try {
                db->commit();
            } catch (const Error& e) {
                error = e.message();
                db->rollback();
            }
        }
    }
    if (!error.isEmpty()) throw Error(error);
}

// One entry per handle; registering again keeps the first cancel function.
void registerPending(void* handle, void (*cancel)(void*)) {
    for (const PendingHandle& p : pendingHandles())
        if (p.handle == handle) return;
    pendingHandles().push_back({handle, cancel});
}

void unregisterPending(void* handle) {
    auto& handles = pendingHandles();
    std::erase_if(handles, [handle](const PendingHandle& p) { return p.handle == handle; });
}

void cancelAllPending() {
    // A copy, so that a cancel function which unregisters does not change the vector being walked.
    const std::vector<PendingHandle> handles = pendingHandles();
    for (const PendingHandle& p : handles) p.cancel(p.handle);
    pendingHandles().clear();
}

}  // namespace kv::store_detail
