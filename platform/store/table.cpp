// Table and Query handles over the table files.
//
// A Table walks its table with a keyset cursor: the current record's index values and
// rowid are the position, and next() asks SQLite for the first record in view after
// it, through the index. Every move is an index seek, so a walk costs O(n log n)
// whatever other handles post meanwhile, and nothing is cached but the current record.
#include "platform/store/table.h"

#include "platform/core/error.h"
#include "platform/store/connection.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace kv {

using store_detail::Change;
using store_detail::Connection;
using store_detail::Database;
using store_detail::LockMode;
using store_detail::quoted;
using store_detail::Record;

namespace {

// Turns the optional record a lookup returns into the owning pointer the handles keep; an empty
// optional becomes nullptr, which the handles treat as having no current record.
std::unique_ptr<Record> boxed(std::optional<Record> record) {
    return record ? std::make_unique<Record>(std::move(*record)) : nullptr;
}

// Field masks are 64 bits wide, so a field number must stay below 64; bit(3) is 8.
quint64 bit(int field) { return quint64(1) << field; }

// Both an invalid QVariant and a null one count as empty.
bool isEmpty(const QVariant& value) { return !value.isValid() || value.isNull(); }

// The field's memo read now, in a record that had left it unread.
const QVariant& readIn(Database& db, Record& record, int field) {
    // The memo is loaded by rowid on first use and its unread bit cleared, so later reads of the
    // same record reuse the loaded text.
    if (record.isUnread(field)) {
        record.values[field] = db.readMemo(record.rowid, field);
        record.unread &= ~bit(field);
    }
    return record.values[field];
}

// A change's value of a memo the edit had not read: the stored text, then the text
// appended since.
const QVariant& readIn(Database& db, Record& record, Change& change, int field) {
    if (change.isUnread(field)) {
        // Example: stored " 3 " plus " 7 " appended during the edit gives " 3  7 ". An empty total
        // is kept as null, not as an empty string.
        const QString text = readIn(db, record, field).toString() + change.appendedTo(field);
        change.values[field] = text.isEmpty() ? QVariant() : QVariant(text);
        change.unread &= ~bit(field);
    }
    return change.values[field];
}

// Applies appendToField to a change. An appendable field keeps the text apart so that
// the post writes only it; any other memo gets its whole new value.
void appendTo(Database& db, Record* record, Change& change, int field, const QString& text,
              bool editing) {
    if (text.isEmpty()) return;
    // The text is kept apart only in an edit, on an appendable field that setField has not
    // replaced; after setField the field holds a whole value, so later appends extend that value
    // instead.
    if (editing && !change.isSet(field) && db.def().fields[field].appendable) {
        change.append(field, text);
        // When the memo was already read, its visible value is extended as well, so field() shows
        // the appended text without reading it again.
        if (!change.isUnread(field)) change.values[field] = change.values[field].toString() + text;
        return;
    }
    // In an insert the change already holds the whole value. In an edit an unread memo is first
    // read in, stored text plus earlier appends, so nothing is lost; dropAppended then drops the
    // kept-apart text, which is now part of the value.
    const QString old = editing ? readIn(db, *record, change, field).toString()
                                : change.values[field].toString();
    change.values[field] = old + text;
    change.set |= bit(field);
    change.dropAppended(field);
}

// The new value replaces any earlier value and any appended text; clearing the unread bit means
// the stored memo is never read for this change.
void setIn(const TableDef& def, Change& change, int field, const QVariant& value) {
    change.values[field] = store_detail::toFieldValue(def, field, value, false);
    change.set |= bit(field);
    change.unread &= ~bit(field);
    change.dropAppended(field);
}

}  // namespace

// Cancels through store_detail every handle that has registered a pending change via beginChange()
// or Query::edit().
void cancelPendingChanges() { store_detail::cancelAllPending(); }

// ---- Table

Table::Table(const QString& tableName)
    : def_(&tableDefinition(tableName)), change_(std::make_unique<Change>()) {}

// Closing cancels any pending change and releases the connection.
Table::~Table() { close(); }

