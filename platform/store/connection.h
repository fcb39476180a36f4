// Internal to platform/store: table files, their SQLite connections and their layout.
//
// Physical layout. A table is stored in its file as a SQLite table of its own name,
// except a table with an appendable memo field (ix.References): its records live in
// "ix$rows" (an integer key column "Row", the fields, and per appendable field the
// hidden columns "F$pieces" and "F$tail"), the field's text is split into a head kept
// in the record's own column and numbered pieces in "ix$F" (Row, Seq, Text), and a
// view named after the table joins them back, so that the stock sqlite3 shell reads
// the table under its own name and fields. Appending to such a field rewrites only
// the last piece (or the head), never the text before it.
//
// Pending appends. A field that keeps a tally (ix.References, counted in ix.Count) has
// a list of pending appends, "ix$pending" (Seq, Key, Text): appendAndCount() only adds
// one row per key at its end, so that an indexed file writes a few pages instead of
// one page per word. The list is merged into the records, in the order it was written,
// when it grows long, before this connection reads or changes the table, when a
// KeepConnections scope ends, and by the first connection that finds it after a crash.
// The view counts the appends still waiting as made.
//
// Sharing. A Database is the one SQLite connection of this thread on one table file,
// shared by every handle that has the file open (so that handles of one file write
// inside one transaction without waiting for each other) and closed with the last of
// them. A Connection is one handle's hold on a file: its own advisory flock plus its
// share of the Database.
//
// Values travel in the canonical form of their field type: QString, int, bool,
// QDateTime, QDate, or a null QVariant.
#pragma once

#include "platform/store/schema.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace kv::store_detail {

enum class LockMode { Shared, Exclusive };

// One record as read from the table: its rowid (insertion order) and its values in
// the order of TableDef::fields. Memo fields are read when first asked for: until
// then their bit in `unread` is set and their value is null. A DateTime read from the
// file is kept as its milliseconds (qint64) until fieldValue() turns it into a QDateTime.
struct Record {
    qint64 rowid = 0;
    QVariantList values;
    quint64 unread = 0;
    // Per appendable field, in field order: how its stored text is split.
    struct Split {
        int pieces = 0;  // pieces after the head
        int tail = 0;    // bytes of UTF-8 in the last part (the head when no pieces)
    };
    QList<Split> splits;
    // Which state of the file the values were read in; see Database::stamp().
    quint64 stamp = 0;

    bool isUnread(int field) const { return unread & (quint64(1) << field); }
};

// A pending change of one record, as insert or edit left it and setField and
// appendToField changed it.
struct Change {
    QVariantList values;     // as Record::values; an unread memo stays null
    quint64 unread = 0;      // memo fields not read (only edits)
    quint64 set = 0;         // fields given a whole new value
    QStringList appended;    // by field: text appended to a memo that was not set

    bool isSet(int field) const { return set & (quint64(1) << field); }
    bool isUnread(int field) const { return unread & (quint64(1) << field); }
    QString appendedTo(int field) const { return appended.value(field); }
    void append(int field, const QString& text) {
        if (appended.isEmpty()) appended.resize(values.size());
        appended[field] += text;
    }
    void dropAppended(int field) {
        if (field < appended.size()) appended[field].clear();
    }
};

// "Name" quoted as an SQL identifier.
QString quoted(const QString& identifier);

// A column of a row as the canonical value of a field of that type.
QVariant columnValue(sqlite3_stmt* stmt, int column, FieldType type);
// A value of a Record or Change as callers get it (canonical).
QVariant fieldValue(const TableDef& def, int field, const QVariant& value);

// Whether the table keeps appendable memo fields in pieces (see above).
bool isSplit(const TableDef& def);
// The SQLite table holding the records: "Files", or "ix$rows" for a split table.
QString recordTable(const TableDef& def);
// The SQLite table holding the pieces of an appendable field: "ix$References".
QString pieceTable(const TableDef& def, int field);
// The list of pending appends of a table with a tallied field: "ix$pending".
QString pendingTable(const TableDef& def);
// The appendable field that keeps a tally (FieldDef::tally), or -1.
int talliedField(const TableDef& def);
// Every SQLite table of the layout, records first.
QStringList layoutTables(const TableDef& def);
// The hidden column counting an appendable field's pieces in the record table.
QString piecesColumnName(const FieldDef& field);

// The statements that create the table, its indexes and its view in an empty database.
QStringList createStatements(const TableDef& def);

// The SQLite index behind an index of the table (primary when indexName is empty);
// empty when the index is the table's own rowid order (no index, or the index of the
// auto-increment field, which is the rowid).
QString sqlIndexName(const TableDef& def, const QString& indexName);

// Turns a caller's value into the canonical value of the field. kv::Error when it does
// not fit the field's type, or (unless forLookup) is longer than a String's width.
// An empty text is stored as null.
QVariant toFieldValue(const TableDef& def, int field, const QVariant& value, bool forLookup);

