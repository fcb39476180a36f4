// Tests of the table files, the Table cursor, locking and the Query handle.
#include "platform/store/table.h"

#include "platform/core/error.h"
#include "platform/store/batch.h"
#include "platform/store/connection.h"
#include "platform/testing/qtprint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <functional>
#include <ostream>
#include <utility>

namespace {

using kv::Query;
using kv::Table;
using Fields = QList<std::pair<const char*, QVariant>>;

// Runs f and returns the kv::Error message it throws; fails the test when it does not.
QString errorOf(const std::function<void()>& f) {
    // Only kv::Error is caught here; any other exception passes through to the test body, where
    // gtest reports it.
    try {
        f();
    } catch (const kv::Error& e) {
        return e.message();
    }
    // Reached only when f returned normally. The empty string it returns also fails the callers'
    // contains() checks, and the isEmpty() checks of the Query tests.
    ADD_FAILURE() << "no kv::Error thrown";
    return {};
}

// Whether another process sees an fcntl lock of this process on the file (SQLite's
// own locks are fcntl locks).
bool fcntlLockSeenFromOutside(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // The probe has to run in a child process. F_GETLK never reports the calling process's own
    // fcntl locks, so the parent could not see SQLite's locks on its own connection.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        // A zero-initialised flock has l_start and l_len of 0, which covers the whole file. Asking
        // about a write lock means any lock held elsewhere, shared or exclusive, would conflict
        // and be reported.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // Exit code 2 marks a probe that could not run, kept apart from 0 (no lock) and 1 (a lock
        // seen). _exit skips the atexit handlers and stdio buffers the child inherited from the
        // test process.
        if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0) ::_exit(2);
        ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Codes 0 and 1 both mean the probe ran. Only a signal or exit code 2 fails this check.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "probe failed";
    // True only for exit code 1, that is when F_GETLK found a conflicting lock and so did not
    // change l_type to F_UNLCK.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The rows of a statement run on a file (made when missing) through a connection of its own, as
// another program sees the file; columns joined by "|", null as "(null)".
QStringList sqlRows(const QString& file, const QString& sql) {
    // The connection is separate from any Table's, so the rows show what another program sees:
    // committed data only, never a batch still in progress.
    sqlite3* db = nullptr;
    QStringList rows;
    // SQLITE_OPEN_CREATE lets the upgrade test build an old-layout ix.DAT from nothing. On a
    // missing path a typo therefore yields an empty database, not an error.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // sqlite3_prepare_v2 compiles only the first statement of the text. Each call therefore
        // runs exactly one statement, so callers pass statements one at a time.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList columns;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    // sqlite3_column_text turns integers into their decimal text, so count(*)
                    // comes back as "0" or "4". A NULL column gives a null pointer, shown as
                    // "(null)".
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                    columns.append(text ? QString::fromUtf8(text) : QStringLiteral("(null)"));
                }
                rows.append(columns.join(QLatin1Char('|')));
            }
        }
        // sqlite3_finalize on a null statement does nothing, so this also covers a prepare that
        // failed.
        sqlite3_finalize(stmt);
    }
    // An error becomes a single "error: ..." row, and only when no row was read. A failing read
    // then fails the callers' comparisons against "0" or against the other folder's rows, instead
    // of passing as an empty list.
    if (rows.isEmpty() && sqlite3_errcode(db) != SQLITE_OK && sqlite3_errcode(db) != SQLITE_DONE)
        rows.append(QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    // sqlite3_open_v2 can hand back a connection even when it fails, so the handle is closed on
    // every path.
    sqlite3_close(db);
    return rows;
}

// Each test gets a new temporary folder holding the five table files that createTables makes.
// Tests that need a second folder make their own QTemporaryDir.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT inside SetUp stops the test before createTables runs on a folder that could not
        // be made.
        ASSERT_TRUE(dir_.isValid());
        kv::createTables(dir_.path());
    }

    QString folder() const { return dir_.path(); }
    QString tablePath(const QString& file) const { return QDir(folder()).filePath(file); }

    // Returns a closed handle aimed at the fixture folder. The filter and index are set here
    // because setIndexName is only allowed while closed. Empty strings mean no filter and the
    // primary index.
    std::unique_ptr<Table> handle(const QString& table, const QString& filter = {},
                                  const QString& index = {}) {
        auto t = std::make_unique<Table>(table);
        t->setDatabaseName(folder());
        t->setFilter(filter);
        t->setIndexName(index);
        return t;
    }

    // Uses a closed handle of its own, so emptyTable fails with "in use" if the calling test still
    // has that table open. The loop tests rely on their handle being destroyed at the end of each
    // iteration.
    void empty(const QString& table) {
        Table t(table);
        t.setDatabaseName(folder());
        t.emptyTable();
    }

    // The handle lives only for this call, so the record is posted and the handle closed before
    // add returns. Inside a Batch the post joins the batch's transaction rather than reaching the
    // file.
    void add(const QString& table, const Fields& fields) {
        Table t(table);
        t.setDatabaseName(folder());
        t.open();
        t.insert();
        for (const auto& [name, value] : fields) t.setField(name, value);
        t.post();
    }

    // The values of one field over the rest of the walk, from the current record on.
    static QStringList rest(Table& t, const char* field) {
        QStringList seen;
        for (; !t.eof(); t.next()) seen.append(t.field(field).toString());
        return seen;
    }

    static QStringList walk(Table& t, const char* field) {
        t.first();
        return rest(t, field);
    }

    QTemporaryDir dir_;
};

