// Queries: splitting a query into words, the lookup of every word with the
// intersection of their posting lists, the marking of the found documents by
// kind, the result list and the hand-over to the document browser.
#include "platform/store/batch.h"
#include "platform/store/table.h"
#include "query/queryrules.h"
#include "query/querytext.h"
#include "query/tfmfilepresentation.h"
#include "query/tfmip.h"
#include "query/tfmqp.h"
#include "query/wordcase.h"
#include "research/tfmdocbrowse.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmscreentester.h"
#include "shell/tfmselectsource.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// ---- the rules, as plain functions

TEST(QueryText, WordsKeepLettersBeyondAsciiAndLowerOnlyAToZ) {
    const struct {
        const char* query;
        QStringList words;
    } cases[] = {
        {"The Millipede's e-mail, 3.5 kg!", {"the", "millipede", "s", "e", "mail", "3.5", "kg!"}},
        {"E-Mail", {"e", "mail"}},
        {"a+b  x@y?", {"a+b", "x@y?"}},          // kept inside words, so never found
        {"tab\tseparated", {"tab", "separated"}},
        {"", {}},
        {"-- ,, ;", {}},                          // separators only: no word at all
        // Letters beyond ASCII stay, in the case typed; A to Z are lowered.
        {"Caf\u00e9 M\u00fcller na\u00efve", {"caf\u00e9", "m\u00fcller", "na\u00efve"}},
        {"\u00c9T\u00c9", {"\u00c9t\u00c9"}},
        {"cafe\u0301", {"cafe\u0301"}},           // an accent typed apart stays with its letter
        {"m\u00b2 \u03c3\u03bf\u03c6\u03af\u03b1", {"m\u00b2", "\u03c3\u03bf\u03c6\u03af\u03b1"}},
        // Punctuation and symbols beyond ASCII separate, as ASCII punctuation does.
        {"\u201cna\u00efve\u201d \u2013 r\u00e9sum\u00e9\u2026", {"na\u00efve", "r\u00e9sum\u00e9"}},
        {"\U0001d400\U0001d401 \U0001f600", {"\U0001d400\U0001d401"}},  // letters beyond the BMP
    };
    for (const auto& c : cases)
        EXPECT_EQ(queryWords(QString::fromUtf8(c.query)), c.words) << c.query;
}

