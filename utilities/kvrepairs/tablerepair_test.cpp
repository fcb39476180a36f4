// The repair of one table file: sound tables, damaged ones, and files it must refuse.
#include "utilities/kvrepairs/tablerepair.h"

#include "platform/core/error.h"
#include "platform/store/table.h"
#include "utilities/kvrepairs/damage_testing.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Drives repairTable on table folders filled by the test helpers: it damages files page by page,
// then checks the result it reports, the integrity check, the records, the folder's entries and
// the next number a posted record gets. Records are compared as lines of fields separated by "|",
// as a set where a rebuild may lose some, so that every line kept must be one that was there
// before. Each case builds its own TableFolder, so no damage carries over between cases. The files
// that must be refused, and a table in use, are checked to be left byte for byte as they were.
const TableDef& files() { return tableDefinition("Files"); }

// Order is dropped so that the records kept after a rebuild can be checked as a subset of those
// before.
QSet<QString> asSet(const QStringList& lines) { return QSet<QString>(lines.begin(), lines.end()); }

// The number a record posted now gets.
int nextId(const QString& folder) {
    // Posts one record and reads back its number, which shows where the auto-increment counter of
    // the repaired table stands: after 3000 records it must be 3001, even when the highest records
    // were deleted or lost.
    Table t("Files");
    t.setDatabaseName(folder);
    t.open();
    t.insert();
    t.setField("FileName", QStringLiteral("c:\\docs\\posted after the repair.doc"));
    t.post();
    const int id = t.field("ID").toInt();
    t.close();
    return id;
}

TEST(TableRepair, ASoundTableIsReindexedAndCompactedWithItsRecordsUnchanged) {
    TableFolder folder;
    addFiles(folder.path(), 3000);
    {
        Table t("Files");
        t.setDatabaseName(folder.path());
        t.open();
        // Leaves 100 of the 3000 records; the freed pages are what VACUUM gives back, so the file
        // must shrink, while the counter stays at 3000.
        for (int left = 2900; left > 0; --left) t.deleteRecord();
        t.close();
    }
    const QStringList before = records(folder.path(), "Files");
    const qint64 sizeBefore = QFileInfo(folder.file("Files.DAT")).size();
    // The folder must afterwards list the same entries: no work folder and no damaged copy is left
    // beside a sound table.
    const QStringList entries = folder.entries();

    const std::optional<TableRepair> repair = repairTable(files(), folder.path());

    ASSERT_TRUE(repair);
    EXPECT_FALSE(repair->rebuilt);
    EXPECT_TRUE(repair->complete);
    EXPECT_EQ(repair->records, 100);
    EXPECT_LT(QFileInfo(folder.file("Files.DAT")).size(), sizeBefore);
    EXPECT_EQ(records(folder.path(), "Files"), before);
    EXPECT_EQ(folder.entries(), entries);
    // The numbering goes on where it was, past the deleted records.
    EXPECT_EQ(nextId(folder.path()), 3001);
}