// The head and the pieces an appendable field's text is stored in.
struct Pieces {
    QByteArray head;
    QList<QByteArray> rest;
};
Pieces splitText(const QByteArray& utf8);

// Whether the file holds a split table in the earlier one-table layout.
bool hasEarlierLayout(sqlite3* db, const TableDef& def);
// Turns the earlier layout into the current one, records kept, in one transaction.
// REQUIRES: nobody else has the file open (the caller holds its exclusive flock).
void upgradeLayout(sqlite3* db, const TableDef& def);
// Whether the file holds a split table without its list of pending appends, and adding
// that list (and the view that reads it) in one transaction. Same requirement.
bool lacksPendingAppends(sqlite3* db, const TableDef& def);
void addPendingAppends(sqlite3* db, const TableDef& def);

// Writes whole records, each under a given rowid, into a table's layout on a plain
// SQLite connection (the upgrade and the repair's rebuild). The caller owns the
// transaction.
class RecordWriter {
public:
    // kv::Error when the file lacks the table's layout.
    RecordWriter(sqlite3* db, const TableDef& def);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Values are canonical, memos whole. False when the record breaks the table's rules
    // (an empty required field, a duplicate key); kv::Error on any other failure.
    bool insert(qint64 rowid, const QVariantList& values);

private:
    sqlite3_stmt* prepare(const QString& sql);

    sqlite3* db_;
    const TableDef& def_;
    QList<int> fields_;  // written fields, the auto-increment one (the rowid) left out
    sqlite3_stmt* record_ = nullptr;
    QList<std::pair<int, sqlite3_stmt*>> pieces_;  // per appendable field
};

// "Table Files.DAT is in use: ..." for a lock that another handle keeps out.
QString inUseMessage(const QString& tableFile);

// Advisory whole-file lock on a table file (flock). Descriptors are released through
// a per-file registry: one is closed only when no lock and no SQLite connection of
// this process on the same file is left, because closing any descriptor of a file
// drops every fcntl lock the process holds on it, SQLite's included.
class FileLock {
public:
    // kv::Error naming tableFile when another handle holds a conflicting lock.
    FileLock(const QString& path, const QString& tableFile, LockMode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock exclusively; false (shared lock kept) when another handle has the
    // file. kv::Error when even the shared lock could not be taken back.
    bool tryExclusive();
    void backToShared();

    quint64 device() const { return device_; }
    quint64 inode() const { return inode_; }

private:
    void release();

    int fd_ = -1;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    QString tableFile_;
};

class Database;

// Makes the writes of one operation atomic: inside a batch they join the batch's
// transaction on the file; otherwise the scope is a transaction of its own, which
// commit() ends and the destructor rolls back when commit() was not reached.
class WriteScope {
public:
    explicit WriteScope(Database& db);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    void commit();

private:
    Database& db_;
    bool own_ = false;
};

// The SQLite connection of this thread on one table file; see the file comment.
class Database : public std::enable_shared_from_this<Database> {
public:
    // The connection on the file `lock` holds, opened when there is none yet.
    // kv::Error when the file is not a database or not this table.
    static std::shared_ptr<Database> open(const TableDef& def, const QString& path,
                                          const FileLock& lock);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const TableDef& def() const { return def_; }
    sqlite3* handle() const { return db_; }

    // kv::Error "Table Files.DAT (path): message".
    [[noreturn]] void fail(const QString& message) const;

    // A prepared statement, kept for the connection's life. Callers reset it after use
    // (StatementUse) so that no read stays open between calls.
    sqlite3_stmt* statement(const QString& sql);
    bool step(sqlite3_stmt* stmt);
    void bind(sqlite3_stmt* stmt, int position, int field, const QVariant& value);

    // "rowid, "f1", ..." for SELECTs that read records (memo fields left out), and the
    // quoted SQLite table they read from.
    const QString& recordColumns() const { return recordColumns_; }
    const QString& recordSource() const { return recordSource_; }

    // The first row of a prepared record SELECT with its parameters bound by the caller.
    std::optional<Record> selectRecord(sqlite3_stmt* stmt);
    std::optional<Record> read(qint64 rowid);
    QList<qint64> selectRowids(sqlite3_stmt* stmt);
    qint64 selectCount(const QString& sql);

    // The whole text of a memo field of the record; null when empty or gone.
    QVariant readMemo(qint64 rowid, int field);

    // Check required fields and the primary key's uniqueness, then write. insert()
    // returns the record as now stored, with its rowid and auto-increment field
    // assigned (the rowid is the auto-increment number). update() writes only
    // the fields the change set or appended to and leaves `record` holding what the
    // file now holds; false when the record was deleted meanwhile. kv::Error leaves
    // the table unchanged.
    Record insert(const QVariantList& values);
    bool update(Record& record, Change& change);
    // For each key in order, on a table whose primary index is the one field keyField:
    // the record with that key gets `text` appended to the appendable memo field `memo`
    // and its integer field `count` raised by one; a key without a record gets a new
    // record holding the key, the text and a count of 1 (its other fields at their
    // defaults). The table ends up exactly as insert() and update() of each key, one
    // after the other, leave it. One write: every key or none. When `memo` is the
    // tallied field and `count` its tally, the appends may wait in the list of pending
    // appends.
    void appendAndCount(const QStringList& keys, int keyField, int memo, int count,
                        const QString& text);
    // Merges the list of pending appends into the records, when it may hold any.
    void settle();
    // Merges them when this connection appended some since its last merge.
    void mergeOwnAppends();
    void remove(qint64 rowid);
    // Removes every record and restarts the auto-increment numbering. The caller holds
    // the exclusive lock.
    void removeAll();