// The expected list also fixes the file names and their order, which the crash test and other
// loops iterate over.
TEST_F(StoreTest, CreateTablesMakesMissingTablesAndLeavesExistingFilesAlone) {
    EXPECT_EQ(kv::tableFileNames(),
              QStringList({"Directory.DAT", "Files.DAT", "ix.DAT", "Qb.DAT", "oID.DAT"}));

    // A second folder already holds a Qb.DAT that is not a table file. createTables must add the
    // four missing files and leave this one byte for byte as it was.
    QTemporaryDir other;
    QFile foreign(QDir(other.path()).filePath("Qb.DAT"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a table");
    foreign.close();
    kv::createTables(other.path());
    for (const QString& name : kv::tableFileNames())
        EXPECT_TRUE(QFile::exists(QDir(other.path()).filePath(name))) << name.toStdString();
    ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
    EXPECT_EQ(foreign.readAll(), QByteArray("not a table"));
    // Exactly five entries means createTables left no journal, write-ahead log or other side files
    // in the folder after it finished.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files).size(), 5) << "no stray files";

    // A record posted before a second createTables on the same folder must still be there
    // afterwards.
    add("Files", {{"FileName", "c:\\kept.doc"}});
    kv::createTables(folder());
    auto t = handle("Files");
    t->open();
    EXPECT_EQ(walk(*t, "FileName"), QStringList({"c:\\kept.doc"}));

    // createTables does not make the folder itself; the error names the missing path.
    EXPECT_TRUE(errorOf([&] { kv::createTables(folder() + "/missing"); }).contains("missing"));
}

// The default of NeedsIndex (true) is visible right after insert(), before post. Selected and
// Modified have no default and read as null.
TEST_F(StoreTest, NewFileRecordNeedsIndexAndFieldNamesIgnoreCase) {
    auto t = handle("files");
    t->open();
    t->insert();
    EXPECT_EQ(t->field("needsindex"), QVariant(true)) << "default shown before post";
    t->setField("filename", "c:\\docs\\a.doc");
    t->post();
    EXPECT_EQ(t->field("FILENAME").toString(), "c:\\docs\\a.doc");
    EXPECT_EQ(t->field("NeedsIndex"), QVariant(true));
    EXPECT_TRUE(t->field("Selected").isNull());
    EXPECT_TRUE(t->field("Modified").isNull());
    // An unknown field name is a kv::Error naming the field, even on a read.
    EXPECT_TRUE(errorOf([&] { t->field("Nope"); }).contains("Nope"));
}

// 123 ms checks that a date-time keeps milliseconds. 2147483647 is the largest 32-bit integer, the
// limit the refusal test checks one past. 200000 characters exercises a large memo.
TEST_F(StoreTest, ValuesKeepTheirTypeAndPrecision) {
    const QDateTime modified(QDate(2023, 5, 6), QTime(7, 8, 9, 123));
    const QString longText(200000, QChar('x'));
    add("Files", {{"FileName", "c:\\a.doc"}, {"Modified", modified}, {"Size", 2147483647},
                  {"NeedsIndex", QVariant()}, {"Selected", false}});
    add("oID", {{"oID", "id-1"}, {"Date", QDateTime(QDate(2020, 2, 29), QTime(23, 59))}});
    add("ix", {{"Word", "word"}, {"Count", -3}, {"References", longText}});

    auto files = handle("Files");
    files->open();
    EXPECT_EQ(files->field("Modified").toDateTime(), modified);
    EXPECT_EQ(files->field("Modified").toDateTime().time().msec(), 123);
    EXPECT_EQ(files->field("Size"), QVariant(2147483647));
    // A null set explicitly at insert stays null after post; the default of true applies only when
    // the field is never set.
    EXPECT_TRUE(files->field("NeedsIndex").isNull()) << "null stays empty, not the default";
    EXPECT_EQ(files->field("Selected"), QVariant(false));
    auto oid = handle("oID");
    oid->open();
    // oID.Date keeps only the date: a QDateTime of 23:59 written on a leap day reads back as a
    // plain QDate of that day.
    EXPECT_EQ(oid->field("Date"), QVariant(QDate(2020, 2, 29)));
    auto ix = handle("ix");
    ix->open();
    EXPECT_EQ(ix->field("References").toString(), longText);
    EXPECT_EQ(ix->field("Count"), QVariant(-3));
}

// Each case is a value setField must refuse at once, with a message naming the field. The cases
// are texts too long for their field, an integer past 32 bits, text in an integer, boolean or date
// field, and a value for the auto-increment ID.
TEST_F(StoreTest, SetFieldRefusesValuesThatDoNotFit) {
    struct Case {
        const char* table;
        const char* field;
        QVariant value;
    };
    const Case cases[] = {
        {"Files", "FileName", QString(151, 'p')},      // paths are never cut
        {"Directory", "Directory", QString(256, 'd')},
        {"ix", "Word", QString(31, 'w')},
        {"oID", "oID", QString(49, 'i')},
        {"oID", "From", QString(101, 'f')},
        {"oID", "Subject", QString(101, 's')},
        {"Files", "Size", qlonglong(2147483648LL)},    // 32-bit integer
        {"Files", "Size", "12kB"},
        {"Files", "ID", 5},                            // assigned by the table
        {"Files", "NeedsIndex", "maybe"},
        {"Files", "Modified", "yesterday"},
        {"oID", "Date", 20200101},
    };
    // A fresh handle per case. The insert left pending after the refusal is dropped when the
    // handle goes out of scope at the end of the iteration.
    for (const Case& c : cases) {
        auto t = handle(c.table);
        t->open();
        t->insert();
        const QString message = errorOf([&] { t->setField(c.field, c.value); });
        EXPECT_TRUE(message.contains(c.field)) << c.table << "." << c.field << ": "
                                               << message.toStdString();
    }

    // 150 characters is the longest FileName accepted, one fewer than the 151 refused above.
    auto files = handle("Files");
    files->open();
    files->insert();
    files->setField("FileName", QString(150, 'p'));
    files->post();
    EXPECT_EQ(files->field("FileName").toString().size(), 150);

    // Qb's ItemKey behaves differently: a 25-character value is not refused but read back as its
    // first 20 characters.
    auto qb = handle("Qb");
    qb->open();
    qb->insert();
    qb->setField("Count", 1);
    qb->setField("ItemKey", "abcdefghijklmnopqrstuvwxy");
    qb->post();
    EXPECT_EQ(qb->field("ItemKey").toString(), "abcdefghijklmnopqrst") << "scratch copy is cut";
}

// Each case is an insert that post must refuse because a required field is empty (an empty text
// counts as empty) or because the primary key already exists. The message names the field or says
// "Duplicate".
TEST_F(StoreTest, PostRefusesEmptyRequiredFieldsAndDuplicateKeys) {
    add("Files", {{"FileName", "c:\\a.doc"}});
    add("Directory", {{"Directory", "c:\\docs"}});
    add("ix", {{"Word", "word"}});
    struct Case {
        const char* table;
        Fields fields;
        const char* expected;
    };
    const Case cases[] = {
        {"Files", {{"Size", 1}}, "FileName"},
        {"Files", {{"FileName", ""}}, "FileName"},  // empty text is empty
        {"Qb", {{"ItemKey", "w"}}, "Count"},
        {"Qb", {{"Count", 1}}, "ItemKey"},
        {"Files", {{"FileName", "c:\\a.doc"}}, "Duplicate"},
        {"Directory", {{"Directory", "c:\\docs"}}, "Duplicate"},
        {"ix", {{"Word", "word"}}, "Duplicate"},
    };
    for (const Case& c : cases) {
        auto t = handle(c.table);
        t->open();
        // Taken before insert(), because recordCount requires no unposted change.
        const int before = t->recordCount();
        t->insert();
        for (const auto& [name, value] : c.fields) t->setField(name, value);
        const QString message = errorOf([&] { t->post(); });
        EXPECT_TRUE(message.contains(c.expected)) << c.table << ": " << message.toStdString();
        // A refused post leaves the change pending. cancel() is needed before recordCount, and the
        // equal count proves the refused post wrote nothing.
        t->cancel();
        EXPECT_EQ(t->recordCount(), before) << c.table << ": nothing written";
    }

    // The duplicate check also covers an edit that changes the key to one another record holds.
    // After the cancel, the record still has its old key.
    add("Files", {{"FileName", "c:\\b.doc"}});
    auto t = handle("Files");
    t->open();
    ASSERT_TRUE(t->findKey("c:\\b.doc"));
    t->edit();
    t->setField("FileName", "c:\\a.doc");
    EXPECT_TRUE(errorOf([&] { t->post(); }).contains("Duplicate"));
    t->cancel();
    EXPECT_TRUE(t->findKey("c:\\b.doc")) << "edit refused";
}

// ID is null until post and is assigned then. After IDs 1, 2, 3, deleting 3 and inserting again
// gives 4, so a deleted number is not reused. emptyTable restarts at 1.
TEST_F(StoreTest, AutoIncrementIsAssignedAtPostAndNeverReused) {
    auto t = handle("Files");
    t->open();
    QList<int> ids;
    for (const char* name : {"c:\\1", "c:\\2", "c:\\3"}) {
        t->insert();
        t->setField("FileName", name);
        EXPECT_TRUE(t->field("ID").isNull()) << "not before post";
        t->post();
        ids.append(t->field("ID").toInt());
    }
    EXPECT_EQ(ids, QList<int>({1, 2, 3}));
    ASSERT_TRUE(t->findKey("c:\\3"));
    t->deleteRecord();
    t->insert();
    t->setField("FileName", "c:\\4");
    t->post();
    EXPECT_EQ(t->field("ID"), QVariant(4));

    t->emptyTable();
    t->insert();
    t->setField("FileName", "c:\\again");
    t->post();
    EXPECT_EQ(t->field("ID"), QVariant(1)) << "emptying restarts the numbers";

    // oID's auto-increment field is KVid, which starts at 1 in a new table like Files.ID does.
    auto oid = handle("oID");
    oid->open();
    oid->insert();
    oid->setField("oID", "entry");
    oid->post();
    EXPECT_EQ(oid->field("KVid"), QVariant(1));
}

// Five Files records with mixed-case names and null, false and true flags, inserted c, a, d, b, B.
// The expected orders follow from the ordering rules stated on Table.
TEST_F(StoreTest, WalkFollowsTheIndexWithTiesInInsertionOrder) {
    add("Files", {{"FileName", "c"}, {"NeedsIndex", true}, {"Selected", QVariant()}});
    add("Files", {{"FileName", "a"}, {"NeedsIndex", false}, {"Selected", true}});
    add("Files", {{"FileName", "d"}, {"NeedsIndex", QVariant()}, {"Selected", false}});
    add("Files", {{"FileName", "b"}, {"NeedsIndex", true}, {"Selected", true}});
    add("Files", {{"FileName", "B"}, {"NeedsIndex", true}, {"Selected", false}});
    add("Qb", {{"Count", 1}, {"ItemKey", "zeta"}});
    add("Qb", {{"Count", 1}, {"ItemKey", "alpha"}});
    add("oID", {{"oID", "m"}, {"Subject", "1"}});
    add("oID", {{"oID", "a"}, {"Subject", "2"}});
    add("oID", {{"oID", "m"}, {"Subject", "3"}});
    struct Case {
        const char* table;
        const char* index;
        const char* field;
        QStringList expected;
    };
    // Worked example for xSelected: the values are c null, a true, d false, b true, B false.
    // Sorted with empty first, then false, then true, with ties in insertion order, this gives c;
    // d, B; a, b. On the primary index "B" (code 66) sorts before "a" (code 97).
    const Case cases[] = {
        {"Files", "", "FileName", {"B", "a", "b", "c", "d"}},       // by character code
        {"Files", "xID", "FileName", {"c", "a", "d", "b", "B"}},
        {"Files", "xNeedsIndex", "FileName", {"d", "a", "c", "b", "B"}},  // empty, false, true
        {"Files", "xSelected", "FileName", {"c", "d", "B", "a", "b"}},
        {"Qb", "", "ItemKey", {"zeta", "alpha"}},                   // no index: as written
        {"oID", "", "Subject", {"2", "1", "3"}},                    // oID, then KVid
        {"oID", "xSID", "Subject", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        auto t = handle(c.table, {}, c.index);
        t->open();
        EXPECT_EQ(walk(*t, c.field), c.expected) << c.table << " " << c.index;
        EXPECT_EQ(t->recordCount(), c.expected.size());
    }
}

// Five records, with e out of the NeedsIndex=true view, so the view holds a, b, c, d. Clearing a's
// flag makes b current at once without next(), and the view count drops to 3.
TEST_F(StoreTest, PostThatLeavesTheViewBringsTheFollowingRecordUnderTheCursor) {
    for (const char* name : {"a", "b", "c", "d"}) add("Files", {{"FileName", name}});
    add("Files", {{"FileName", "e"}, {"NeedsIndex", false}});
    auto t = handle("Files", "NeedsIndex=true");
    t->open();
    EXPECT_EQ(t->recordCount(), 4);
    EXPECT_EQ(t->field("FileName").toString(), "a");
    t->edit();
    t->setField("NeedsIndex", false);
    t->post();
    EXPECT_EQ(t->field("FileName").toString(), "b") << "the next record is current at once";
    t->next();
    EXPECT_EQ(t->field("FileName").toString(), "c") << "next() moves one further";
    EXPECT_EQ(t->recordCount(), 3);

    // Changing a field other than the filter keeps c in view and current. Clearing d, the last
    // record in view, leaves eof(). At eof() field() is null and edit() is refused.
    t->edit();
    t->setField("Size", 10);  // stays in view
    t->post();
    EXPECT_EQ(t->field("FileName").toString(), "c");
    t->next();
    t->edit();
    t->setField("NeedsIndex", false);  // the last record in view leaves it
    t->post();
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->field("FileName").isNull());
    EXPECT_TRUE(errorOf([&] { t->edit(); }).contains("no current record"));
}

// Nine names from f8 down to f0; i = 1, 4 and 7 stay false, so six are marked. The four cases put
// the view on its own index, on the primary index (f0 first) and on xID (insertion order, f8
// first).
TEST_F(StoreTest, ClearingEveryRecordOfAFilteredViewVisitsEachOnce) {
    struct Case {
        const char* field;
        const char* index;
    };
    const Case cases[] = {
        {"NeedsIndex", "xNeedsIndex"},  // a view on its own index
        {"NeedsIndex", ""},             // a view walked by the primary index
        {"Selected", "xSelected"},
        {"Selected", "xID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.index);
        // Works because the previous iteration's handle t was destroyed at the end of the loop
        // body, leaving no other handle open.
        empty("Files");
        QStringList marked;
        for (int i = 0; i < 9; ++i) {
            const QString name = QStringLiteral("c:\\f%1").arg(8 - i);
            const bool on = i % 3 != 1;
            add("Files", {{"FileName", name}, {c.field, on}});
            if (on) marked.append(name);
        }
        auto t = handle("Files", QString(c.field) + "=true", c.index);
        t->open();
        // The expected order is taken from a plain walk of the same view, so the loop below must
        // visit exactly that order.
        const QStringList expected = walk(*t, "FileName");
        EXPECT_EQ(expected.size(), marked.size());
        QStringList visited;
        t->first();
        // The loop never calls next(). It ends only because each post drops the record from the
        // view and makes the following one current, as the Table cursor rules describe.
        while (!t->eof()) {
            visited.append(t->field("FileName").toString());
            t->edit();
            t->setField(c.field, false);
            t->post();
        }
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(t->recordCount(), 0);
        t->setFiltered(false);
        // With the filter off all nine records are still there: the loop changed flags but deleted
        // nothing.
        EXPECT_EQ(t->recordCount(), 9) << "nothing else was touched";
    }
}

// Starting from a, c, e with the cursor on c, c is renamed. The cursor follows the record to its
// new place. For "b" the order becomes a, b, e, so the rest of the walk is b, e. For "0" it
// becomes 0, a, e.
TEST_F(StoreTest, EditThatChangesTheKeyMovesTheCursorWithTheRecord) {
    struct Case {
        const char* newName;
        QStringList rest;
    };
    const Case cases[] = {
        {"g", {"g"}},            // moved to the end
        {"b", {"b", "e"}},       // moved a little
        {"0", {"0", "a", "e"}},  // moved before every other record
    };
    for (const Case& c : cases) {
        empty("Files");
        for (const char* name : {"a", "c", "e"}) add("Files", {{"FileName", name}});
        auto t = handle("Files");
        t->open();
        ASSERT_TRUE(t->findKey("c"));
        t->edit();
        t->setField("FileName", c.newName);
        t->post();
        EXPECT_EQ(rest(*t, "FileName"), c.rest) << c.newName;
    }
}

// Deleting b makes c current. Deleting c, the last record, leaves eof(). The loop empties the
// table without next(), since each delete hands the cursor to the following record.
TEST_F(StoreTest, DeleteLeavesTheCursorOnTheFollowingRecord) {
    for (const char* name : {"a", "b", "c"}) add("Files", {{"FileName", name}});
    auto t = handle("Files");
    t->open();
    ASSERT_TRUE(t->findKey("b"));
    t->deleteRecord();
    EXPECT_EQ(t->field("FileName").toString(), "c");
    t->deleteRecord();
    EXPECT_TRUE(t->eof());
    t->first();
    while (!t->eof()) t->deleteRecord();
    EXPECT_EQ(t->recordCount(), 0);
}

// The view keeps the two Valid records. By character code "C:\Mixed" sorts before "c:\docs", so it
// is the first record in view. An unsuccessful lookup leaves the cursor there, which is why the
// fallback below expects it.
TEST_F(StoreTest, KeyLookupsAreExactAndIgnoreTheFilter) {
    add("Directory", {{"Directory", "c:\\docs"}, {"Valid", true}});
    add("Directory", {{"Directory", "c:\\old"}, {"Valid", false}});
    add("Directory", {{"Directory", "C:\\Mixed"}, {"Valid", true}});
    auto t = handle("Directory", "Valid=true");
    t->open();
    struct Case {
        const char* key;
        bool found;
    };
    const Case cases[] = {
        {"c:\\docs", true},
        {"c:\\old", true},  // outside the filtered view
        {"C:\\Docs", false},
        {"c:\\mixed", false},  // a mixed-case key is not found in lower case
        {"C:\\Mixed", true},
        {"c:\\doc", false},
        {"", false},
    };
    for (const Case& c : cases) {
        t->first();
        EXPECT_EQ(t->findKey(c.key), c.found) << c.key;
        EXPECT_EQ(t->field("Directory").toString(), c.found ? QString(c.key) : "C:\\Mixed")
            << c.key << ": not found leaves the cursor";
    }
    // c:\old lies outside the view but is found. In primary order nothing in view follows it, so
    // next() reaches eof().
    ASSERT_TRUE(t->findKey("c:\\old"));
    EXPECT_EQ(t->field("Valid"), QVariant(false));
    t->next();
    EXPECT_TRUE(t->eof()) << "the walk goes on in view after the found record";

    for (const char* name : {"c:\\a", "c:\\b"}) add("Files", {{"FileName", name}});
    auto byId = handle("Files", {}, "xID");
    byId->open();
    // On xID the key is an integer. The text "1" is also accepted and matched as the number 1.
    ASSERT_TRUE(byId->findKey(2));
    EXPECT_EQ(byId->field("FileName").toString(), "c:\\b");
    ASSERT_TRUE(byId->findKey(QStringLiteral("1"))) << "numbers as text from a list";
    EXPECT_EQ(byId->field("FileName").toString(), "c:\\a");
    EXPECT_FALSE(byId->findKey(3));

    add("oID", {{"oID", "entry-b"}});
    add("oID", {{"oID", "entry-a"}});
    auto oid = handle("oID");
    oid->open();
    // oID's primary index spans oID then KVid, so one value matches the first field alone. entry-a
    // was inserted second and so has KVid 2. Three values are more than the index has fields and
    // are refused, with a message naming the file.
    ASSERT_TRUE(oid->findKey("entry-a")) << "by the first field of the primary index";
    EXPECT_EQ(oid->field("KVid"), QVariant(2));
    EXPECT_TRUE(errorOf([&] { oid->findKey("entry-a", 2, 3); }).contains("oID.DAT"));

    auto qb = handle("Qb");
    qb->open();
    // Qb has no index, so a key lookup on it is an error naming the file.
    EXPECT_TRUE(errorOf([&] { qb->findKey("x"); }).contains("Qb.DAT"));
}

// Order by character code: e (0x65) < É (0xC9) < é (0xE9), and 'c' < É. The words therefore sort
// cafe, cafÉ, cafés, cag, ÉtÉ. "café" is greater than cafe and cafÉ and less than its extension
// cafés, so the lookup lands on cafés. "é" is greater than every key, so the result is eof().
TEST_F(StoreTest, NearestLookupFindsTheFirstKeyNotLessAndTheWalkGoesOn) {
    for (const char* word : {"cafe", "caf\u00e9s", "caf\u00c9", "cag", "\u00c9t\u00c9"})
        add("ix", {{"Word", QString::fromUtf8(word)}, {"Count", 1}});
    auto t = handle("ix");
    t->open();
    struct Case {
        const char* key;
        QStringList rest;  // the words from the found one to the end
    };
    const Case cases[] = {
        {"caf", {"cafe", "caf\u00c9", "caf\u00e9s", "cag", "\u00c9t\u00c9"}},
        {"caf\u00e9", {"caf\u00e9s", "cag", "\u00c9t\u00c9"}},  // by character code, capital E acute first
        {"cag", {"cag", "\u00c9t\u00c9"}},                       // an exact key is its own nearest
        {"\u00e9", {}},                                           // past the last key
    };
    for (const Case& c : cases) {
        t->first();
        EXPECT_EQ(t->findNearest(QString::fromUtf8(c.key)), !c.rest.isEmpty()) << c.key;
        EXPECT_EQ(rest(*t, "Word"), c.rest) << c.key;
    }
    // An empty value is refused rather than treated as the smallest key.
    EXPECT_TRUE(errorOf([&] { t->findNearest(QString()); }).contains("ix.DAT"));

    // Honours the filter, on a secondary index.
    add("Files", {{"FileName", "c:\\a"}, {"Selected", true}});
    add("Files", {{"FileName", "c:\\b"}});
    add("Files", {{"FileName", "c:\\c"}, {"Selected", true}});
    auto byId = handle("Files", "Selected=true", "xID");
    byId->open();
    ASSERT_TRUE(byId->findNearest(2));
    EXPECT_EQ(rest(*byId, "FileName"), QStringList{"c:\\c"});
}

// The baseline is taken after one open and close, so whatever that first cycle leaves open inside
// the KeepConnections scope is already counted. 200 more cycles must add nothing.
TEST_F(StoreTest, HandlesOpenedAndClosedWhileConnectionsAreKeptUseNoMoreDescriptors) {
    auto descriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    kv::KeepConnections keep;
    auto t = handle("ix");
    t->open();
    t->close();
    const qsizetype before = descriptors();
    for (int i = 0; i < 200; ++i) {
        t->open();
        t->close();
    }
    EXPECT_EQ(descriptors(), before);
}

// A null Valid counts as false, so only c:\b is in view. Switching filtering off or changing the
// filter while open moves the cursor to the first record of the new view. "valid" without "=true"
// is accepted, and the field name is matched in any case.
TEST_F(StoreTest, FilterCanBeSwitchedOffAndOnWhileOpen) {
    add("Directory", {{"Directory", "c:\\a"}, {"Valid", QVariant()}});
    add("Directory", {{"Directory", "c:\\b"}, {"Valid", true}});
    add("Directory", {{"Directory", "c:\\c"}, {"Valid", false}});
    auto t = handle("Directory", "Valid=true");
    t->open();
    EXPECT_EQ(walk(*t, "Directory"), QStringList({"c:\\b"}));
    t->setFiltered(false);
    EXPECT_EQ(t->field("Directory").toString(), "c:\\a") << "at the first record of the new view";
    EXPECT_EQ(t->recordCount(), 3);
    EXPECT_EQ(walk(*t, "Directory"), QStringList({"c:\\a", "c:\\b", "c:\\c"}));
    t->setFiltered(true);
    EXPECT_EQ(t->field("Directory").toString(), "c:\\b");
    EXPECT_EQ(t->recordCount(), 1);
    t->setFilter({});
    EXPECT_EQ(t->recordCount(), 3);
    t->setFilter("valid");
    EXPECT_EQ(t->recordCount(), 1);

    // Each refused filter has an error that quotes it: a false test, a non-boolean field, an
    // unknown field, or extra text after the test.
    for (const char* bad : {"Valid=false", "Directory", "Nope=true", "Valid=true or 1"})
        EXPECT_TRUE(errorOf([&] { t->setFilter(bad); }).contains(bad)) << bad;
}

// Index, folder and exclusive mode are refused while open, with a message mentioning "close". An
// unknown index name is refused, and "xid" is stored as its canonical "xID".
TEST_F(StoreTest, IndexFolderAndExclusiveUseAreSetOnlyWhileClosed) {
    auto t = handle("Files");
    t->open();
    EXPECT_TRUE(errorOf([&] { t->setIndexName("xID"); }).contains("close"));
    EXPECT_TRUE(errorOf([&] { t->setExclusive(true); }).contains("close"));
    EXPECT_TRUE(errorOf([&] { t->setDatabaseName("/tmp"); }).contains("close"));
    t->close();
    EXPECT_TRUE(errorOf([&] { t->setIndexName("xNope"); }).contains("xNope"));
    t->setIndexName("xid");
    EXPECT_EQ(t->indexName(), "xID");
    t->open();
    t->close();
    t->setIndexName({});
    t->open();
    EXPECT_EQ(t->indexName(), QString());
}

// Four handles of one file. Neither an exclusive open nor emptying is allowed while any other
// handle has the table open. An exclusive open then keeps out even a shared open.
TEST_F(StoreTest, ExclusiveUseIsRefusedWhileAnotherHandleHasTheTableOpen) {
    add("Files", {{"FileName", "c:\\a"}});
    auto shared = handle("Files");
    auto second = handle("Files");
    auto exclusive = handle("Files");
    exclusive->setExclusive(true);
    auto closed = handle("Files");
    auto inUse = [](const std::function<void()>& f) {
        return errorOf(f).contains("Table Files.DAT is in use");
    };

    shared->open();
    EXPECT_TRUE(inUse([&] { exclusive->open(); }));
    EXPECT_TRUE(inUse([&] { closed->emptyTable(); }));
    second->open();
    EXPECT_TRUE(inUse([&] { second->emptyTable(); })) << "another handle is open";
    shared->close();
    // Only second is open now, yet exclusive is still refused: second's failed emptyTable must not
    // have dropped second's own lock.
    EXPECT_TRUE(inUse([&] { exclusive->open(); })) << "a refused emptying keeps its own lock";
    second->close();

    exclusive->open();
    EXPECT_TRUE(inUse([&] { shared->open(); }));
    EXPECT_TRUE(inUse([&] { closed->emptyTable(); }));
    EXPECT_EQ(exclusive->recordCount(), 1);
    exclusive->close();

    closed->emptyTable();
    shared->open();
    EXPECT_EQ(shared->recordCount(), 0);
    add("Files", {{"FileName", "c:\\b"}});
    // Emptying succeeds when the handle asking is the only one open. It leaves that handle at
    // eof() and still holding its shared lock.
    shared->emptyTable();  // the only handle may empty its open table
    EXPECT_TRUE(shared->eof());
    EXPECT_EQ(shared->recordCount(), 0);
    EXPECT_TRUE(inUse([&] { exclusive->open(); })) << "still open shared afterwards";
}

// flock(1) runs in another process. With --nonblock its exit code is 0 only when it took the lock,
// so otherTakes reports whether the file lock is free for that mode.
TEST_F(StoreTest, LocksAreSeenByOtherProcesses) {
    const QString flock = QStandardPaths::findExecutable("flock");
    if (flock.isEmpty()) GTEST_SKIP() << "flock(1) is not installed";
    const QString path = tablePath("Files.DAT");
    auto otherTakes = [&](const char* mode) {
        return QProcess::execute(flock, {"--nonblock", mode, path, "true"}) == 0;
    };

    auto t = handle("Files");
    t->open();
    EXPECT_FALSE(otherTakes("--exclusive"));
    EXPECT_TRUE(otherTakes("--shared"));
    auto u = handle("Files");
    u->open();
    // Whether SQLite's own fcntl locks are visible depends on SQLite's state, so the answer is
    // recorded rather than expected. After t closes it must be unchanged, because u still uses the
    // shared connection.
    const bool sqliteLocks = fcntlLockSeenFromOutside(path);
    t->close();
    EXPECT_FALSE(otherTakes("--exclusive")) << "closing one handle keeps the other's lock";
    EXPECT_EQ(fcntlLockSeenFromOutside(path), sqliteLocks)
        << "closing one handle keeps SQLite's locks of the other";
    u->close();
    EXPECT_TRUE(otherTakes("--exclusive"));
    // After the last handle closes, neither the flock nor any fcntl lock remains.
    EXPECT_FALSE(fcntlLockSeenFromOutside(path));
    t->setExclusive(true);
    t->open();
    EXPECT_FALSE(otherTakes("--shared"));
    t->close();

    // The holder takes a shared flock, prints "locked" once it has it, and keeps it until its
    // stdin closes and "read" returns.
    QProcess holder;
    holder.start(flock, {"--shared", path, "-c", "echo locked; read line"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));
    // Another process's shared lock refuses both an exclusive open and emptying. A shared open is
    // still allowed; that temporary handle closes at the end of its statement.
    EXPECT_TRUE(errorOf([&] { t->open(); }).contains("Files.DAT is in use"));
    EXPECT_TRUE(errorOf([&] { handle("Files")->emptyTable(); }).contains("Files.DAT is in use"));
    handle("Files")->open();
    // Closing stdin ends the holder's read, so it exits and releases the lock. t can then open
    // exclusively.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    t->open();
    EXPECT_TRUE(t->isOpen());
}

// Three cases: no file, a file of plain text, and an empty file. SQLite opens an empty file as an
// empty database, so the error there is the missing Files table. Every message names Files.DAT,
// and the handle stays closed.
TEST_F(StoreTest, OpeningAMissingOrForeignTableFileFails) {
    QTemporaryDir other;
    struct Case {
        const char* content;  // nullptr: no file
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "does not exist"},
        {"this is some text, not a table file of any kind at all.........", "not a database"},
        {"", "no table Files"},
    };
    for (const Case& c : cases) {
        const QString path = QDir(other.path()).filePath("Files.DAT");
        QFile::remove(path);
        if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        Table t("Files");
        t.setDatabaseName(other.path());
        const QString message = errorOf([&] { t.open(); });
        EXPECT_TRUE(message.contains("Files.DAT") && message.contains(c.expected))
            << message.toStdString();
        EXPECT_FALSE(t.isOpen());
    }
}

// Opening without a value for :fName fails with a message naming it. The parameter name is matched
// without regard to case. The edit changes the key, yet the row stays in the fixed result, and the
// table then holds only the new key.
TEST_F(StoreTest, QueryWithAParameterEditsTheRowInTheTable) {
    add("Files", {{"FileName", "c:\\a.xls"}});
    add("Files", {{"FileName", "c:\\b.ppt"}});
    Query q;
    q.setSql("select * from files\nwhere FileName=:fName");
    q.setDatabaseName(folder());
    EXPECT_TRUE(errorOf([&] { q.open(); }).contains("fName"));
    q.setParam("fname", "c:\\a.xls");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field("ID"), QVariant(1));
    q.edit();
    q.setField("FileName", "EX: c:\\a.xls");
    q.setField("NeedsIndex", false);
    q.post();
    EXPECT_EQ(q.field("FileName").toString(), "EX: c:\\a.xls") << "the row stays in the result";
    q.next();
    EXPECT_TRUE(q.eof());
    q.close();

    auto t = handle("Files");
    t->open();
    EXPECT_FALSE(t->findKey("c:\\a.xls"));
    ASSERT_TRUE(t->findKey("EX: c:\\a.xls"));
    EXPECT_EQ(t->field("NeedsIndex"), QVariant(false));

    // The name may carry its colon. The value differs from the stored path only in case, and
    // matching is exact, so no rows are returned.
    q.setParam(":fName", "C:\\B.PPT");
    q.open();
    EXPECT_EQ(q.recordCount(), 0) << "exact match";
    EXPECT_TRUE(q.eof());
    q.close();

    add("ix", {{"Word", "zebra"}});
    add("ix", {{"Word", "apple"}});
    // The result is in primary index order, so apple comes before zebra although zebra was
    // inserted first. A read-only query refuses edit().
    Query all;
    all.setSql("Select * from IX");
    all.setDatabaseName(folder());
    all.setReadOnly(true);
    all.open();
    QStringList words;
    for (; !all.eof(); all.next()) words.append(all.field("word").toString());
    EXPECT_EQ(words, QStringList({"apple", "zebra"}));
    all.first();
    EXPECT_TRUE(errorOf([&] { all.edit(); }).contains("read-only"));
}

// Each statement is refused already by setSql, not at open: a write, a column list, another
// operator, a literal, a file name, an unknown table and an unknown field.
TEST_F(StoreTest, QueryRefusesStatementsItDoesNotUnderstand) {
    const char* statements[] = {
        "delete from files",
        "select FileName from files",
        "select * from files where FileName like :x",
        "select * from files where FileName='c:\\a'",
        "select * from Files.DAT",
        "select * from nosuch",
        "select * from files where Nope=:p",
    };
    for (const char* sql : statements) {
        Query q;
        EXPECT_FALSE(errorOf([&] { q.setSql(sql); }).isEmpty()) << sql;
    }
    Query q;
    q.setSql("select * from Files where FileName=:fName");
    // A parameter that the statement does not name is refused at once, with its name in the
    // message.
    EXPECT_TRUE(errorOf([&] { q.setParam("other", 1); }).contains("other"));
}


// Inside a batch, two handles of Files write one after the other. eligible walks the three records
// scan posted and clears their flags. A second table and a nested batch join the outer batch too.
TEST_F(StoreTest, ABatchIsSeenByOtherConnectionsOnlyOnceItEnds) {
    const QString files = tablePath("Files.DAT");
    auto stored = [&](const char* sql) { return sqlRows(files, sql).value(0); };
    {
        kv::Batch batch;
        // Two handles of one file write in the batch, one walking what the other posted.
        auto scan = handle("Files");
        auto eligible = handle("Files", "NeedsIndex=true");
        scan->open();
        for (const char* name : {"c:\\a", "c:\\b", "c:\\c"}) {
            scan->insert();
            scan->setField("FileName", name);
            scan->post();
        }
        eligible->open();
        EXPECT_EQ(walk(*eligible, "FileName"), QStringList({"c:\\a", "c:\\b", "c:\\c"}));
        for (eligible->first(); !eligible->eof();) {
            eligible->edit();
            eligible->setField("NeedsIndex", false);
            eligible->post();
        }
        scan->close();
        add("ix", {{"Word", "word"}});  // another table, its handle closed at once
        {
            kv::Batch inner;
            add("Files", {{"FileName", "c:\\d"}});
        }
        // The nested batch has ended, but an outside connection still sees no rows in either file.
        // Nothing is committed until the outer batch ends.
        EXPECT_EQ(stored("SELECT count(*) FROM Files"), "0") << "nothing before the end";
        EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM ix").value(0), "0");
        scan->open();
        EXPECT_EQ(scan->recordCount(), 4) << "a handle opened again sees the batch";
    }
    EXPECT_EQ(stored("SELECT count(*) FROM Files"), "4");
    // Three of the four records have NeedsIndex 0. c:\d, added in the nested batch, keeps the
    // default of true.
    EXPECT_EQ(stored("SELECT count(*) FROM Files WHERE NeedsIndex = 0"), "3");
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT Word FROM ix"), QStringList({"word"}));
}

// The first read in the batch fixes a snapshot, so a row another connection inserts stays unseen.
// The first write starts from the file as it then is, which brings c:\other into view; by
// character code it sorts after c:\a and c:\b.
TEST_F(StoreTest, ABatchReadsOneSnapshotOfAFileUntilItWritesIt) {
    add("Files", {{"FileName", "c:\\a"}});
    auto t = handle("Files");
    t->open();
    kv::Batch batch;
    EXPECT_EQ(t->recordCount(), 1);
    sqlRows(tablePath("Files.DAT"), "INSERT INTO Files (FileName) VALUES ('c:\\other')");
    EXPECT_EQ(t->recordCount(), 1) << "the batch's snapshot";
    t->insert();
    t->setField("FileName", "c:\\b");
    t->post();
    EXPECT_EQ(walk(*t, "FileName"), QStringList({"c:\\a", "c:\\b", "c:\\other"}))
        << "the write starts from the file as it is";
}

// Both cases must leave Files with only c:\kept and ix empty. In the second, the inner scope's
// error is caught, yet the outer batch fails with "rolled back" when it ends, even though c:\after
// was posted later.
TEST_F(StoreTest, ABatchEndedByAnErrorLeavesTheTablesAsTheyWere) {
    add("Files", {{"FileName", "c:\\kept"}});
    auto t = handle("Files");
    t->open();
    auto post = [&](const char* name) {
        t->insert();
        t->setField("FileName", name);
        t->post();
    };
    const struct {
        const char* what;
        std::function<void()> step;
        const char* error;
    } cases[] = {
        {"an error ends the scope",
         [&] {
             kv::Batch batch;
             post("c:\\new");
             add("ix", {{"Word", "new"}});
             throw kv::Error("stopped");
         },
         "stopped"},
        {"an inner scope's error is swallowed",
         [&] {
             kv::Batch outer;
             post("c:\\new");
             try {
                 kv::Batch inner;
                 post("c:\\inner");
                 throw kv::Error("stopped");
             } catch (const kv::Error&) {
             }
             post("c:\\after");
         },
         "rolled back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(errorOf(c.step).contains(c.error));
        EXPECT_EQ(walk(*t, "FileName"), QStringList({"c:\\kept"}));
        EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM ix").value(0), "0");
    }
    // After both rolled-back batches the same open handle can still post, and its record reaches
    // the file.
    post("c:\\later");
    EXPECT_EQ(sqlRows(tablePath("Files.DAT"), "SELECT count(*) FROM Files").value(0), "2");
}

// 299 appends follow the first posting, so Count reaches 300. i = 150 appends 1500 two-byte é
// (3000 bytes of UTF-8) and i = 151 appends 1000 three-byte € (also 3000 bytes). The appends from
// i = 200 on each run in a batch of their own.
TEST_F(StoreTest, AppendedPostingListsReadWholeThroughHandlesQueriesAndTheSqliteShell) {
    auto t = handle("ix");
    t->open();
    t->insert();
    t->setField("Word", "cat");
    t->appendToField("References", " 1 ");
    t->setField("Count", 1);
    t->post();
    QString expected = " 1 ";
    auto append = [&](const QString& posting) {
        ASSERT_TRUE(t->findKey("cat"));
        t->edit();
        t->appendToField("References", posting);
        t->setField("Count", t->field("Count").toInt() + 1);
        t->post();
        expected += posting;
    };
    auto shell = [&] {
        return sqlRows(tablePath("ix.DAT"), "select Word, Count, \"References\" from ix");
    };
    for (int i = 2; i <= 300; ++i) {
        // Postings of every length, one longer than any piece, and letters of two
        // and three bytes that cross the pieces' ends.
        const QString posting = i == 150   ? QString(1500, QChar(0x00E9))
                                : i == 151 ? QString(1000, QChar(0x20AC))
                                           : QStringLiteral(" %1 ").arg(i * 37);
        if (i < 200) {
            append(posting);
        } else {
            kv::Batch batch;
            append(posting);
        }
        if (i % 50 == 0) {
            ASSERT_EQ(t->field("References").toString(), expected) << i;
        }
    }
    // Through the plain ix table, another connection reads References as one whole text, equal to
    // everything appended.
    EXPECT_EQ(shell(), QStringList({"cat|300|" + expected}));
    ASSERT_GT(sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM \"ix$References\"").value(0).toInt(), 3)
        << "the list spans several pieces";

    // An append shows in the pending value at once. cancel() drops it, and the stored list is
    // unchanged.
    t->edit();
    t->appendToField("References", " 9 ");
    EXPECT_EQ(t->field("References").toString(), expected + " 9 ") << "the pending text";
    t->cancel();
    EXPECT_EQ(t->field("References").toString(), expected);

    Query q;
    q.setSql("Select * from IX where Word=:Item");
    q.setDatabaseName(folder());
    q.setParam("Item", "cat");
    q.open();
    EXPECT_EQ(q.field("References").toString(), expected);
    q.close();

    // A whole new value replaces the pieces; appending goes on after it.
    ASSERT_TRUE(t->findKey("cat"));
    t->edit();
    t->setField("References", " 7 ");
    t->appendToField("References", " 8 ");
    t->setField("Count", 2);
    t->post();
    expected = " 7  8 ";
    EXPECT_EQ(shell(), QStringList({"cat|2|" + expected}));
    for (int i = 0; i < 200; ++i) append(QStringLiteral(" %1 ").arg(i));
    t->edit();
    t->setField("Count", 202);
    t->post();
    EXPECT_EQ(shell(), QStringList({"cat|202|" + expected}));

    // An insert writes the list whole. Deleting the record lowers the number of pieces, and
    // emptyTable removes all of them.
    add("ix", {{"Word", "dog"}, {"References", expected + expected}});
    ASSERT_TRUE(t->findKey("dog"));
    EXPECT_EQ(t->field("References").toString(), expected + expected) << "inserted whole";
    auto pieces = [&] {
        return sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM \"ix$References\"").value(0).toInt();
    };
    const int before = pieces();
    t->deleteRecord();
    EXPECT_LT(pieces(), before) << "a deleted record's pieces go with it";
    t->emptyTable();
    EXPECT_EQ(pieces(), 0);
}