TEST(TableRepair, DamagedTablesAreRebuiltWithEveryReadableRecord) {
    // Each damage returns the number of records it makes unreadable.
    const struct {
        const char* what;
        std::function<int(const QString& file)> damage;
    } cases[] = {
        {"garbage over the primary index's root page",
         [](const QString& file) {
             // The salvage reads the table NOT INDEXED, so a broken index loses no record: 0 lost,
             // the rebuild is complete and no damaged copy is kept.
             overwritePage(file, rootPage(file, "Files$primary"));
             return 0;
         }},
        {"garbage over a leaf of the table in the middle of its records",
         [](const QString& file) {
             // The forward read stops at this leaf and the backward read stops there from the
             // other end, so only its own cells are lost.
             const QList<Page> leaves = leafPages(file, "Files");
             const Page middle = leaves[leaves.size() / 2];
             overwritePage(file, middle.number);
             return middle.cells;
         }},
        {"garbage over a leaf in the middle and over the last leaf of the table",
         [](const QString& file) {
             // With the last leaf gone the backward read fails at once; the records between the
             // two leaves are reached only through the rowids the primary index lists, read onward
             // and backward from each.
             const QList<Page> leaves = leafPages(file, "Files");
             const Page middle = leaves[leaves.size() / 2];
             overwritePage(file, middle.number);
             overwritePage(file, leaves.last().number);
             return middle.cells + leaves.last().cells;
         }},
        {"the last quarter of the pages cut off",
         [](const QString& file) {
             // With 400 pages, 300 are kept and the cells of every table leaf numbered above 300
             // are lost; the header still counts all 400, which the salvage reads past with
             // writable_schema.
             const int pages = int(QFileInfo(file).size() / pageSize(file));
             const int kept = pages * 3 / 4;
             int lost = 0;
             for (const Page& leaf : leafPages(file, "Files"))
                 if (leaf.number > kept) lost += leaf.cells;
             keepPages(file, kept);
             return lost;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableFolder folder;
        addFiles(folder.path(), 3000);
        const QSet<QString> before = asSet(records(folder.path(), "Files"));
        const QStringList entries = folder.entries();
        const int lost = c.damage(folder.file("Files.DAT"));
        // Some record must survive, or the subset and findKey checks below would have nothing to
        // test.
        ASSERT_GT(before.size(), lost);
        ASSERT_NE(integrity(folder.file("Files.DAT")), "ok");
        const QByteArray damaged = fileBytes(folder.file("Files.DAT"));

        const std::optional<TableRepair> repair = repairTable(files(), folder.path());

        ASSERT_TRUE(repair);
        EXPECT_TRUE(repair->rebuilt);
        // The report is complete exactly when nothing was lost, including the damaged-index case
        // where the rebuild still reads every record.
        EXPECT_EQ(repair->complete, lost == 0);
        EXPECT_EQ(repair->records, before.size() - lost);
        EXPECT_EQ(integrity(folder.file("Files.DAT")), "ok");
        const QStringList after = records(folder.path(), "Files");
        EXPECT_EQ(after.size(), before.size() - lost);
        EXPECT_TRUE(before.contains(asSet(after)));
        // The primary index finds a record by its path again.
        {
            Table t("Files");
            t.setDatabaseName(folder.path());
            t.open();
            // The first field of the record line is its path; finding it proves the rebuilt
            // table's primary index was built from the salvaged rows.
            EXPECT_TRUE(t.findKey(after.first().section('|', 0, 0)));
            t.close();
        }
        if (lost == 0) {
            EXPECT_EQ(folder.entries(), entries);
            EXPECT_TRUE(repair->damagedCopy.isEmpty());
        } else {
            // Incomplete rebuilds keep the damaged file, unchanged to the byte, under the first
            // free ".damaged" name beside the table.
            EXPECT_EQ(repair->damagedCopy, folder.file("Files.DAT.damaged"));
            EXPECT_EQ(fileBytes(repair->damagedCopy), damaged);
            QStringList expected = entries;
            expected.append("Files.DAT.damaged");
            expected.sort();
            EXPECT_EQ(folder.entries(), expected);
        }
        EXPECT_EQ(nextId(folder.path()), 3001);
    }
}

TEST(TableRepair, ASecondDamagedCopyDoesNotReplaceTheFirst) {
    TableFolder folder;
    addFiles(folder.path(), 2000);
    // Occupies the first name, so keepDamaged must go on to ".damaged-2"; cutting the file to 20
    // pages ensures records are lost and a copy is kept.
    writeBytes(folder.file("Files.DAT.damaged"), "kept from an earlier repair");
    keepPages(folder.file("Files.DAT"), 20);

    const std::optional<TableRepair> repair = repairTable(files(), folder.path());

    ASSERT_TRUE(repair);
    EXPECT_EQ(repair->damagedCopy, folder.file("Files.DAT.damaged-2"));
    EXPECT_EQ(fileBytes(folder.file("Files.DAT.damaged")), "kept from an earlier repair");
}

TEST(TableRepair, ATableLeftWithItsLogAfterACrashKeepsTheLoggedRecords) {
    TableFolder live;
    TableFolder crashed;
    addFiles(live.path(), 100);
    QStringList expected;
    {
        // Records posted while the table is open are in its log, not yet in the file.
        Table open("Files");
        open.setDatabaseName(live.path());
        open.open();
        addFiles(live.path(), 50);
        expected = records(live.path(), "Files");
        // QFile::copy refuses an existing target, hence the remove first; the copies are taken
        // while the table is open, so the last 50 records are only in the -wal file.
        for (const QString& name : {QStringLiteral("Files.DAT"), QStringLiteral("Files.DAT-wal")}) {
            QFile::remove(crashed.file(name));
            ASSERT_TRUE(QFile::copy(live.file(name), crashed.file(name)));
        }
        open.close();
    }
    ASSERT_EQ(expected.size(), 150);

    const std::optional<TableRepair> repair = repairTable(files(), crashed.path());

    ASSERT_TRUE(repair);
    EXPECT_TRUE(repair->complete);
    EXPECT_EQ(repair->records, 150);
    // The original's log went to the work folder's aside/ before the repaired copy took its place,
    // and the copy folded the log into itself, so no log remains.
    EXPECT_FALSE(QFile::exists(crashed.file("Files.DAT-wal")));
    EXPECT_EQ(records(crashed.path(), "Files"), expected);
}

TEST(TableRepair, WhatIsNoTableOfThisSchemaIsReportedAndLeftUntouched) {
    const struct {
        const char* what;
        QByteArray contents;
        const char* sql;  // run on the file when given
        const char* reason;
    } cases[] = {
        {"a text file", "Korvane keeps its file table here.\n", nullptr, "not a table"},
        {"an empty file", "", nullptr, "holds no table Files"},
        {"a database without the table", "", "CREATE TABLE Other (x)", "holds no table Files"},
        {"a table lacking a field", "", "CREATE TABLE Files (FileName TEXT, ID INTEGER)",
         "has no field Modified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableFolder folder;
        const QString file = folder.file("Files.DAT");
        writeBytes(file, c.contents);
        if (c.sql) makeDatabase(file, c.sql);
        const QByteArray bytes = fileBytes(file);
        const QStringList entries = folder.entries();

        try {
            repairTable(files(), folder.path());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("Files.DAT")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
        // The original is only ever copied, never opened by SQLite, and the work folder goes away
        // with QTemporaryDir.
        EXPECT_EQ(fileBytes(file), bytes);
        EXPECT_EQ(folder.entries(), entries);
    }
}

TEST(TableRepair, ATableInUseIsRefusedAndLeftUntouched) {
    TableFolder folder;
    addFiles(folder.path(), 10);
    const QByteArray bytes = fileBytes(folder.file("Files.DAT"));
    Table holder("Files");
    holder.setDatabaseName(folder.path());
    // The open handle keeps the table in use, so the exclusive lock taken before any copy is
    // refused.
    holder.open();

    try {
        repairTable(files(), folder.path());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("Files.DAT is in use")) << e.message().toStdString();
    }
    holder.close();
    EXPECT_EQ(fileBytes(folder.file("Files.DAT")), bytes);
    EXPECT_EQ(records(folder.path(), "Files").size(), 10);
}

// The word index keeps long posting lists in pieces beside its records.
TEST(TableRepair, TheWordIndexIsRepairedWithWholePostingLists) {
    // In the current layout ix is a view that shows each posting list whole, however many pieces
    // it is stored in.
    const QString shell = "select Word, Count, \"References\" from ix order by Word";
    const struct {
        const char* what;
        std::function<bool(const QString& file)> change;  // true: records are lost
    } cases[] = {
        {"sound", [](const QString&) { return false; }},
        {"garbage over a leaf of the pieces",
         [](const QString& file) {
             // A record whose pieces cannot all be read is dropped by wholeText, never kept with a
             // list cut short.
             const QList<Page> leaves = leafPages(file, "ix$References");
             overwritePage(file, leaves[leaves.size() / 2].number);
             return true;
         }},
        {"garbage over a leaf of the records",
         [](const QString& file) {
             // The forward read of the record table stops on its very first leaf, so the rest are
             // found only from the end and through the indexes.
             overwritePage(file, leafPages(file, "ix$rows").first().number);
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TableFolder folder;
        addWords(folder.path(), 400);
        const QString file = folder.file("ix.DAT");
        const QStringList before = makeDatabase(file, shell);
        ASSERT_EQ(before.size(), 400);
        const bool loses = c.change(file);

        const std::optional<TableRepair> repair = repairTable(tableDefinition("ix"), folder.path());

        ASSERT_TRUE(repair);
        EXPECT_EQ(repair->rebuilt, loses);
        EXPECT_EQ(repair->complete, !loses);
        EXPECT_EQ(integrity(file), "ok");
        const QStringList after = makeDatabase(file, shell);
        EXPECT_EQ(repair->records, after.size());
        // Every record kept is whole: its list as it was, none cut short.
        EXPECT_TRUE(asSet(before).contains(asSet(after)));
        if (loses)
            EXPECT_LT(after.size(), before.size());
        else
            EXPECT_EQ(after, before);
        // The store's own reading must agree with the view, so the rebuilt layout is one the store
        // accepts.
        EXPECT_EQ(records(folder.path(), "ix"), after) << "the store reads what the view shows";
    }
}

TEST(TableRepair, AppendsStillWaitingInADamagedWordIndexAreKept) {
    TableFolder folder;
    addWords(folder.path(), 400);
    const QString file = folder.file("ix.DAT");
    // As a run killed before merging leaves it.
    makeDatabase(file, "INSERT INTO \"ix$pending\" (\"Key\", \"Text\") VALUES ('zzz', ' 99 ')");
    overwritePage(file, leafPages(file, "ix$rows").first().number);

    const std::optional<TableRepair> repair = repairTable(tableDefinition("ix"), folder.path());

    ASSERT_TRUE(repair);
    EXPECT_TRUE(repair->rebuilt);
    EXPECT_EQ(integrity(file), "ok");
    EXPECT_EQ(makeDatabase(file, "select Word, Count, \"References\" from ix where Word = 'zzz'"),
              QStringList({"zzz|1| 99 "}));
    // The view already shows the waiting append as a record with count 1, and the store's reading
    // agrees.
    EXPECT_TRUE(records(folder.path(), "ix").contains("zzz|1| 99 ")) << "merged by the store";
}

TEST(TableRepair, AWordIndexOfTheEarlierLayoutIsRebuiltInTheCurrentOne) {
    TableFolder folder;
    const QString file = folder.file("ix.DAT");
    writeBytes(file, {});
    // Here ix is a table, not a view, so readStructure marks it earlier, isComplete fails and the
    // records are read from ix itself, with no pieces to join.
    for (const char* sql :
         {"PRAGMA journal_mode=WAL",
          "CREATE TABLE ix (Word TEXT, Count INTEGER, \"References\" TEXT) STRICT",
          "CREATE UNIQUE INDEX \"ix$primary\" ON ix (Word)",
          "INSERT INTO ix VALUES ('cat', 2, ' 5  9 '), ('dog', 1, ' 7 ')"})
        makeDatabase(file, sql);

    const std::optional<TableRepair> repair = repairTable(tableDefinition("ix"), folder.path());

    ASSERT_TRUE(repair);
    EXPECT_TRUE(repair->rebuilt);
    EXPECT_TRUE(repair->complete);
    EXPECT_EQ(records(folder.path(), "ix"), QStringList({"cat|2| 5  9 ", "dog|1| 7 "}));
}

TEST(TableRepair, AMissingTableIsSkipped) {
    TableFolder folder;
    // With no file, repairTable returns nullopt before taking the lock or making the work folder,
    // so the folder stays as it was.
    QFile::remove(folder.file("Files.DAT"));
    const QStringList entries = folder.entries();
    EXPECT_FALSE(repairTable(files(), folder.path()));
    EXPECT_EQ(folder.entries(), entries);
}

}  // namespace
}  // namespace kv