    // Changes whenever the file may have changed: a record whose stamp equals the
    // current one is still what the file holds. Outside a transaction it is 0, which
    // matches nothing (another process may write at any moment).
    quint64 stamp() const;

    // Transaction control for WriteScope and Batch. Every read goes through
    // readInBatch(), which first merges pending appends (settle()). Inside a batch the
    // first read of the file begins a read transaction, so that the batch's reads share
    // one snapshot instead of taking the file's locks each; the first write ends it and
    // begins a write transaction (begin()).
    bool reading() const { return transaction_ == Transaction::Read; }
    bool writing() const { return transaction_ == Transaction::Write; }
    void readInBatch();
    void begin();
    void commit();
    void rollback();  // does nothing outside a transaction
    // Joins the thread's batch: the batch keeps this connection alive until it ends.
    void joinBatch();

private:
    Database(const TableDef& def, const QString& path, quint64 device, quint64 inode);
    Record readRow(sqlite3_stmt* stmt);
    void exec(const QString& sql);
    QStringList columnsOf(const QString& table);
    void checkStructure();
    int splitIndex(int field) const;
    void requireValues(const QVariantList& values, quint64 fields) const;
    [[noreturn]] void duplicateKey(const QVariantList& values) const;
    bool keyTaken(const QVariantList& values, std::optional<qint64> except);
    void write(sqlite3_stmt* stmt, const QVariantList& values);
    void insertPieces(qint64 rowid, int field, const QList<QByteArray>& pieces, int firstSeq);
    // appendAndCount() of one key through insert() and update().
    qint64 appendAndCountOne(const QString& key, int keyField, int memo, int count, const QString& text);
    void removePieces(qint64 rowid, int field);
    void refreshSplits(Record& record);
    void mergePending();
    // Appends `text`, made of `appends` appends, to the tallied field of the record.
    void appendTallied(qint64 rowid, Record::Split split, const QByteArray& text, int appends);

    const TableDef& def_;
    QString path_;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
    sqlite3_stmt* readStmt_ = nullptr;
    sqlite3_stmt* insertStmt_ = nullptr;
    QHash<quint64, sqlite3_stmt*> updates_;  // by the fields and ways of writing them
    QString recordColumns_;
    QString recordSource_;
    QList<int> columnFields_;  // field of each record column after the rowid
    quint64 memoFields_ = 0;   // left out of records until asked for
    QList<int> splitFields_;   // appendable memo fields, in field order
    int tallied_ = -1;         // the field with pending appends, or -1
    int tally_ = -1;           // the field counting them
    bool mayBePending_ = true;  // pending appends may wait (another connection's too)
    qint64 pendingRows_ = 0;    // appended by this connection since its last merge
    qint64 dataVersion_ = -1;   // of the file when last looked at for pending appends
    // Made at their first use: the append of appendAndCount(), the writes of appendTallied().
    sqlite3_stmt* pendingAppend_ = nullptr;
    sqlite3_stmt* talliedUpdate_ = nullptr;
    sqlite3_stmt* pieceAppend_ = nullptr;
    enum class Transaction { None, Read, Write } transaction_ = Transaction::None;
    quint64 stamp_ = 1;
};

// Resets a statement after use so that no read stays open between calls.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse();
};

// One handle's hold on a table file: its flock and its share of the Database.
class Connection {
public:
    // Opens the table file of def in folder (empty: the current directory).
    // kv::Error when the file is missing, locked, not a database or not this table.
    Connection(const TableDef& def, const QString& folder, LockMode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Database& db() { return *db_; }
    FileLock& lock() { return *lock_; }

private:
    // Declared first: released after the Database share, as the registry demands.
    std::optional<FileLock> lock_;
    std::shared_ptr<Database> db_;
};

// The thread's KeepConnections scopes (batch.h).
void enterKeepConnections();
void leaveKeepConnections(bool unwinding);

// The thread's batch, for Batch (batch.h).
void enterBatch();
// Ends one scope: the outermost commits (or rolls back when `failed` or when an inner
// scope failed) every transaction the batch began. kv::Error when a commit fails or
// when an inner scope's failure was swallowed.
void leaveBatch(bool failed);

// The handles of this thread with a pending change, for cancelPendingChanges().
void registerPending(void* handle, void (*cancel)(void*));
void unregisterPending(void* handle);
void cancelAllPending();

}  // namespace kv::store_detail