// The indexer's bulk append leaves exactly the records, texts and insertion order that
// the same keys posted one at a time leave, whether its appends still wait in the
// list of pending appends (the view counts them) or have been merged.
TEST_F(StoreTest, AppendAndCountWritesWhatPostingEachKeyWrites) {
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    kv::createTables(otherDir.path());
    Table bulk("ix");
    bulk.setDatabaseName(folder());
    Table single("ix");
    single.setDatabaseName(otherDir.path());
    bulk.open();
    single.open();
    auto postEach = [&](const QStringList& keys, const QString& text) {
        for (const QString& key : keys) {
            if (single.findKey(key)) {
                single.edit();
                single.appendToField("References", text);
                single.setField("Count", single.field("Count").toInt() + 1);
            } else {
                single.insert();
                single.setField("Word", key);
                single.setField("References", text);
                single.setField("Count", 1);
            }
            single.post();
        }
    };
    auto both = [&](const QStringList& keys, const QString& text) {
        bulk.appendAndCount(keys, "References", text, "Count");
        postEach(keys, text);
        ASSERT_TRUE(bulk.eof());
    };
    const QString view = "SELECT Word, Count, \"References\" FROM ix ORDER BY Word";
    auto sameView = [&] {
        return sqlRows(tablePath("ix.DAT"), view) == sqlRows(QDir(otherDir.path()).filePath("ix.DAT"), view);
    };
    auto pendingAppends = [&] {
        return sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM \"ix$pending\"").value(0).toInt();
    };

    // Every file's key list repeats the common words, which lengthens their lists. It adds one of
    // 37 recurring w-keys and one key never seen before. The keys are sorted, and every fifth file
    // gets a longer posting.
    const QStringList common = {"and", "cat", "the", "été"};
    for (int file = 1; file <= 400; ++file) {
        // Lists that fill their head and several pieces, with postings of every length.
        QStringList words = common;
        words << QStringLiteral("w%1").arg(file % 37) << QStringLiteral("new%1").arg(file);
        words.sort();
        const QString posting = QStringLiteral(" %1 ").arg(file * (file % 5 == 0 ? 997 : 1));
        // Every 100th file runs inside a Batch, so both the direct path and the batched path are
        // covered.
        if (file % 100 == 0) {
            kv::Batch batch;
            both(words, posting);
        } else {
            both(words, posting);
        }
        // Postings of 8 bytes fill the head and each piece to the last byte.
        both({"eight"}, QStringLiteral(" %1 ").arg(100000 + file));
        // Every 50 files, appends must still be waiting, yet the view through other connections
        // must match. A findKey on the bulk handle then merges them, leaving the pending list
        // empty.
        if (file % 50 == 0) {
            ASSERT_GT(pendingAppends(), 0);
            ASSERT_TRUE(sameView()) << "appends still pending, after file " << file;
            // A read through the handle merges them first.
            ASSERT_TRUE(bulk.findKey("eight"));
            ASSERT_TRUE(single.findKey("eight"));
            ASSERT_EQ(bulk.field("References"), single.field("References"));
            ASSERT_EQ(bulk.field("Count"), single.field("Count"));
            ASSERT_EQ(pendingAppends(), 0);
        }
    }
    // Texts the one-statement path leaves to the general way, a key twice in one list and
    // the empty key, which a lookup finds as an empty field.
    both({"cat", "long", "cat"}, QString(130, QChar(0x20AC)));
    both({"cat", "the"}, QString());
    both({"", "cat", ""}, QStringLiteral(" 5 "));
    both({"cat", "", "xyz"}, QString(2000, QChar(0x00E9)));
    // Keys that differ only after a NUL character stay apart.
    both({QString::fromLatin1("nul\0a", 5), QString::fromLatin1("nul\0b", 5), "cat"}, QStringLiteral(" 8 "));
    // Keys with the characters a list of keys has to escape.
    both({QStringLiteral("q\"uote"), QStringLiteral("back\\slash"), QStringLiteral("tab\tand\x01")}, QStringLiteral(" 6 "));
    both({"cat", QStringLiteral("q\"uote"), QStringLiteral("tab\tand\x01")}, QStringLiteral(" 7 "));

    // The key of 31 characters is refused and the whole call writes nothing, so cat is not counted
    // either. The batch that ends in an error rolls back its appends.
    const QString tooLong(31, QChar('x'));
    const QString refused = errorOf([&] { bulk.appendAndCount({"cat", tooLong}, "References", " 1 ", "Count"); });
    EXPECT_TRUE(refused.contains("longer than 30")) << refused.toStdString();
    // A batch that ends in an error takes its lists back with the rest.
    errorOf([&] {
        kv::Batch batch;
        bulk.appendAndCount({"cat", "gone"}, "References", " 8 ", "Count");
        throw kv::Error("stopped");
    });

    EXPECT_GT(pendingAppends(), 0);
    EXPECT_TRUE(sameView()) << "appends still pending at the end";
    ASSERT_TRUE(bulk.findKey("cat"));
    for (const char* sql : {"SELECT \"Row\", Word, Count FROM \"ix$rows\" ORDER BY \"Row\"",
                            "SELECT Word, Count, \"References\" FROM ix ORDER BY Word"}) {
        const QStringList rows = sqlRows(tablePath("ix.DAT"), sql);
        EXPECT_EQ(rows, sqlRows(QDir(otherDir.path()).filePath("ix.DAT"), sql)) << sql;
        EXPECT_GT(rows.size(), 3) << sql;
    }
    // cat is counted once in each of the 400 files, twice in the list that holds it twice, and
    // once in each of the five later lists that hold it once. That makes 400 + 2 + 5 = 407; the
    // refused call and the rolled-back one add nothing.
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "select Count from ix where Word = 'cat'"),
              QStringList({"407"}));

    bulk.close();
    for (const char* table : {"Files", "Qb"}) {
        auto other = handle(table);
        other->open();
        // Files and Qb are refused: the header requires a primary index of one text field, an
        // appendable memo and an integer count.
        EXPECT_FALSE(errorOf([&] { other->appendAndCount({"a"}, "FileName", " 1 ", "Size"); }).isEmpty())
            << table;
    }
}

