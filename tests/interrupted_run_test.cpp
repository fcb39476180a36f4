// An indexing run killed at any moment leaves every table sound, and the next
// run completes with every document's words in the index.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The five table files the indexer writes under the base folder; each one that exists is checked
// after every killed run, and all five after the final run.
const QStringList kTables = {"Directory.DAT", "Files.DAT", "ix.DAT", "Qb.DAT", "oID.DAT"};

// Returns SQLite's integrity report as one string, which is exactly "ok" for a sound file; a file
// that will not open read-write gives "cannot open", so the comparison fails instead of the test
// stopping.
std::string integrity(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    std::string result;
    // The callback appends the first column of every result row, so several reported problems run
    // together into one string that can never equal "ok".
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0];
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

// Returns the Count stored for the word in the ix table, 0 when no row matches, or -1 when the
// statement cannot be prepared, for instance while the table is missing.
int wordCount(const QString& ixPath, const QString& word) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(ixPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT Count FROM ix WHERE Word = ?", -1, &stmt, nullptr) == SQLITE_OK) {
        const QByteArray w = word.toUtf8();
        sqlite3_bind_text(stmt, 1, w.constData(), int(w.size()), SQLITE_TRANSIENT);
        count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

TEST(InterruptedRun, KilledRunsLeaveSoundTablesAndTheNextRunCompletes) {
    QTemporaryDir root;
    const QString home = root.filePath("home");
    const QString docs = home + "/docs";
    const QString base = home + "/Korvane";
    QDir().mkpath(docs);
    // Each of the 400 documents has 60 lines, and the word "unique" plus the document number
    // occurs only in that document; document 37, for example, holds "unique37" on every line, and
    // the final check looks for it.
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) {
        QFile f(docs + QString("/doc%1.txt").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int line = 0; line < 60; ++line)
            text += QString("line %1 of document %2 holds word w%3x%4 and unique%2\n")
                        .arg(line).arg(i).arg(line * 7 + i).arg(i % 13).toUtf8();
        f.write(text);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    auto start = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.start(KORVANE_INDEX_RUN, {base, docs});
        // ASSERT_TRUE inside the lambda returns only from the lambda, so a run that fails to start
        // marks the test failed while the caller goes on.
        ASSERT_TRUE(p.waitForStarted());
    };

    // The six runs wait longer each time, so the kills land at different stages of indexing. Each
    // run starts on whatever the earlier runs left behind, and a run that finishes within its
    // delay is not killed.
    for (int delayMs : {80, 200, 350, 600, 900, 1400}) {
        QProcess run;
        start(run);
        run.waitForFinished(delayMs);
        // The process state, not the timed-out return of waitForFinished, decides whether there is
        // still a run to kill.
        if (run.state() == QProcess::Running) {
            run.kill();
            run.waitForFinished();
        }
        // A run killed early may not have created the tables yet; those it
        // did create are whole (they appear under their names when complete).
        for (const QString& table : kTables) {
            if (QFile::exists(base + "/" + table)) {
                EXPECT_EQ(integrity(base + "/" + table), "ok")
                    << table.toStdString() << " after " << delayMs << " ms";
            }
        }
    }

    QProcess last;
    start(last);
    ASSERT_TRUE(last.waitForFinished(120000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
    for (const QString& table : kTables)
        EXPECT_EQ(integrity(base + "/" + table), "ok") << table.toStdString();
    // Samples every 37th document (0, 37, ..., 370, eleven in all) and requires its unique word to
    // have a count of at least 1; the -1 of an unreadable table fails as well.
    for (int i = 0; i < kFiles; i += 37)
        EXPECT_GE(wordCount(base + "/ix.DAT", QString("unique%1").arg(i)), 1) << i;
}

}  // namespace
