// The table engine against plain SQLite doing the same work.
//
// Each workload runs twice on fresh tables in a temporary folder: through the store's
// Table handles, and through prepared SQLite statements inside one transaction on a
// table of the same shape. Prints the absolute times and the store/plain ratios.
// Usage: store_bench [RECORDS [RUNS]] (default 100000 records, the word workload with a
// tenth as many words; each figure the best of RUNS passes, default 3)
#include "platform/store/batch.h"
#include "platform/store/table.h"

#include "platform/core/error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measures wall time on the steady clock, which clock adjustments do not move. Every timed
// workload in runOnce, and each single append in growth, goes through this.
double secondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Spreads names over 97 folders and zero-pads the number to six digits, so each i gives a distinct
// name: 12 gives "c:\docs\folder 12\report 000012 on the quarterly figures.txt". The lookups rely
// on that uniqueness.
QString fileName(int i) {
    return QStringLiteral("c:\\docs\\folder %1\\report %2 on the quarterly figures.txt")
        .arg(i % 97)
        .arg(i, 6, 10, QLatin1Char('0'));
}

// Letters come from unsigned arithmetic that wraps modulo 2^32, and the appended number keeps
// words distinct. For i = 0: n stays 0, then 0, then 1, giving "aab" and then "aab0".
QString word(int i) {
    // Words of 3 to 10 letters, in no particular order of their numbers.
    QString w;
    unsigned n = unsigned(i) * 2654435761u;
    const int length = 3 + i % 8;
    for (int k = 0; k < length; ++k) {
        w.append(QChar('a' + n % 26));
        n = n / 26 + unsigned(i) * 40503u + unsigned(k);
    }
    return w + QString::number(i);
}

// The values both sides write, made before the clock starts.
struct Inputs {
    // One name and one date per record, matched by index.
    QStringList names;
    QList<QDateTime> dates;
    QStringList words;  // sorted, as the indexer hands them over
};

// Dates are one second apart from a fixed start, so each record's Modified differs.
Inputs makeInputs(int records, int words) {
    Inputs in;
    const QDateTime base(QDate(2004, 3, 1), QTime(9, 30));
    for (int i = 0; i < records; ++i) {
        in.names.append(fileName(i));
        in.dates.append(base.addSecs(i));
    }
    for (int i = 0; i < words; ++i) in.words.append(word(i));
    in.words.sort();
    return in;
}

// ---- plain SQLite