// IDList is a memo of Qb but not appendable, so it is read and written whole. Appends still
// collect within one insert or edit. appendToField outside insert or edit, or on a non-memo field,
// is refused.
TEST_F(StoreTest, AppendingNeedsAPendingChangeOfAMemoField) {
    auto qb = handle("Qb");
    qb->open();
    qb->insert();
    qb->setField("Count", 1);
    qb->setField("ItemKey", "w");
    qb->appendToField("IDList", " 5 ");
    qb->appendToField("IDList", " 6 ");
    qb->post();
    qb->edit();
    qb->appendToField("IDList", " 7 ");
    qb->post();
    EXPECT_EQ(qb->field("IDList").toString(), " 5  6  7 ") << "a memo kept whole";

    EXPECT_TRUE(errorOf([&] { qb->appendToField("IDList", "x"); }).contains("insert or edit"));
    qb->edit();
    EXPECT_TRUE(errorOf([&] { qb->appendToField("ItemKey", "x"); }).contains("not a memo"));
}

TEST_F(StoreTest, AnIxOfTheEarlierLayoutIsUpgradedByTheInstallationStep) {
    // One table holding whole lists, as the first versions made it.
    const QStringList records = {"cat|3| 5  9  5 ", "long|400|" + QString(" 12345 ").repeated(400),
                                 "none|(null)|(null)"};
    // Builds the older layout by hand: one ix table holding whole lists, with a record of 400
    // postings and a record that is all nulls.
    auto makeEarlier = [&](const QString& folder) {
        const QString file = QDir(folder).filePath("ix.DAT");
        QFile::remove(file);
        sqlRows(file, "PRAGMA journal_mode=WAL");
        sqlRows(file, "CREATE TABLE ix (Word TEXT, Count INTEGER, \"References\" TEXT) STRICT");
        sqlRows(file, "CREATE UNIQUE INDEX \"ix$primary\" ON ix (Word)");
        for (const QString& record : records) {
            QStringList values;
            for (const QString& v : record.split('|'))
                values.append(v == "(null)" ? QStringLiteral("NULL") : "'" + v + "'");
            sqlRows(file, "INSERT INTO ix VALUES (" + values.join(", ") + ")");
        }
    };
    makeEarlier(folder());
    auto t = handle("ix");
    // A handle refuses the old layout, naming the file and "earlier version", until upgradeTables
    // has run.
    const QString refused = errorOf([&] { t->open(); });
    EXPECT_TRUE(refused.contains("ix.DAT") && refused.contains("earlier version")) << refused.toStdString();

    // upgradeTables returns the files it changed, so a second call returns an empty list. The
    // upgraded file reads back the same records.
    EXPECT_EQ(kv::upgradeTables(folder()), QStringList({"ix.DAT"}));
    EXPECT_EQ(kv::upgradeTables(folder()), QStringList()) << "once only";
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "select Word, Count, \"References\" from ix order by Word"),
              records);

    t->open();
    ASSERT_TRUE(t->findKey("long"));
    t->edit();
    t->appendToField("References", " 6 ");
    t->post();
    EXPECT_EQ(t->field("References").toString(), QString(" 12345 ").repeated(400) + " 6 ");
    t->close();

    // The split layout before appends could wait in a list of their own.
    sqlRows(tablePath("ix.DAT"), "DROP TABLE \"ix$pending\"");
    EXPECT_TRUE(errorOf([&] { t->open(); }).contains("earlier version"));
    EXPECT_EQ(kv::upgradeTables(folder()), QStringList({"ix.DAT"}));
    EXPECT_EQ(kv::upgradeTables(folder()), QStringList()) << "once only";
    t->open();
    t->appendAndCount({"cat", "new"}, "References", " 7 ", "Count");
    t->close();
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "select Word, Count, \"References\" from ix order by Word"),
              QStringList({"cat|4| 5  9  5  7 ", "long|400|" + QString(" 12345 ").repeated(400) + " 6 ",
                           "new|1| 7 ", "none|(null)|(null)"}));

    // A file that another program has open is left for a later installation.
    makeEarlier(folder());
    const kv::store_detail::FileLock otherProgram(tablePath("ix.DAT"), "ix.DAT",
                                                  kv::store_detail::LockMode::Shared);
    EXPECT_TRUE(errorOf([&] { kv::upgradeTables(folder()); }).contains("ix.DAT is in use"));
}