void Table::requireOpen(const char* operation) const {
    if (!conn_)
        throw Error(QStringLiteral("Table %1 is not open (%2)")
                        .arg(def_->fileName(), QLatin1String(operation)));
}

void Table::requireBrowse(const char* operation) const {
    requireOpen(operation);
    // Moves, lookups, counts and deletes need Browse state: a pending insert or edit must be
    // posted or cancelled first.
    if (state_ != State::Browse)
        throw Error(QStringLiteral("Table %1: post or cancel the pending change before %2")
                        .arg(def_->fileName(), QLatin1String(operation)));
}

void Table::requireClosed(const char* operation) const {
    if (conn_)
        throw Error(QStringLiteral("Table %1: close the table before %2")
                        .arg(def_->fileName(), QLatin1String(operation)));
}

void Table::refuseChange(const QString& what) const {
    throw Error(QStringLiteral("Table %1: %2 needs insert or edit first").arg(def_->fileName(), what));
}

int Table::fieldOf(QAnyStringView fieldName) const {
    const int f = def_->fieldIndex(fieldName);
    if (f < 0)
        throw Error(QStringLiteral("Table %1 has no field %2").arg(def_->fileName(), fieldName.toString()));
    return f;
}

void Table::setDatabaseName(const QString& hostFolder) {
    requireClosed("changing its folder");
    folder_ = hostFolder;
}