TEST(QueryText, BrowserSearchItemsAreTheSortedQueryAndItsWords) {
    const struct {
        const char* query;
        QStringList items;
    } cases[] = {
        {"Apple pie", {"", "apple ", "apple pie", "pie"}},
        {"  Apple,  PIE! ", {"", " ", "  apple,  pie! ", "apple ", "pie "}},
        {"pie pie", {"", "pie", "pie ", "pie pie"}},
        {"Cr\u00e8me BR\u00dbL\u00c9E", {"", "br\u00fbl\u00e9e", "cr\u00e8me ", "cr\u00e8me br\u00fbl\u00e9e"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browseSearchItems(QString::fromUtf8(c.query)), c.items) << c.query;
}

TEST(QueryRules, IntersectionKeepsTheFirstListsOrderAndWholeNumbers) {
    const struct {
        QStringList lists;
        QStringList found;
    } cases[] = {
        {{" 5  9  12 ", " 12  5 "}, {"5", "12"}},         // the first word's order
        {{" 12  5 ", " 5  9  12 "}, {"12", "5"}},
        {{" 5  9  5 "}, {"5", "9", "5"}},                 // one word: repeats stay
        {{" 5  9  5 ", " 9  5 "}, {"5", "9"}},            // two words: each number once
        {{" 5  9 ", " 5  9 "}, {"5", "9"}},               // a word given twice
        {{" 112 ", " 12 "}, {}},                          // 12 never matches inside 112
        {{" 12 ", " 112  120  212 "}, {}},
        {{" 7  8 ", " 8 ", " 7  8 "}, {"8"}},
        {{" 7 ", ""}, {}},
        {{""}, {}},
        {{"5\t9\r\n12", " 12  9 "}, {"9", "12"}},          // the first list may use any separator
        {{QStringLiteral(" 1\0" "2 "), " 12 "}, {"12"}},  // and code 0 inside a number is passed over
    };
    for (const auto& c : cases)
        EXPECT_EQ(intersectPostingLists(c.lists), c.found) << c.lists.join("|").toStdString();
}

TEST(QueryRules, KindsMarkByTheExtensionsFirstThreeCharactersOrTheMailRule) {
    const struct {
        QStringList checked;
        const char* fileName;
        bool marked;
    } cases[] = {
        {{"doc", "htm"}, "c:\\docs\\report.html", true},  // htm matches .html
        {{"doc", "htm"}, "c:\\docs\\notes.txt", false},
        {{"doc", "htm"}, "c:\\docs\\letter.docx", true},
        {{"txt"}, "c:\\my.docs\\readme", false},          // the dot is not in the name
        {{"txt"}, "c:\\docs\\draft.t", true},             // "t" occurs in the kind list
        {{"xls"}, "EX: c:\\docs\\budget.xls", true},
        {{"Mail"}, "OL-00007 :ann@example.org 2024-01-02 - Budget", true},
        {{"Mail"}, "OL-00008 :bob 2024-01-03 - Re: v1.2 notes", true},
        {{"txt"}, "OL-00007 :ann 2024-01-02 - Budget", false},  // mail not checked
        {{"Mail"}, "c:\\docs\\ol-notes.rtf", false},             // the mail rule respects case
        {{}, "c:\\docs\\notes.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markedForKinds(QString::fromUtf8(c.fileName), kindList(c.checked)), c.marked)
            << c.fileName << " with " << c.checked.join(" ").toStdString();
}

TEST(WordCase, VariantsCloseOverEveryCaseMapping) {
    const struct {
        char32_t c;
        QList<char32_t> variants;
    } cases[] = {
        {U'\u00e9', {U'\u00c9', U'\u00e9'}},
        {U'\u00c9', {U'\u00c9', U'\u00e9'}},
        {U'\u03c2', {U'\u03a3', U'\u03c2', U'\u03c3'}},  // final sigma, capital and small sigma
        {U'\u01c5', {U'\u01c4', U'\u01c5', U'\u01c6'}},  // the title case letter Dz
        {U'\u212a', {U'k', U'\u212a'}},                   // Kelvin sign
        {U'\u4e2d', {U'\u4e2d'}},                         // no case
        {U'a', {U'a'}},                                   // ASCII stands for itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(caseVariants(c.c), c.variants) << uint(c.c);

    const SpellingPrefixes ete = spellingPrefixes(QString::fromUtf8("\u00e9t\u00e9"), 16);
    EXPECT_TRUE(ete.whole);
    EXPECT_EQ(ete.prefixes, QStringList({"\u00c9t\u00c9", "\u00c9t\u00e9", "\u00e9t\u00c9", "\u00e9t\u00e9"}));
    const SpellingPrefixes greek = spellingPrefixes(QString::fromUtf8("\u03b1\u03b2\u03b3\u03b4\u03b5"), 16);
    EXPECT_FALSE(greek.whole);
    EXPECT_GT(greek.prefixes.size(), 8);
    EXPECT_LE(greek.prefixes.size(), 16);
    EXPECT_EQ(greek.prefixes.first(),
              QString::fromUtf8("\u0391\u0392\u0393\u0394").left(greek.prefixes.first().size()));

    EXPECT_TRUE(isSpellingOf(QString::fromUtf8("\u00c9t\u00c9"), QString::fromUtf8("\u00e9t\u00e9")));
    EXPECT_FALSE(isSpellingOf("ete", QString::fromUtf8("\u00e9t\u00e9")));
    EXPECT_FALSE(isSpellingOf(QString::fromUtf8("\u00e9t\u00e9s"), QString::fromUtf8("\u00e9t\u00e9")));
    EXPECT_FALSE(isSpellingOf(QString::fromUtf8("caf\u00e9"), QString::fromUtf8("Caf\u00e9")))
        << "ASCII letters match only themselves";
}

// ---- the modules over a base folder

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        m->greetings().activate();
        env.dialogs.messages.clear();
    }

    // A document in the file table; returns its number.
    int addFile(const QString& name) {
        Table t("Files");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        t.insert();
        t.setField("FileName", name);
        t.setField("Size", 100);
        t.post();
        return t.field("ID").toInt();
    }
    // A word of the index with its posting list.
    void addWord(const QString& word, const QString& references) {
        Table t("ix");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        t.insert();
        t.setField("Word", word);
        t.setField("Count", int(references.split(u' ', Qt::SkipEmptyParts).size()));
        t.setField("References", references);
        t.post();
    }
    void checkSources(const QStringList& kinds) {
        CheckList& list = m->selectSource().clExtensions;
        list.clear();
        for (const QString& k : kinds)
            list.add(k, true);
    }
    // The query processor's result list for a query, before the marking.
    QStringList found(const QString& query) {
        TfmQP& qp = m->qp();
        qp.fldQuery = query;
        qp.btnEmptyQB();
        qp.btnPrepareQuery();
        qp.btnStrict();
        return qp.lbFinal;
    }
    // A query typed into the main window and submitted.
    void submit(const QString& query) {
        m->greetings().fldSubmitQuery = query;
        m->runStep([&] { m->greetings().lblSubmitQueryClick(); });
        ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    }
    // The file names the result list shows.
    QStringList shown() const {
        QStringList names;
        for (const TfmFilePresentation::Row& row : m->filePresentation().rpv)
            names.append(row.FileName);
        return names;
    }
    QStringList marked() const {
        Table t("Files");
        t.setDatabaseName(env.host(env.baseFolder));
        t.setFilter("Selected=true");
        t.open();
        QStringList names;
        for (; !t.eof(); t.next())
            names.append(t.field("FileName").toString());
        return names;
    }
    QStringList scratch(const char* field) const {
        Table t("Qb");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        QStringList values;
        for (; !t.eof(); t.next())
            values.append(t.field(field).toString());
        return values;
    }

    TestEnv env;
    Modules* m = nullptr;
};

TEST_F(QueryTest, EveryWordIsLookedUpAndTheListsIntersectedInTheFirstWordsOrder) {
    addWord("cat", " 5  9  12  9 ");
    addWord("dog", " 12  5 ");
    addWord("owl", " 112  120 ");
    addWord("eel", " 12 ");
    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        {"cat", {"5", "9", "12", "9"}},
        {"cat dog", {"5", "12"}},
        {"dog cat", {"12", "5"}},
        {"CAT-Dog", {"5", "12"}},
        {"cat cat", {"5", "9", "12"}},
        {"owl eel", {}},
        {"eel owl", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.query), c.found) << c.query;
    EXPECT_TRUE(env.dialogs.messages.isEmpty());

    // One scratch record per word, in query order, copied from the index.
    found("dog cat");
    EXPECT_EQ(scratch("ItemKey"), QStringList({"dog", "cat"}));
    EXPECT_EQ(scratch("Count"), QStringList({"2", "4"}));
    EXPECT_EQ(scratch("IDList"), QStringList({" 12  5 ", " 5  9  12  9 "}));
}

TEST_F(QueryTest, AMissingWordIsToldOnceAndNothingIsMarked) {
    const int a = addFile("c:\\docs\\a.txt");
    addWord("cat", QStringLiteral(" %1 ").arg(a));
    addWord("dog", QStringLiteral(" %1 ").arg(a));
    checkSources({"txt"});
    const struct {
        const char* query;
        QStringList scratch;  // what Qb.DAT holds afterwards
    } cases[] = {
        {"cat zebra dog", {"cat"}},  // the words before the missing one stay
        {"zebra yak", {}},           // only the first missing word is told
        {"a+b", {}},                 // kept punctuation makes a word the index never holds
        {"-- ,,", {}},               // no word at all
    };
    for (const auto& c : cases) {
        submit("cat");
        ASSERT_EQ(marked(), QStringList{"c:\\docs\\a.txt"});
        env.dialogs.messages.clear();
        submit(c.query);
        EXPECT_EQ(env.dialogs.messages, QStringList{TfmQP::notFoundMessage}) << c.query;
        EXPECT_EQ(scratch("ItemKey"), c.scratch) << c.query;
        EXPECT_TRUE(marked().isEmpty()) << c.query;
        EXPECT_TRUE(m->filePresentation().visible());
        EXPECT_TRUE(shown().isEmpty());
        EXPECT_EQ(m->filePresentation().lblCount, "(0)");
        // The next query that finds something shows its result in the list.
        submit("dog");
        EXPECT_EQ(shown(), QStringList{"c:\\docs\\a.txt"}) << c.query;
        EXPECT_EQ(m->filePresentation().lblCount, "(1)") << c.query;
    }
}

TEST_F(QueryTest, FoundDocumentsAreMarkedByTheCheckedKinds) {
    const QStringList files = {"c:\\docs\\report.html", "c:\\docs\\notes.txt", "c:\\docs\\memo.doc",
                               "OL-00007 :ann 2024-01-02 - budget", "EX: c:\\docs\\budget.xls"};
    QString references;
    for (const QString& f : files)
        references += QStringLiteral(" %1 ").arg(addFile(f));
    addWord("budget", references);
    const struct {
        QStringList checked;
        QStringList marked;  // in file-name order
    } cases[] = {
        {{"doc", "htm"}, {"c:\\docs\\memo.doc", "c:\\docs\\report.html"}},
        {{"Mail"}, {"OL-00007 :ann 2024-01-02 - budget"}},
        {{"Mail", "txt"}, {"OL-00007 :ann 2024-01-02 - budget", "c:\\docs\\notes.txt"}},
        {{"xls"}, {"EX: c:\\docs\\budget.xls"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        checkSources(c.checked);
        submit("budget");
        EXPECT_EQ(marked(), c.marked) << c.checked.join(" ").toStdString();
    }
}

TEST_F(QueryTest, NumbersWithoutAFileAreSkipped) {
    const int a = addFile("c:\\docs\\a.txt");
    // A file deleted from the table since indexing, and a damaged list.
    addWord("kiwi", QStringLiteral(" %1  999  x7  %1 ").arg(a));
    checkSources({"txt"});
    submit("kiwi");
    EXPECT_EQ(marked(), QStringList{"c:\\docs\\a.txt"});
}

TEST_F(QueryTest, ASecondQueryFirstUnmarksTheFirstsResult) {
    const int a = addFile("c:\\docs\\a.txt");
    const int b = addFile("c:\\docs\\b.txt");
    const int c = addFile("c:\\docs\\c.txt");
    addWord("apple", QStringLiteral(" %1  %2 ").arg(a).arg(b));
    addWord("pear", QStringLiteral(" %1  %2 ").arg(c).arg(b));
    checkSources({"txt"});
    submit("apple");
    EXPECT_EQ(shown(), QStringList({"c:\\docs\\a.txt", "c:\\docs\\b.txt"}));
    submit("pear");
    EXPECT_EQ(marked(), QStringList({"c:\\docs\\b.txt", "c:\\docs\\c.txt"}));
    EXPECT_EQ(shown(), QStringList({"c:\\docs\\b.txt", "c:\\docs\\c.txt"}));
    EXPECT_EQ(m->filePresentation().lblCount, "(2)");
    submit("apple pear");
    EXPECT_EQ(marked(), QStringList{"c:\\docs\\b.txt"});

    // The marks are the lasting result: a restart shows them again.
    env.stop();
    m = &env.start();
    m->greetings().activate();
    m->qp().btnPresentFileSelection();
    EXPECT_EQ(shown(), QStringList{"c:\\docs\\b.txt"});
}

TEST_F(QueryTest, WordsBeyondAsciiAreFoundUnderEverySpellingOfTheirCase) {
    // The indexer keeps the case it met first, so one word may have several keys.
    addWord("\u00c9t\u00c9", " 1 ");
    addWord("\u00e9t\u00e9", " 2 ");
    addWord("\u00c9t\u00e9", " 3 ");
    addWord("ete", " 4 ");
    addWord("\u00e9t\u00e9s", " 5 ");
    addWord("caf\u00e9", " 1  2 ");
    addWord("m\u00fcller", " 3 ");
    addWord("m\u00dcller", " 4 ");
    // Long enough to be looked up in key ranges rather than whole spellings.
    addWord("\u03c3\u03bf\u03c6\u03af\u03b1\u03c2", " 6 ");
    addWord("\u03a3\u039f\u03a6\u038a\u0391\u03a3", " 7 ");
    addWord("\u03c3\u03bf\u03c6\u03af\u03b1\u03bd", " 8 ");
    addWord("\u03c3\u03bf\u03c6\u03af\u03b1\u03c2\u03c2", " 9 ");
    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        {"\u00e9t\u00e9", {"1", "3", "2"}},  // the spellings' lists in key order
        {"\u00c9T\u00c9", {"1", "3", "2"}},
        {"ete", {"4"}},                       // an ASCII word is looked up exactly
        {"\u00e9t\u00e9s", {"5"}},
        {"Caf\u00e9", {"1", "2"}},
        {"M\u00dcLLER", {"4", "3"}},
        {"caf\u00e9 \u00e9t\u00e9", {"1", "2"}},
        {"\u03a3\u039f\u03a6\u0399\u0391\u03a3", {}},  // capital iota without its accent is another letter
        {"\u03a3\u03bf\u03c6\u03af\u03b1\u03c3", {"7", "6"}},  // final sigma or not
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.query)), c.found) << c.query;
    EXPECT_EQ(env.dialogs.messages.size(), 1) << "only the unaccented iota is not found";
}

TEST_F(QueryTest, SubmittingFromTheMainWindowShowsTheResultAndFillsTheSearchItems) {
    const int a = addFile("c:\\docs\\pie.txt");
    addWord("apple", QStringLiteral(" %1 ").arg(a));
    addWord("pie", QStringLiteral(" %1 ").arg(a));
    checkSources({"txt"});
    TfmDocBrowse& browser = m->docBrowse();
    const struct {
        const char* query;
        QStringList items;
        QStringList shown;
    } cases[] = {
        {"Apple pie", {"", "apple ", "apple pie", "pie"}, {"c:\\docs\\pie.txt"}},
        // The query processor keeps "!" in "pie!", which the index never holds.
        {"  Apple,  PIE! ", {"", " ", "  apple,  pie! ", "apple ", "pie "}, {}},
    };
    for (const auto& c : cases) {
        browser.cbNotfoundVisible = true;
        m->filePresentation().shpDownClick();
        submit(c.query);
        EXPECT_EQ(browser.memUserSearch, c.items) << c.query;
        EXPECT_FALSE(browser.cbNotfoundVisible);
        TfmFilePresentation& list = m->filePresentation();
        EXPECT_TRUE(list.visible());
        EXPECT_EQ(list.geometry.top(), 212);
        EXPECT_EQ(list.geometry.height(), 270);
        EXPECT_TRUE(list.shpDownVisible);
        EXPECT_FALSE(list.shpUpVisible);
        EXPECT_EQ(shown(), c.shown);
    }
    env.dialogs.messages.clear();
    submit("");
    EXPECT_EQ(env.dialogs.messages, QStringList{"You did not enter a query"});
}

TEST_F(QueryTest, TheResultListHandsTheChosenFilesSortedToTheBrowser) {
    QString references;
    for (const char* name : {"c:\\docs\\b.txt", "c:\\docs\\a.doc", "c:\\docs\\C.txt"})
        references += QStringLiteral(" %1 ").arg(addFile(name));
    addWord("tea", references);
    checkSources({"txt", "doc"});
    submit("tea");
    TfmFilePresentation& list = m->filePresentation();
    TfmDocBrowse& browser = m->docBrowse();
    ASSERT_EQ(shown(), QStringList({"c:\\docs\\b.txt", "c:\\docs\\a.doc", "c:\\docs\\C.txt"}));
    const struct {
        QSet<int> rows;
        QStringList docs;
    } cases[] = {
        {{0, 1}, {"c:\\docs\\a.doc", "c:\\docs\\b.txt"}},
        {{2, 0}, {"c:\\docs\\b.txt", "c:\\docs\\C.txt"}},  // sorted without regard to case
        {{}, {}},                                           // nothing selected empties the list
    };
    for (const auto& c : cases) {
        browser.lbDocs = {"old"};
        list.rpvSelect(c.rows);
        list.lblConfirmSelectionClick();
        EXPECT_EQ(browser.lbDocs, c.docs);
    }
    list.RzLabel1Click();
    EXPECT_EQ(browser.lbDocs, QStringList({"c:\\docs\\a.doc", "c:\\docs\\b.txt", "c:\\docs\\C.txt"}));
    EXPECT_TRUE(browser.visible());
    EXPECT_FALSE(browser.clInterestPointsVisible);

    list.RzLabel2Click();
    EXPECT_FALSE(list.visible());
    list.FormActivate();
    EXPECT_EQ(list.lblCount, "(3)");
}

TEST_F(QueryTest, TheResultListReadsItsRowsAsTheViewReachesThem) {
    const int total = TfmFilePresentation::rowsPerRead + 50;
    QString references;
    {
        Batch batch;
        for (int i = 0; i < total; ++i)
            references += QStringLiteral(" %1 ").arg(addFile(QStringLiteral("c:\\docs\\%1.txt").arg(i, 3, 10, QChar(u'0'))));
    }
    addWord("fig", references);
    checkSources({"txt"});
    submit("fig");
    TfmFilePresentation& list = m->filePresentation();
    EXPECT_EQ(list.rpv.size(), TfmFilePresentation::rowsPerRead);
    EXPECT_EQ(list.rowCount, total);
    EXPECT_EQ(list.lblCount, QStringLiteral("(%1)").arg(total));
    list.rpvFetchMore();
    ASSERT_EQ(list.rpv.size(), total);
    EXPECT_EQ(list.rpv.last().FileName, QStringLiteral("c:\\docs\\%1.txt").arg(total - 1));

    // Select all reads what is left before it hands every file over.
    submit("fig");
    list.RzLabel1Click();
    EXPECT_EQ(m->docBrowse().lbDocs.size(), total);
    EXPECT_EQ(m->docBrowse().lbDocs.last(), QStringLiteral("c:\\docs\\%1.txt").arg(total - 1));
}

TEST(ResultList, EnlargesForTheScreenAndShrinksBack) {
    const struct {
        int screenWidth;
        int top, height;
    } cases[] = {{800, 8, 552}, {1024, 76, 633}};
    for (const auto& c : cases) {
        TestEnv env;
        Modules& m = env.start();
        m.screenTester().width = c.screenWidth;
        m.screenTester().screenWidth = c.screenWidth;
        m.greetings().activate();
        TfmFilePresentation& list = m.filePresentation();
        list.shpDownClick();
        EXPECT_EQ(list.geometry.top(), c.top) << c.screenWidth;
        EXPECT_EQ(list.geometry.height(), c.height) << c.screenWidth;
        EXPECT_FALSE(list.shpDownVisible);
        EXPECT_TRUE(list.shpUpVisible);
        list.shpUpClick();
        EXPECT_EQ(list.geometry.top(), 212);
        EXPECT_EQ(list.geometry.height(), 270);
        EXPECT_EQ(list.geometry.left(), (c.screenWidth - list.geometry.width()) / 2);
    }
}

TEST_F(QueryTest, TheResultListsExitRunsTheExitProcedure) {
    bool closed = false;
    QObject::connect(&m->greetings(), &Module::closeRequested, [&] { closed = true; });
    m->filePresentation().show();
    m->filePresentation().lblExitClick();
    EXPECT_FALSE(m->filePresentation().visible());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(m->greetings().exitUnderWay);
}

}  // namespace
}  // namespace kv