// Appends a stopped run left waiting are merged by whoever reads the table next; a
// KeepConnections scope merges the thread's own at its end.
TEST_F(StoreTest, PendingAppendsAreMergedByTheNextReaderAndAtTheEndOfAKeptRun) {
    auto t = handle("ix");
    t->open();
    t->appendAndCount({"cat", "dog"}, "References", " 1 ", "Count");
    t->close();
    // As a run killed after appending leaves the file: its connection never merged.
    sqlRows(tablePath("ix.DAT"), "INSERT INTO \"ix$pending\" (\"Key\", \"Text\") VALUES ('cat', ' 2 '), ('eel', ' 2 ')");
    auto reader = handle("ix");
    reader->open();
    // Reading through a new handle merges the waiting rows first: cat gets " 2 " after " 1 " and
    // Count 2, and eel becomes a record with Count 1.
    ASSERT_TRUE(reader->findKey("cat"));
    EXPECT_EQ(reader->field("References").toString(), " 1  2 ");
    EXPECT_EQ(reader->field("Count").toInt(), 2);
    ASSERT_TRUE(reader->findKey("eel"));
    EXPECT_EQ(reader->field("Count").toInt(), 1);
    reader->close();
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM \"ix$pending\""), QStringList({"0"}));

    {
        // Another handle that stays open keeps the connection open after the run too.
        auto window = handle("ix");
        window->open();
        kv::KeepConnections keep;
        t->open();
        t->appendAndCount({"dog"}, "References", " 3 ", "Count");
        t->close();
        EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM \"ix$pending\""), QStringList({"1"}));
    }
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT count(*) FROM \"ix$pending\""), QStringList({"0"}));
    EXPECT_EQ(sqlRows(tablePath("ix.DAT"), "SELECT Word, Count, \"References\" FROM \"ix$rows\" ORDER BY Word"),
              QStringList({"cat|2| 1  2 ", "dog|2| 1  3 ", "eel|1| 2 "}));
}

