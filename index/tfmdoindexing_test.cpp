// The word indexer: how a text becomes distinct words, and how their postings
// reach the word index.
#include "index/tfmdoindexing.h"
#include "platform/store/table.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Table-driven: each case gives the lines and the exact sorted word list. The underscore of
// "the_cat" and the hyphen split words, while ^ { } ~ | and ` are kept inside them.
TEST(DistinctWords, FollowTheSeparatorsLengthAndCaseRules) {
    const struct {
        const char* what;
        QStringList lines;
        QStringList words;
    } cases[] = {
        {"the example line", {"The cat, the CAT; and the_cat-flap 2003."},
         {"2003", "and", "cat", "flap", "the"}},
        {"punctuation splits", {"e-mail 3.14 don't A+B first_name"},
         {"14", "3", "a", "b", "don", "e", "first", "mail", "name", "t"}},
        {"other characters are word characters", {"a^b {x} ~y| `z"},
         {"`z", "a^b", "{x}", "~y|"}},
        {"24 characters indexed, 25 dropped whole",
         {QString(24, u'a') + " " + QString(25, u'b')}, {QString(24, u'a')}},
        {"only A to Z are lowered", {"\u00c9T\u00c9"}, {"\u00c9t\u00c9"}},
        {"forms that differ in case count once, the first met", {"\u00c9t\u00e9 \u00e9t\u00e9"},
         {"\u00c9t\u00e9"}},
        {"tabs and runs of spaces", {"\tone\t\ttwo   three"}, {"one", "three", "two"}},
        {"no word at all", {"", "  ", "!?."}, {}},
    };
    // The case's name is printed with a failure, so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(distinctWords(c.lines), c.words) << c.what;
}

// Each test starts a fresh environment and uses the modules' own indexer, so the word index and
// its counters start empty.
class IndexerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        // btnLoadDB opens the word index under the greetings module's base folder, and entry()
        // reads that same folder.
        m->greetings().activate();
        ix = &m->doIndexing();
    }

    void index(const QString& path, const QByteArray& text, int number) {
        QFile f(env.host(path));
        // The file is closed before indexing, so the indexer sees all its bytes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        indexExisting(path, number);
    }
    void indexExisting(const QString& path, int number) {
        ix->fldTarget = path;
        ix->fldFileRef = QString::number(number);
        // The whole per-file step: open, split into words, append postings.
        ix->btnProcessFile();
    }
    // "References|Count" of a word, or "" when it is not indexed.
    QString entry(const QString& word) {
        // The table is opened separately and closed again, because the module keeps its own table
        // open from file to file.
        Table t("ix");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        const QString e = t.findKey(word) ? t.field("References").toString() + u'|' +
                                                t.field("Count").toString()
                                          : QString();
        t.close();
        return e;
    }

    TestEnv env;
    Modules* m = nullptr;
    TfmDoIndexing* ix = nullptr;
};

// A posting is the number between spaces, appended as it comes. File 5 gives " 5 ", then file 9
// turns cat's entry into " 5  9 " with Count 2. Indexing a.txt again appends " 5 " once more,
// because repeats are not merged.
TEST_F(IndexerTest, PostingsAreAppendedInIndexingOrderWithRepeats) {
    index("c:\\a.txt", "The cat, the CAT; and the_cat-flap 2003.", 5);
    EXPECT_EQ(ix->Memo1, (QStringList{"2003", "and", "cat", "flap", "the"}));
    for (const char* word : {"2003", "and", "cat", "flap", "the"})
        EXPECT_EQ(entry(word), " 5 |1") << word;
    EXPECT_EQ(env.rows("ix"), 5);

    index("c:\\b.txt", "A cat.", 9);
    EXPECT_EQ(entry("cat"), " 5  9 |2");
    indexExisting("c:\\a.txt", 5);
    EXPECT_EQ(entry("cat"), " 5  9  5 |3");
    EXPECT_EQ(entry("flap"), " 5  5 |2");
}

// 8 × 8 + 185 + 1 = 250, so only 255 − 250 = 5 letters of the word survive. The word is cut short
// rather than dropped.
TEST_F(IndexerTest, OnlyTheFirst255CharactersOfALineAfterTabsAreRead) {
    // Eight tabs expand to 64 columns; "cut" starts at column 250, so its
    // cut form "cutac" ends at column 255; "lost" lies beyond.
    const QByteArray line = QByteArray(8, '\t') + QByteArray(185, 'x') + " cutacross lost";
    index("c:\\long.txt", line, 3);
    EXPECT_EQ(entry("cutac"), " 3 |1");
    EXPECT_EQ(entry("cutacross"), "");
    EXPECT_EQ(entry("lost"), "");
}