void Table::setFilter(const QString& filter) {
    // Only "Field" or "Field = true", in any case and spacing, is accepted: "Selected=TRUE" picks
    // Selected, while "Size" throws because Size is not Boolean. An empty text clears the filter
    // field.
    const QString text = filter.trimmed();
    int field = -1;
    if (!text.isEmpty()) {
        static const QRegularExpression form(QStringLiteral("^(\\w+)\\s*(=\\s*true)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = form.match(text);
        field = match.hasMatch() ? def_->fieldIndex(match.captured(1)) : -1;
        if (field < 0 || def_->fields[field].type != FieldType::Boolean)
            throw Error(QStringLiteral("Table %1: the filter \"%2\" is not a boolean field = true")
                            .arg(def_->fileName(), filter));
    }
    // The text is checked before the state, so a bad filter throws even while a change is pending.
    if (conn_) requireBrowse("changing the filter");
    filterField_ = field;
    // Setting a filter field also switches filtered_ on; clearing the field leaves filtered_ as it
    // was.
    if (field >= 0) filtered_ = true;
    if (conn_) {
        // The cached first and after statements carry the filter condition, so they are dropped
        // and prepared anew on the next move; the handle then goes to its first record in view.
        moves_.first = moves_.after = nullptr;
        first();
    }
}

QString Table::filter() const {
    // Gives the canonical form, "Selected=true", not the text that was passed to setFilter.
    return filterField_ < 0 ? QString() : def_->fields[filterField_].name + QStringLiteral("=true");
}

void Table::setFiltered(bool filtered) {
    if (conn_) requireBrowse("switching the filter");
    filtered_ = filtered;
    if (conn_) {
        moves_.first = moves_.after = nullptr;
        first();
    }
}

void Table::setIndexName(const QString& indexName) {
    // The index fixes the key and order fields open() picks, so it can change only while the table
    // is closed; an empty name goes back to the primary key.
    requireClosed("choosing an index");
    if (indexName.isEmpty()) {
        indexName_.clear();
        return;
    }
    const IndexDef* index = def_->secondaryIndex(indexName);
    if (!index)
        throw Error(QStringLiteral("Table %1 has no index %2").arg(def_->fileName(), indexName));
    // The name is kept as declared, so "xid" is stored as "xID".
    indexName_ = index->name;
}

void Table::setExclusive(bool exclusive) {
    requireClosed("changing exclusive use");
    exclusive_ = exclusive;
}

void Table::open() {
    if (conn_) return;
    // The chosen index's fields become the key for findKey and findNearest; without an index name,
    // the primary key's fields do.
    const QStringList fields =
        indexName_.isEmpty() ? def_->primaryKey : def_->secondaryIndex(indexName_)->fields;
    keyFields_.clear();
    for (const QString& name : fields) keyFields_.append(def_->fieldIndex(name));
    const QString table = quoted(store_detail::recordTable(*def_));
    const QString sqlIndex = store_detail::sqlIndexName(*def_, indexName_);
    if (sqlIndex.isEmpty()) {
        // Insertion order, or the auto-increment field, which is the rowid itself.
        orderFields_.clear();
        orderSource_ = table + QStringLiteral(" NOT INDEXED");
    } else {
        // INDEXED BY makes SQLite fail a statement instead of scanning when it cannot use that
        // index, so every move stays a seek on it.
        orderFields_ = keyFields_;
        orderSource_ = table + QStringLiteral(" INDEXED BY ") + quoted(sqlIndex);
    }
    conn_ = std::make_unique<Connection>(*def_, folder_,
                                         exclusive_ ? LockMode::Exclusive : LockMode::Shared);
    db_ = &conn_->db();
    // The cached statements belong to a connection, so a new one starts with none and first()
    // prepares them.
    moves_ = {};
    state_ = State::Browse;
    first();
}

void Table::close() {
    // Cancelling first unregisters any pending change; the record and cached statements are
    // dropped before the connection is released.
    cancel();
    current_.reset();
    moves_ = {};
    db_ = nullptr;
    conn_.reset();
}

bool Table::inView(const Record& record) const {
    if (!filtering()) return true;
    const QVariant& value = record.values[filterField_];
    // A null filter field counts as false, so records with the field empty are out of view.
    return value.isValid() && value.toBool();
}

// "SELECT <record> FROM <index> WHERE <where> AND <filter> ORDER BY <order> LIMIT 1".
QString Table::selectSql(const QString& where, bool filtered) const {
    QStringList conditions;
    if (!where.isEmpty()) conditions.append(where);
    // findKey passes false, so a key lookup also finds records the filter hides.
    if (filtered && filtering())
        conditions.append(quoted(def_->fields[filterField_].name) + QStringLiteral(" = 1"));
    QStringList order;
    for (int f : orderFields_) order.append(quoted(def_->fields[f].name));
    // rowid ends every order, so records with equal index values still keep one fixed order and
    // the cursor neither skips nor repeats them.
    order.append(QStringLiteral("rowid"));
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(db_->recordColumns(), orderSource_);
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")) +
           QStringLiteral(" LIMIT 1");
}

Table::RecordPtr Table::seekFirst() {
    // Prepared once per connection and reused until the filter changes.
    if (!moves_.first) moves_.first = db_->statement(selectSql({}, true));
    return boxed(db_->selectRecord(moves_.first));
}

// The first record in view after `record`'s place (its index values, then its rowid):
// one seek with a row-value comparison, which SQLite runs on the index.
Table::RecordPtr Table::seekAfter(const Record& record) {
    // A row-value comparison involving NULL gives NULL rather than true, so any empty order field
    // sends the seek to the level-by-level form.
    for (int f : orderFields_)
        if (isEmpty(record.values[f])) return seekAfterByLevels(record);
    // A view on its own index (filter field first in the order): only records whose
    // field is true follow in view, and the seek must keep the equality to stay on it.
    const bool ownIndex = filtering() && !orderFields_.isEmpty() && orderFields_.first() == filterField_;
    // A record whose filter field is false sorts before every record in view, so the next one in
    // view is simply the first.
    if (ownIndex && !record.values[filterField_].toBool()) return seekFirst();
    // The filter field is left out of the row value because the WHERE already holds it at 1; the
    // comparison covers the other order fields and the rowid.
    const qsizetype from = ownIndex ? 1 : 0;
    if (!moves_.after) {
        QStringList columns;
        for (qsizetype i = from; i < orderFields_.size(); ++i)
            columns.append(quoted(def_->fields[orderFields_[i]].name));
        QString where;
        if (columns.isEmpty()) {
            where = QStringLiteral("rowid > ?");
        } else {
            // Example: order Word gives ("Word", rowid) > (?, ?).
            columns.append(QStringLiteral("rowid"));
            where = QStringLiteral("(%1) > (%2)")
                        .arg(columns.join(QStringLiteral(", ")),
                             QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        }
        moves_.after = db_->statement(selectSql(where, true));
    }
    // Values are bound in the same order as the columns, the rowid last.
    int position = 1;
    for (qsizetype i = from; i < orderFields_.size(); ++i)
        db_->bind(moves_.after, position++, orderFields_[i], record.values[orderFields_[i]]);
    db_->bind(moves_.after, position, -1, record.rowid);
    return boxed(db_->selectRecord(moves_.after));
}

// seekAfter() for a record with an empty index field, which a row value cannot compare:
// each level keeps the leading fields equal and steps the next one up, deepest first,
// so every query is still one seek in the index.
Table::RecordPtr Table::seekAfterByLevels(const Record& record) {
    const int n = int(orderFields_.size());
    // Example with order (A, B): level 2 asks A IS a AND B IS b AND rowid > r, level 1 asks A IS a
    // AND B > b, level 0 asks A > a. Deeper levels come earlier in the order, so the first level
    // that finds a record gives the next one.
    for (int level = n; level >= 0; --level) {
        QStringList conditions;
        QVariantList bindings;
        QList<int> fields;
        for (int i = 0; i < level; ++i) {
            const int f = orderFields_[i];
            conditions.append(quoted(def_->fields[f].name) + QStringLiteral(" IS ?"));
            bindings.append(record.values[f]);
            fields.append(f);
        }
        if (level == n) {
            conditions.append(QStringLiteral("rowid > ?"));
            bindings.append(record.rowid);
            fields.append(-1);
        } else {
            const int f = orderFields_[level];
            const QVariant& value = record.values[f];
            // SQLite sorts NULL before every value, so after an empty field at this level come
            // exactly the records whose field is not null.
            if (isEmpty(value)) {
                conditions.append(quoted(def_->fields[f].name) + QStringLiteral(" IS NOT NULL"));
            } else {
                conditions.append(quoted(def_->fields[f].name) + QStringLiteral(" > ?"));
                bindings.append(value);
                fields.append(f);
            }
        }
        // Each level builds its own statement text, fetched from db_ on every call rather than
        // kept in moves_.
        sqlite3_stmt* stmt = db_->statement(selectSql(conditions.join(QStringLiteral(" AND ")), true));
        for (int i = 0; i < bindings.size(); ++i) db_->bind(stmt, i + 1, fields[i], bindings[i]);
        if (RecordPtr found = boxed(db_->selectRecord(stmt))) return found;
    }
    // No level found a record: the given record was the last in view.
    return nullptr;
}

void Table::first() {
    requireBrowse("first");
    current_ = seekFirst();
}

void Table::next() {
    requireBrowse("next");
    // Past the end current_ stays null, so further calls do nothing.
    if (current_) current_ = seekAfter(*current_);
}

int Table::recordCount() {
    requireBrowse("recordCount");
    // Counts honour the filter but not the cursor's position or the chosen index.
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(db_->recordSource());
    if (filtering())
        sql += QStringLiteral(" WHERE %1 = 1").arg(quoted(def_->fields[filterField_].name));
    return int(db_->selectCount(sql));
}

void Table::requireKey(const QVariantList& key) const {
    if (keyFields_.isEmpty())
        throw Error(QStringLiteral("Table %1 has no index to look up").arg(def_->fileName()));
    // A key may give fewer values than the index has fields and then matches on the leading ones:
    // one value on (oID, KVid) finds the first record in order with that oID.
    if (key.isEmpty() || key.size() > keyFields_.size())
        throw Error(QStringLiteral("Table %1: a key of %2 values for an index of %3 fields")
                        .arg(def_->fileName())
                        .arg(key.size())
                        .arg(keyFields_.size()));
}

bool Table::findKey(const QVariantList& key) {
    requireBrowse("findKey");
    requireKey(key);
    // One statement is kept per key length: findKey[n-1] serves keys of n values.
    if (moves_.findKey.size() < key.size()) moves_.findKey.resize(key.size());
    sqlite3_stmt*& stmt = moves_.findKey[key.size() - 1];
    if (!stmt) {
        QStringList conditions;
        for (int i = 0; i < key.size(); ++i)
            conditions.append(quoted(def_->fields[keyFields_[i]].name) + QStringLiteral(" IS ?"));
        stmt = db_->statement(selectSql(conditions.join(QStringLiteral(" AND ")), false));
    }
    for (int i = 0; i < key.size(); ++i) {
        const int f = keyFields_[i];
        // Each value is converted for its field with toFieldValue before binding, just as
        // findNearest does.
        db_->bind(stmt, i + 1, f, store_detail::toFieldValue(*def_, f, key[i], true));
    }
    RecordPtr found = boxed(db_->selectRecord(stmt));
    // A miss leaves the current record where it was.
    if (!found) return false;
    current_ = std::move(found);
    return true;
}

bool Table::findNearest(const QVariantList& key) {
    requireBrowse("findNearest");
    requireKey(key);
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < key.size(); ++i) {
        const int f = keyFields_[i];
        const QVariant value = store_detail::toFieldValue(*def_, f, key[i], true);
        // An empty value has no place in the order that a comparison could find.
        if (isEmpty(value))
            throw Error(QStringLiteral("Table %1: a nearest lookup needs a value for %2")
                            .arg(def_->fileName(), def_->fields[f].name));
        columns.append(quoted(def_->fields[f].name));
        values.append(value);
    }
    // One row-value comparison, which SQLite runs as a seek on the index.
    const QString where = QStringLiteral("(%1) >= (%2)")
                              .arg(columns.join(QStringLiteral(", ")),
                                   QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    // Unlike findKey, this lookup keeps to the filter, prepares its statement on each call, and on
    // a miss leaves no current record.
    sqlite3_stmt* stmt = db_->statement(selectSql(where, true));
    for (int i = 0; i < values.size(); ++i) db_->bind(stmt, i + 1, keyFields_[i], values[i]);
    current_ = boxed(db_->selectRecord(stmt));
    return current_ != nullptr;
}

void Table::refresh() {
    requireBrowse("refresh");
    if (!current_) return;
    // The record is read again by rowid; if it was deleted or has left the view, the cursor goes
    // to the next record in view after its old place.
    RecordPtr fresh = boxed(db_->read(current_->rowid));
    if (fresh && inView(*fresh))
        current_ = std::move(fresh);
    else
        current_ = seekAfter(*current_);
}

void Table::beginChange(State state) {
    state_ = state;
    // Registering lets cancelPendingChanges() cancel this handle's change; the callback casts the
    // pointer back to a Table.
    store_detail::registerPending(this, [](void* table) { static_cast<Table*>(table)->cancel(); });
}

void Table::insert() {
    requireBrowse("insert");
    *change_ = Change{};
    // A new record starts from each field's declared default, such as NeedsIndex true in Files.
    for (const FieldDef& f : def_->fields) change_->values.append(f.defaultValue);
    beginChange(State::Insert);
}

void Table::edit() {
    requireBrowse("edit");
    if (!current_) throw Error(QStringLiteral("Table %1: no current record to edit").arg(def_->fileName()));
    // A record read in this transaction that nothing has written since is still fresh.
    if (current_->stamp == 0 || current_->stamp != db_->stamp()) {
        RecordPtr fresh = boxed(db_->read(current_->rowid));
        if (!fresh)
            throw Error(QStringLiteral("Table %1: the current record was deleted by another handle")
                            .arg(def_->fileName()));
        current_ = std::move(fresh);
    }
    *change_ = Change{};
    // The change copies the record's values and which memos are still unread, so an unread memo is
    // fetched only when the edit touches it.
    change_->values = current_->values;
    change_->unread = current_->unread;
    beginChange(State::Edit);
}

void Table::setField(QAnyStringView fieldName, const QVariant& value) {
    if (!conn_ || state_ == State::Browse)
        refuseChange(QStringLiteral("setting field %1").arg(fieldName.toString()));
    // Only the change is altered; nothing reaches the table until post().
    setIn(*def_, *change_, fieldOf(fieldName), value);
}

void Table::appendToField(QAnyStringView fieldName, const QString& text) {
    if (!conn_ || state_ == State::Browse)
        refuseChange(QStringLiteral("appending to field %1").arg(fieldName.toString()));
    const int f = fieldOf(fieldName);
    // Any memo may be appended to; only an appendable one, during an edit, keeps the text apart.
    if (def_->fields[f].type != FieldType::Memo)
        throw Error(QStringLiteral("Table %1: field %2 is not a memo to append to")
                        .arg(def_->fileName(), fieldName.toString()));
    appendTo(*db_, current_.get(), *change_, f, text, state_ == State::Edit);
}

void Table::post() {
    if (!conn_ || state_ == State::Browse) refuseChange(QStringLiteral("post"));
    if (state_ == State::Edit) {
        // A copy keeps the old record's place for seekAfter, whatever update does to current_.
        const Record old = *current_;
        const bool stillThere = db_->update(*current_, *change_);
        cancel();
        // If another handle deleted the record meanwhile, or the edit took it out of the filter's
        // view, the cursor moves to the record after its old place.
        if (!stillThere || !inView(*current_)) current_ = seekAfter(old);
    } else {
        RecordPtr posted = std::make_unique<Record>(db_->insert(change_->values));
        cancel();
        // An inserted record the filter hides is not made current; the cursor goes to the next
        // record in view after its place.
        current_ = inView(*posted) ? std::move(posted) : seekAfter(*posted);
    }
}

void Table::appendAndCount(const QStringList& keys, QAnyStringView memoField, const QString& text,
                           QAnyStringView countField) {
    requireBrowse("appendAndCount");
    // Needs a primary key of exactly one field; with several fields key is -1 and the check below
    // throws.
    const int key = def_->primaryKey.size() == 1 ? def_->fieldIndex(def_->primaryKey.first()) : -1;
    const int memo = fieldOf(memoField);
    const int count = fieldOf(countField);
    if (key < 0 || def_->fields[key].type != FieldType::String)
        throw Error(QStringLiteral("Table %1 has no primary index of one text field").arg(def_->fileName()));
    if (!def_->fields[memo].appendable)
        throw Error(QStringLiteral("Table %1: field %2 is not an appendable memo")
                        .arg(def_->fileName(), memoField.toString()));
    if (def_->fields[count].type != FieldType::Integer)
        throw Error(QStringLiteral("Table %1: field %2 is not an integer to count with")
                        .arg(def_->fileName(), countField.toString()));
    // An empty key list passes the checks and writes nothing.
    if (keys.isEmpty()) return;
    db_->appendAndCount(keys, key, memo, count, text);
    // The call may have changed the current record, so the handle is left without one until the
    // next move.
    current_.reset();
}

void Table::cancel() {
    // Does nothing in Browse state, so close() and the destructor can always call it.
    if (state_ == State::Browse) return;
    state_ = State::Browse;
    *change_ = Change{};
    store_detail::unregisterPending(this);
}

QVariant Table::field(QAnyStringView fieldName) const {
    const int f = fieldOf(fieldName);
    // During an insert the raw change value is returned; in an edit or while browsing, the value
    // goes through fieldValue.
    if (state_ == State::Insert) return change_->values[f];
    if (state_ == State::Edit) return store_detail::fieldValue(*def_, f, readIn(*db_, *current_, *change_, f));
    return current_ ? store_detail::fieldValue(*def_, f, readIn(*db_, *current_, f)) : QVariant();
}

void Table::deleteRecord() {
    requireBrowse("deleteRecord");
    if (!current_)
        throw Error(QStringLiteral("Table %1: no current record to delete").arg(def_->fileName()));
    const Record old = *current_;
    db_->remove(old.rowid);
    current_ = seekAfter(old);
}

void Table::emptyTable() {
    if (!conn_) {
        // While the table is closed, a temporary exclusive connection does the work and is
        // released at the end of this statement.
        Connection(*def_, folder_, LockMode::Exclusive).db().removeAll();
        return;
    }
    requireBrowse("emptyTable");
    if (!exclusive_) {
        // A shared handle is raised to exclusive only for the removal and lowered again after
        // success or failure; when another handle holds the table it fails at once with the in-use
        // message.
        if (!conn_->lock().tryExclusive())
            throw Error(store_detail::inUseMessage(def_->fileName()));
        try {
            db_->removeAll();
        } catch (...) {
            conn_->lock().backToShared();
            throw;
        }
        conn_->lock().backToShared();
    } else {
        db_->removeAll();
    }
    // The table is now empty, so there is no current record.
    current_.reset();
}

// ---- Query

Query::Query() : change_(std::make_unique<Change>()) {}

Query::~Query() { close(); }

void Query::requireOpen(const char* operation) const {
    if (!conn_)
        throw Error(QStringLiteral("Query \"%1\" is not open (%2)").arg(sql_, QLatin1String(operation)));
}

void Query::setSql(const QString& sql) {
    if (conn_) throw Error(QStringLiteral("Query \"%1\": close it before changing it").arg(sql_));
    // Only two forms pass, such as "select * from Files" and "select * from Files where NeedsIndex
    // = :n"; a column list or any other clause throws.
    static const QRegularExpression form(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\\w+)"
                       "(?:\\s+where\\s+(\\w+)\\s*=\\s*:(\\w+))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(sql);
    if (!match.hasMatch())
        throw Error(QStringLiteral("Unsupported statement \"%1\": only \"select * from T\" and "
                                   "\"select * from T where F=:param\" are understood")
                        .arg(sql));
    const TableDef* def = nullptr;
    for (const TableDef& candidate : tableDefinitions())
        if (candidate.name.compare(match.captured(1), Qt::CaseInsensitive) == 0) def = &candidate;
    if (!def)
        throw Error(QStringLiteral("Statement \"%1\": there is no table %2").arg(sql, match.captured(1)));
    int whereField = -1;
    if (match.hasCaptured(2)) {
        whereField = def->fieldIndex(match.captured(2));
        if (whereField < 0)
            throw Error(QStringLiteral("Statement \"%1\": table %2 has no field %3")
                            .arg(sql, def->fileName(), match.captured(2)));
    }
    const QString param = match.captured(3);
    // A value set earlier is kept only if the new statement uses the same parameter name;
    // otherwise it is dropped and open() asks for a new one.
    if (param.compare(paramName_, Qt::CaseInsensitive) != 0 || param.isEmpty()) paramValue_.reset();
    sql_ = sql;
    def_ = def;
    whereField_ = whereField;
    paramName_ = param;
}

void Query::setDatabaseName(const QString& hostFolder) {
    if (conn_) throw Error(QStringLiteral("Query \"%1\": close it before changing its folder").arg(sql_));
    folder_ = hostFolder;
}

void Query::setParam(const QString& name, const QVariant& value) {
    QString bare = name.trimmed();
    // Accepts the name with or without its colon, in any case: ":N" and "n" both name :n.
    if (bare.startsWith(QLatin1Char(':'))) bare.remove(0, 1);
    if (paramName_.isEmpty() || bare.compare(paramName_, Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("Query \"%1\" has no parameter :%2").arg(sql_, bare));
    paramValue_ = value;
}

void Query::setReadOnly(bool readOnly) {
    if (conn_) throw Error(QStringLiteral("Query \"%1\": close it before changing it").arg(sql_));
    readOnly_ = readOnly;
}

void Query::open() {
    if (conn_) return;
    if (!def_) throw Error(QStringLiteral("Query has no statement to open"));
    // A statement with a where clause cannot open until its parameter has a value.
    if (whereField_ >= 0 && !paramValue_)
        throw Error(QStringLiteral("Query \"%1\": parameter :%2 has no value").arg(sql_, paramName_));
    QVariant key;
    if (whereField_ >= 0) key = store_detail::toFieldValue(*def_, whereField_, *paramValue_, true);
    auto conn = std::make_unique<Connection>(*def_, folder_, LockMode::Shared);
    Database& db = conn->db();
    QStringList order;
    for (const QString& name : def_->primaryKey) order.append(quoted(name));
    order.append(QStringLiteral("rowid"));
    // The matching rowids are all read once here, in primary-key order and then rowid; moves read
    // those rows one at a time, so rows inserted later are never seen.
    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(db.recordSource());
    if (whereField_ >= 0)
        sql += QStringLiteral(" WHERE %1 = ?").arg(quoted(def_->fields[whereField_].name));
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    sqlite3_stmt* stmt = db.statement(sql);
    if (whereField_ >= 0) db.bind(stmt, 1, whereField_, key);
    rows_ = db.selectRowids(stmt);
    // The connection is kept only once the rowids are read, so a failure leaves the query closed.
    conn_ = std::move(conn);
    position_ = 0;
    editing_ = false;
    load();
}

void Query::close() {
    cancel();
    current_.reset();
    rows_.clear();
    conn_.reset();
}

// Makes the row at position_ current, passing over rows deleted since the query ran.
void Query::load() {
    current_.reset();
    for (; position_ < rows_.size(); ++position_) {
        // A rowid whose row is gone is passed over; past the last one position_ equals the row
        // count and current_ is null, which eof() reports.
        if ((current_ = boxed(conn_->db().read(rows_[position_])))) return;
    }
}

void Query::first() {
    requireOpen("first");
    if (editing_) throw Error(QStringLiteral("Query \"%1\": post or cancel first").arg(sql_));
    position_ = 0;
    load();
}

void Query::next() {
    requireOpen("next");
    if (editing_) throw Error(QStringLiteral("Query \"%1\": post or cancel first").arg(sql_));
    if (!current_) return;
    ++position_;
    load();
}

bool Query::eof() const { return current_ == nullptr; }

int Query::recordCount() const {
    requireOpen("recordCount");
    // The number of rows found at open, including any deleted since.
    return int(rows_.size());
}

QVariant Query::field(QAnyStringView fieldName) const {
    const int f = def_ ? def_->fieldIndex(fieldName) : -1;
    if (f < 0) throw Error(QStringLiteral("Query \"%1\" has no field %2").arg(sql_, fieldName.toString()));
    if (editing_) return store_detail::fieldValue(*def_, f, readIn(conn_->db(), *current_, *change_, f));
    return current_ ? store_detail::fieldValue(*def_, f, readIn(conn_->db(), *current_, f)) : QVariant();
}

void Query::edit() {
    requireOpen("edit");
    if (readOnly_) throw Error(QStringLiteral("Query \"%1\" is read-only").arg(sql_));
    // A second edit during an edit keeps the pending change.
    if (editing_) return;
    if (!current_) throw Error(QStringLiteral("Query \"%1\": no current row to edit").arg(sql_));
    // Unlike Table::edit, the row is always read again, so the edit starts from the stored values.
    std::unique_ptr<Record> fresh = boxed(conn_->db().read(current_->rowid));
    if (!fresh)
        throw Error(QStringLiteral("Query \"%1\": the current row was deleted by another handle").arg(sql_));
    current_ = std::move(fresh);
    *change_ = Change{};
    change_->values = current_->values;
    change_->unread = current_->unread;
    editing_ = true;
    store_detail::registerPending(this, [](void* query) { static_cast<Query*>(query)->cancel(); });
}

void Query::setField(QAnyStringView fieldName, const QVariant& value) {
    if (!editing_)
        throw Error(QStringLiteral("Query \"%1\": setting field %2 needs edit first")
                        .arg(sql_, fieldName.toString()));
    const int f = def_->fieldIndex(fieldName);
    if (f < 0) throw Error(QStringLiteral("Query \"%1\" has no field %2").arg(sql_, fieldName.toString()));
    setIn(*def_, *change_, f, value);
}

void Query::post() {
    if (!editing_) throw Error(QStringLiteral("Query \"%1\": post needs edit first").arg(sql_));
    conn_->db().update(*current_, *change_);
    cancel();
    // load() reads the row at the same position again, so the query shows the stored values; if
    // that row is gone it moves on to the next.
    load();
}

void Query::cancel() {
    if (!editing_) return;
    editing_ = false;
    *change_ = Change{};
    store_detail::unregisterPending(this);
}

}  // namespace kv
