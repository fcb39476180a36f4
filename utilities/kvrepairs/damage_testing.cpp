/*
 * Test helpers that fill table files through the store (Table, Batch) and then inspect or damage
 * them beneath it. Peek opens a file with plain SQLite and returns each statement's rows as
 * "|"-joined strings; it reports SQLite's error text as a row instead of failing. pageSize,
 * rootPage, leafPages, integrity and makeDatabase are short queries over Peek. overwritePage and
 * keepPages damage a file one page at a time, using the page size read through SQLite. TableFolder
 * gives each test its own temporary folder with the tables already created.
 */
#include "utilities/kvrepairs/damage_testing.h"

#include "platform/store/batch.h"
#include "platform/store/table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kv {

namespace {

// A plain SQLite connection for looking into a table file.
class Peek {
public:
    // The file is opened read-write without SQLITE_OPEN_CREATE, so a missing file fails the open,
    // which is checked by EXPECT, instead of becoming a new database.
    explicit Peek(const QString& file) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
    }
    // Runs even after a failed open, because SQLite still hands back a handle then and that handle
    // must be closed.
    ~Peek() { sqlite3_close(db_); }
    // The rows of a statement, columns joined by "|".
    QStringList rows(const QString& sql, const QString& parameter = {}) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        // A file SQLite refuses answers with the reason, as a row.
        if (sqlite3_prepare_v2(db_, text.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return {QString::fromUtf8(sqlite3_errmsg(db_))};
        const QByteArray param = parameter.toUtf8();
        // A null parameter binds nothing, so ?1 stays NULL; an empty but non-null string is bound
        // as ''.
        if (!parameter.isNull())
            sqlite3_bind_text(stmt, 1, param.constData(), -1, SQLITE_TRANSIENT);
        QStringList result;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList columns;
            // A NULL column gives a null pointer, which becomes an empty string, so NULL and ''
            // look the same in the joined row.
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                columns.append(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
            result.append(columns.join(QLatin1Char('|')));
        }
        // An error partway through keeps the rows already read and adds SQLite's message as the
        // last row.
        if (rc != SQLITE_DONE) result.append(QString::fromUtf8(sqlite3_errmsg(db_)));
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

TableFolder::TableFolder() { createTables(dir_.path()); }

QStringList TableFolder::entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                           QDir::NoDotAndDotDot,
                                       QDir::Name);
}

void addFiles(const QString& folder, int count) {
    Table files("Files");
    files.setDatabaseName(folder);
    files.open();
    // Numbering continues from the current count. For example, with 10 records, a count of 5 adds
    // numbers 10 to 14, so file names stay distinct.
    const int start = files.recordCount();
    const QDateTime base(QDate(2004, 3, 1), QTime(9, 30));
    for (int i = start; i < start + count; ++i) {
        files.insert();
        files.setField("FileName", QStringLiteral("c:\\docs\\report %1 on the quarterly figures.doc")
                                       .arg(i, 5, 10, QLatin1Char('0')));
        // Each record is 61 seconds after the one before it, and Size grows by 37 per number.
        // Every third record needs indexing and every fifth is selected, so record 15 is both.
        files.setField("Modified", base.addSecs(i * 61));
        files.setField("Size", i * 37);
        files.setField("NeedsIndex", i % 3 == 0);
        if (i % 5 == 0) files.setField("Selected", true);
        files.post();
    }
    files.close();
}

void addWords(const QString& folder, int count) {
    Table ix("ix");
    ix.setDatabaseName(folder);
    ix.open();
    Batch batch;
    for (int i = 0; i < count; ++i) {
        // Posting counts run through 1 to 600: word 0 has 1, word 1 has 38 and word 17 has 30,
        // since 17*37 = 629 and 629 % 600 is 29.
        const int postings = 1 + (i * 37) % 600;
        QString list;
        // Each posting is p*13+i with a space on each side, so the list for word 1 starts " 1  14
        // 27 ".
        for (int p = 0; p < postings; ++p) list += QStringLiteral(" %1 ").arg(p * 13 + i);
        ix.insert();
        ix.setField("Word", QStringLiteral("word%1").arg(i, 4, 10, QLatin1Char('0')));
        ix.setField("References", list);
        ix.setField("Count", postings);
        ix.post();
    }
}

QStringList records(const QString& folder, const QString& table) {
    Table t(table);
    t.setDatabaseName(folder);
    t.open();
    QStringList lines;
    for (t.first(); !t.eof(); t.next()) {
        QStringList values;
        for (const FieldDef& f : t.definition().fields) values.append(t.field(f.name).toString());
        lines.append(values.join(QLatin1Char('|')));
    }
    t.close();
    return lines;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// If SQLite returns an error row, its message is the first value and toInt turns it into 0.
int pageSize(const QString& file) { return Peek(file).rows("PRAGMA page_size").value(0).toInt(); }

// Gives 0 when no object has that name, because no row comes back.
int rootPage(const QString& file, const QString& object) {
    return Peek(file).rows("SELECT rootpage FROM sqlite_master WHERE name = ?1", object).value(0).toInt();
}

QList<Page> leafPages(const QString& file, const QString& object) {
    QList<Page> pages;
    const QStringList rows = Peek(file).rows(
        "SELECT pageno, ncell FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path",
        object);
    for (const QString& row : rows)
        pages.append({row.section('|', 0, 0).toInt(), row.section('|', 1, 1).toInt()});
    return pages;
}

QStringList makeDatabase(const QString& file, const QString& sql) { return Peek(file).rows(sql); }

QString integrity(const QString& file) {
    // integrity_check gives one problem per row, or a single "ok" row, so only the first row is
    // kept.
    return Peek(file).rows("PRAGMA integrity_check").value(0);
}

void overwritePage(const QString& file, int page) {
    const int size = pageSize(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so page n starts at (n-1)*size; with 4096-byte pages, page 3
    // starts at 8192.
    ASSERT_TRUE(f.seek(qint64(page - 1) * size));
    // The whole page is filled with one repeated byte, and the file keeps its length.
    f.write(QByteArray(size, char(0xA5)));
}

void keepPages(const QString& file, int pages) {
    const int size = pageSize(file);
    // Cuts the file to its first `pages` pages; for example, 2 pages of 4096 bytes leave 8192
    // bytes.
    ASSERT_TRUE(QFile::resize(file, qint64(pages) * size));
}

}  // namespace kv