// btnOpenFile returns before adding bytes, so the words are empty and nothing is appended. The
// index keeps alpha and beta only.
TEST_F(IndexerTest, AMissingTargetChangesNeitherTheIndexNorTheByteCount) {
    index("c:\\a.txt", "alpha beta", 1);
    const QString bytes = ix->fldBytesProcessed;
    ix->fldTarget = "c:\\missing.txt";
    ix->fldFileRef = "2";
    ix->btnProcessFile();
    EXPECT_EQ(ix->fldBytesProcessed, bytes);
    EXPECT_FALSE(ix->ed.isOpen());
    EXPECT_EQ(env.rows("ix"), 2);
    EXPECT_EQ(entry("alpha"), " 1 |1");
}

// The first opened file turns "No new files" into "0" before its 10 bytes are added. Later files
// add on: 10 + 3 = 13.
TEST_F(IndexerTest, TheByteCounterStartsAtTheFirstOpenedFile) {
    ix->resetCounters();
    EXPECT_EQ(ix->fldBytesProcessed, "No new files");
    index("c:\\a.txt", "0123456789", 1);
    EXPECT_EQ(ix->fldBytesProcessed, "10");
    EXPECT_EQ(ix->fldCurrent, "1");
    index("c:\\b.txt", "abc", 2);
    EXPECT_EQ(ix->fldBytesProcessed, "13");
}

// A run has its files read and split on a second thread: what it indexes is what it
// would have read itself, including files whose turn comes in another order.
TEST_F(IndexerTest, FilesReadAheadGiveTheWordsTheFilesHold) {
    auto write = [&](const QString& path, const QByteArray& text) {
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("c:\\a.txt", "Alpha beta\n\tgamma");
    write("c:\\b.txt", "beta delta");
    write("c:\\b-copy.txt", "epsilon");
    write("c:\\c.txt", "zeta");
    ix->resetCounters();
    // The missing file has its own job, so the queue stays in step with the files the run asks
    // for.
    ix->startPrefetch({{"c:\\a.txt", {}},
                       {"c:\\missing.txt", {}},
                       {"c:\\b.txt", {"c:\\b-copy.txt"}},
                       {"c:\\c.txt", {}}});
    indexExisting("c:\\a.txt", 1);
    EXPECT_EQ(ix->Memo1, (QStringList{"alpha", "beta", "gamma"}));
    indexExisting("c:\\missing.txt", 2);
    // take() compares the whole job, extras included, so the run must name the same extras to get
    // b.txt's prefetched words.
    ix->extraTargets = {"c:\\b-copy.txt"};
    indexExisting("c:\\b.txt", 3);
    EXPECT_EQ(ix->Memo1, (QStringList{"beta", "delta", "epsilon"}));
    // Out of turn: read by the run itself.
    write("c:\\d.txt", "eta");
    // d.txt is not the next job (c.txt is), so take() gives nothing and btnDoIndexing reads the
    // file.
    indexExisting("c:\\d.txt", 4);
    EXPECT_EQ(ix->Memo1, (QStringList{"eta"}));
    ix->stopPrefetch();
    EXPECT_EQ(entry("beta"), " 1  3 |2");
    EXPECT_EQ(entry("epsilon"), " 3 |1");
    EXPECT_EQ(entry("eta"), " 4 |1");
    // Only each target's size is counted: 17 for a.txt, 10 for b.txt, 3 for d.txt. b-copy's bytes
    // and the missing file add nothing.
    EXPECT_EQ(ix->fldBytesProcessed, QString::number(17 + 10 + 3));

    // Stopped early, with results and files left, the prefetch ends at once.
    QList<WordPrefetch::Job> many(500, WordPrefetch::Job{"c:\\a.txt", {}});
    // With ahead 2, the thread holds two results and waits. Leaving the scope must stop it with
    // 498 jobs unread.
    WordPrefetch prefetch(m->fs(), many, 2);
    EXPECT_TRUE(prefetch.take({"c:\\a.txt", {}}).has_value());
    EXPECT_FALSE(prefetch.take({"c:\\c.txt", {}}).has_value()) << "not the next job";
}

}  // namespace
}  // namespace kv