// A writer killed at any moment leaves every table sound, each batch whole or absent,
// and the next run goes on from there.
TEST(StoreCrash, AWriterKilledAtAnyMomentLeavesSoundTablesAndWholeBatches) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kv::createTables(dir.path());
    auto run = [&](int batches) {
        auto writer = std::make_unique<QProcess>();
        writer->start(STORE_CRASH_WRITER, {dir.path(), QString::number(batches)});
        EXPECT_TRUE(writer->waitForStarted(10000));
        return writer;
    };
    // Every table passes the integrity check and holds whole batches: every word the
    // same list of numbers of Files records, in order, with its Count. (A batch spans
    // two files, which commit one after the other: a kill between the two commits
    // leaves a Files record whose postings are not there.)
    struct State {
        int records = 0;
        QStringList postings;
    };
    // A sound state passes integrity_check on every file. All 300 ix words hold one identical
    // Count and list. The list must rise strictly, name no Files record beyond the count, and have
    // exactly Count entries.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QString& file : kv::tableFileNames())
            EXPECT_EQ(sqlRows(QDir(dir.path()).filePath(file), "PRAGMA integrity_check"),
                      QStringList({"ok"}))
                << file.toStdString();
        State state;
        state.records = sqlRows(QDir(dir.path()).filePath("Files.DAT"), "SELECT count(*) FROM Files")
                            .value(0)
                            .toInt();
        const QStringList words = sqlRows(QDir(dir.path()).filePath("ix.DAT"),
                                          "select Count, \"References\" from ix");
        // An ix with no words is valid before the first batch commits; only the file integrity
        // checks apply then.
        if (words.isEmpty()) return state;
        EXPECT_EQ(words.size(), 300);
        EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), 1) << "one batch, all words";
        state.postings = words.first().section('|', 1).split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(words.first().section('|', 0, 0).toInt(), state.postings.size());
        int previous = 0;
        for (const QString& posting : state.postings) {
            EXPECT_GT(posting.toInt(), previous);
            EXPECT_LE(posting.toInt(), state.records);
            previous = posting.toInt();
        }
        return state;
    };

    // The delays grow so that kills land at different points in the writing. state keeps the
    // result of the last check to compare against the final run.
    State state;
    for (int ms : {15, 40, 70, 110, 160, 230, 320, 450}) {
        std::unique_ptr<QProcess> writer = run(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid_t(writer->processId()), SIGKILL);
        ASSERT_TRUE(writer->waitForFinished(10000));
        EXPECT_EQ(writer->exitStatus(), QProcess::CrashExit) << "killed while writing";
        state = check(QStringLiteral("killed after %1 ms").arg(ms).toUtf8().constData());
    }
    EXPECT_GT(state.postings.size(), 0) << "the writer got some batches done";

    std::unique_ptr<QProcess> writer = run(5);
    ASSERT_TRUE(writer->waitForFinished(30000));
    EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    const State after = check("after a run to its end");
    // The final run adds exactly five Files records and five postings. The postings already there
    // must stay unchanged at the front, so the run went on from what the kills left.
    EXPECT_EQ(after.records, state.records + 5);
    EXPECT_EQ(after.postings.mid(0, state.postings.size()), state.postings);
    EXPECT_EQ(after.postings.size(), state.postings.size() + 5);
}

}  // namespace