class Plain {
public:
    explicit Plain(const QString& path) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK) fail();
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    // Statements are finalized first, because sqlite3_close refuses to close a connection with
    // unfinalized statements.
    ~Plain() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    // Each statement is kept so the destructor can finalize it; callers must not finalize it
    // themselves.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) fail();
        statements_.push_back(s);
        return s;
    }
    // True for a row, false when done; any other result code exits the program.
    bool step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    // The rows changed by the last INSERT, UPDATE or DELETE; plainAppend uses this to see whether
    // the word already existed.
    int changes() const { return sqlite3_changes(db_); }
    // Exits with status 1 instead of throwing, so runOnce's kv::Error handler never sees SQLite
    // failures.
    [[noreturn]] void fail() {
        std::fprintf(stderr, "store_bench: sqlite: %s\n", sqlite3_errmsg(db_));
        std::exit(1);
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

void bindText(sqlite3_stmt* s, int position, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this function
    // returns.
    sqlite3_bind_text(s, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// ---- the workloads

struct Times {
    // Seconds per side for the workloads; for growth these hold ratios instead.
    double store = 0;
    double plain = 0;
};

struct Figures {
    Times insert, lookup, walk, append;
    Times growth;  // last appends to one long list against the first, as a ratio
};

// Each word receives this many postings in the append workload.
constexpr int kFiles = 10;  // files of postings in the word workload

// The plain side sets NeedsIndex to 1 itself; here it is left to the table, and runOnce's walk
// check fails unless every record ends up flagged.
void storeInsert(const QString& folder, const Inputs& in) {
    kv::Table t("Files");
    t.setDatabaseName(folder);
    t.open();
    kv::Batch batch;
    for (int i = 0; i < in.names.size(); ++i) {
        t.insert();
        t.setField("FileName", in.names[i]);
        t.setField("Modified", in.dates[i]);
        t.setField("Size", i * 37);
        t.post();
    }
}

// Writes the same values as storeInsert, with Modified as milliseconds since the epoch. The
// statement is reset after each row and all rows go in one transaction.
void plainInsert(Plain& db, const Inputs& in) {
    sqlite3_stmt* insert = db.prepare(
        "INSERT INTO Files (FileName, Modified, Size, NeedsIndex) VALUES (?, ?, ?, 1)");
    db.exec("BEGIN");
    for (int i = 0; i < in.names.size(); ++i) {
        bindText(insert, 1, in.names[i]);
        sqlite3_bind_int64(insert, 2, in.dates[i].toMSecsSinceEpoch());
        sqlite3_bind_int64(insert, 3, i * 37);
        db.step(insert);
        sqlite3_reset(insert);
    }
    db.exec("COMMIT");
}

// The shuffled order makes lookups jump across the table. A missing name aborts the run. The sum
// of Size, 37·n(n−1)/2 (1665 for 10 records), lets runOnce check both sides read the same rows.
qint64 storeLookup(const QString& folder, const Inputs& in, const std::vector<int>& order) {
    kv::Table t("Files");
    t.setDatabaseName(folder);
    t.open();
    kv::Batch batch;
    qint64 sum = 0;
    for (int i : order) {
        if (!t.findKey(in.names[i])) std::abort();
        sum += t.field("Size").toLongLong();
    }
    return sum;
}

qint64 plainLookup(Plain& db, const Inputs& in, const std::vector<int>& order) {
    sqlite3_stmt* find = db.prepare("SELECT rowid, Size FROM Files WHERE FileName = ?");
    db.exec("BEGIN");
    qint64 sum = 0;
    for (int i : order) {
        bindText(find, 1, in.names[i]);
        if (!db.step(find)) std::abort();
        // Column 1 is Size.
        sum += sqlite3_column_int64(find, 1);
        sqlite3_reset(find);
    }
    db.exec("COMMIT");
    return sum;
}

// The loop calls no next(). It ends only if each post takes the edited record out of the
// NeedsIndex=true view and moves the cursor on, and runOnce checks the count against the record
// count.
int storeWalk(const QString& folder) {
    kv::Table t("Files");
    t.setDatabaseName(folder);
    t.setFilter("NeedsIndex=true");
    t.open();
    kv::Batch batch;
    int edited = 0;
    for (t.first(); !t.eof(); ++edited) {
        t.edit();
        t.setField("NeedsIndex", false);
        t.post();
    }
    return edited;
}

int plainWalk(Plain& db) {
    sqlite3_stmt* walk =
        db.prepare("SELECT rowid FROM Files WHERE NeedsIndex = 1 ORDER BY FileName, rowid");
    sqlite3_stmt* update = db.prepare("UPDATE Files SET NeedsIndex = 0 WHERE rowid = ?");
    db.exec("BEGIN");
    int edited = 0;
    while (db.step(walk)) {
        sqlite3_bind_int64(update, 1, sqlite3_column_int64(walk, 0));
        db.step(update);
        sqlite3_reset(update);
        ++edited;
    }
    // Reset before COMMIT so the read statement no longer holds the table.
    sqlite3_reset(walk);
    db.exec("COMMIT");
    return edited;
}

// One file's postings: every word gets the file's number, as the indexer does.
void storeAppendFile(kv::Table& ix, const QStringList& words, int file) {
    const QString posting = QLatin1Char(' ') + QString::number(file) + QLatin1Char(' ');
    kv::Batch batch;
    for (const QString& w : words) {
        if (ix.findKey(w)) {
            ix.edit();
            ix.appendToField("References", posting);
            ix.setField("Count", ix.field("Count").toInt() + 1);
        } else {
            ix.insert();
            ix.setField("Word", w);
            ix.setField("References", posting);
            ix.setField("Count", 1);
        }
        ix.post();
    }
}

// The table stays open across files: closing the last handle of a file outside a batch
// folds its log back into the file, a disk flush that the plain side never does.
void storeAppend(const QString& folder, const QStringList& words, int files) {
    kv::Table ix("ix");
    ix.setDatabaseName(folder);
    ix.open();
    for (int file = 1; file <= files; ++file) storeAppendFile(ix, words, file);
}

// Tries the update first; when no row changed, the word is new and is inserted. Both statements
// bind ?1 to the posting and ?2 to the word. "References" is quoted because REFERENCES is an SQL
// keyword. There is one transaction per file, as storeAppendFile opens one Batch per file.
void plainAppend(Plain& db, const QStringList& words, int files) {
    sqlite3_stmt* append = db.prepare(
        "UPDATE ix SET \"References\" = \"References\" || ?1, Count = Count + 1 WHERE Word = ?2");
    sqlite3_stmt* insert =
        db.prepare("INSERT INTO ix (Word, Count, \"References\") VALUES (?2, 1, ?1)");
    for (int file = 1; file <= files; ++file) {
        const QString posting = QLatin1Char(' ') + QString::number(file) + QLatin1Char(' ');
        db.exec("BEGIN");
        for (const QString& w : words) {
            bindText(append, 1, posting);
            bindText(append, 2, w);
            db.step(append);
            sqlite3_reset(append);
            if (db.changes() == 0) {
                bindText(insert, 1, posting);
                bindText(insert, 2, w);
                db.step(insert);
                sqlite3_reset(insert);
            }
        }
        db.exec("COMMIT");
    }
}

// Seconds of the first and of the last `sample` of `appends` postings to one word.
std::pair<double, double> growth(const std::function<void(int)>& appendOne, int appends,
                                 int sample) {
    // With 100,000 records, appends is 20,000 and sample 2,000, so first sums appends 1–2,000 and
    // last sums appends 18,001–20,000.
    double first = 0, last = 0;
    for (int i = 1; i <= appends; ++i) {
        const double s = secondsOf([&] { appendOne(i); });
        if (i <= sample) first += s;
        if (i > appends - sample) last += s;
    }
    return {first, last};
}

void printFigure(const char* name, const Times& t) {
    std::printf("%-8s store %8.3f s   plain sqlite %8.3f s\n", name, t.store, t.plain);
}

void printRatio(const char* name, const Times& t) {
    std::printf("bench store %s-ratio: %.2f x (goal <= 3)\n", name, t.store / t.plain);
}

// One pass of every workload on fresh tables.
Figures runOnce(const Inputs& in, const std::vector<int>& order) {
    // Separate folders, removed when runOnce returns. The plain side opens the Files.DAT that
    // createTables made, so both sides work on a table of the same shape.
    QTemporaryDir storeDir, plainDir;
    if (!storeDir.isValid() || !plainDir.isValid()) throw kv::Error("no temporary folder");
    kv::createTables(storeDir.path());
    kv::createTables(plainDir.path());
    Plain filesDb(QDir(plainDir.path()).filePath("Files.DAT"));
    Figures f;

    f.insert.store = secondsOf([&] { storeInsert(storeDir.path(), in); });
    f.insert.plain = secondsOf([&] { plainInsert(filesDb, in); });

    qint64 storeSum = 0, plainSum = 0;
    f.lookup.store = secondsOf([&] { storeSum = storeLookup(storeDir.path(), in, order); });
    f.lookup.plain = secondsOf([&] { plainSum = plainLookup(filesDb, in, order); });
    if (storeSum != plainSum) throw kv::Error("the lookups disagree");

    int storeEdited = 0, plainEdited = 0;
    f.walk.store = secondsOf([&] { storeEdited = storeWalk(storeDir.path()); });
    f.walk.plain = secondsOf([&] { plainEdited = plainWalk(filesDb); });
    if (storeEdited != in.names.size() || plainEdited != in.names.size())
        throw kv::Error("the walks did not edit every record");

    // The plain side keeps the posting list in one column of one row.
    Plain ix(QDir(plainDir.path()).filePath("ixplain.db"));
    // The unique index on Word lets the append statement's WHERE Word find its row by index.
    ix.exec("CREATE TABLE ix (Word TEXT, Count INTEGER, \"References\" TEXT) STRICT");
    ix.exec("CREATE UNIQUE INDEX ix$primary ON ix (Word)");
    f.append.store = secondsOf([&] { storeAppend(storeDir.path(), in.words, kFiles); });
    f.append.plain = secondsOf([&] { plainAppend(ix, in.words, kFiles); });

    // "often" ends in no digit, so it never matches a word(i) and starts as a new list. The store
    // side posts file number i; the plain side always posts " 1 ".
    const int appends = int(in.names.size()) / 5, sample = appends / 10;
    const QStringList one{QStringLiteral("often")};
    kv::Table t("ix");
    t.setDatabaseName(storeDir.path());
    t.open();
    const auto [storeFirst, storeLast] =
        growth([&](int i) { storeAppendFile(t, one, i); }, appends, sample);
    // Closed before the plain side is timed.
    t.close();
    const auto [plainFirst, plainLast] = growth([&](int) { plainAppend(ix, one, 1); }, appends, sample);
    // Each side's ratio of last to first appends; 1 means appending does not slow as the list
    // grows.
    f.growth = {storeLast / storeFirst, plainLast / plainFirst};
    return f;
}

// Zero marks "no figure yet", since Figures starts zeroed, so the first run's value is taken as it
// is and later runs keep the minimum.
double best(double a, double b) { return a == 0 ? b : std::min(a, b); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for non-numeric text, which the check below turns into the usage message.
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (records < 10 || runs < 1) {
        std::fprintf(stderr, "usage: store_bench [RECORDS >= 10 [RUNS >= 1]]\n");
        return 2;
    }
    const Inputs in = makeInputs(records, records / 10);
    std::vector<int> order(records);
    for (int i = 0; i < records; ++i) order[i] = i;
    // The fixed seed gives every run, and every invocation, the same lookup order.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    try {
        // The machine may be shared: each figure is the best of several passes.
        Figures f;
        for (int run = 0; run < runs; ++run) {
            const Figures one = runOnce(in, order);
            for (auto [mine, theirs] : {std::pair{&f.insert, &one.insert}, {&f.lookup, &one.lookup},
                                        {&f.walk, &one.walk}, {&f.append, &one.append}}) {
                mine->store = best(mine->store, theirs->store);
                mine->plain = best(mine->plain, theirs->plain);
            }
            // For growth, the best run is the one with the smallest ratio.
            f.growth.store = best(f.growth.store, one.growth.store);
            f.growth.plain = best(f.growth.plain, one.growth.plain);
        }
        // The same formula runOnce uses, so the printed count matches what was measured.
        const int appends = records / 5;
        std::printf("%d records, %d words x %d files of postings, best of %d runs\n", records,
                    records / 10, kFiles, runs);
        printFigure("insert", f.insert);
        printFigure("lookup", f.lookup);
        printFigure("walk", f.walk);
        printFigure("append", f.append);
        std::printf("one list growing to %d postings: last %d appends against the first %d: "
                    "store %.2f x, plain sqlite %.2f x\n",
                    appends, appends / 10, appends / 10, f.growth.store, f.growth.plain);
        printRatio("insert", f.insert);
        printRatio("lookup", f.lookup);
        printRatio("walk", f.walk);
        printRatio("append", f.append);
        std::printf("bench store append-growth: %.2f x (goal <= 1.3)\n", f.growth.store);
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
