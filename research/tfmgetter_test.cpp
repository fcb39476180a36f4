// The passage getter: which lines a search item records, how repeated matches
// on a line and on the lines after it are counted, and the order of the list.
#include "research/tfmgetter.h"
#include "shell/testenv.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

class GetterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        env.fs.createFolder("c:\\docs");
    }

    // Writes `count` lines, the line numbers of `lines` holding the given
    // text and every other line "filler", and searches it for each item.
    QStringList search(const QMap<int, QString>& lines, int count, const QStringList& items) {
        QStringList text;
        for (int i = 0; i < count; ++i)
            text << lines.value(i, QStringLiteral("filler"));
        env.fs.writeText("c:\\docs\\t.txt", text.join(u'\n') + u'\n');
        TfmGetter& g = m->getter();
        g.Memo1.clear();
        g.fldSourceFile = "c:\\docs\\t.txt";
        for (const QString& item : items) {
            g.fldSearch = item;
            g.btnLoadInText();
            g.btnGetAllReferences();
        }
        return g.Memo1;
    }

    TestEnv env;
    Modules* m = nullptr;
};

TEST_F(GetterTest, RecordsEachMatchingLineOnceByTheRepeatedMatchRule) {
    struct Case {
        const char* name;
        QMap<int, QString> lines;
        QStringList items;
        QStringList entries;
    };
    const Case cases[] = {
        {"any case, one entry per line", {{3, "Cat"}, {7, "a cat and a CAT"}}, {"cat"}, {"0003 [cat]", "0007 [cat]"}},
        {"a line after one with two matches is skipped",
         {{4, "cat cat"}, {5, "cat"}, {9, "cat"}}, {"cat"}, {"0004 [cat]", "0009 [cat]"}},
        {"each extra match skips one more line",
         {{1, "cat cat cat"}, {2, "cat"}, {3, "cat"}, {4, "cat"}, {8, "cat"}}, {"cat"}, {"0001 [cat]", "0008 [cat]"}},
        {"a trailing space is part of the item",
         {{1, "the cat"}, {2, "cat, dog"}, {3, "a cat sat"}}, {"cat "}, {"0003 [cat ]"}},
        {"blank items add nothing", {{1, "cat"}}, {"", "   ", "\t"}, {}},
        {"two items on one line stay side by side",
         {{2, "cat and dog"}, {6, "dog"}}, {"dog", "cat"}, {"0002 [cat]", "0002 [dog]", "0006 [dog]"}},
        {"a match inside a word counts", {{0, "concatenate"}}, {"cat"}, {"0000 [cat]"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.lines, 12, c.items), c.entries) << c.name;
}

// As text "10000" would sort before "2000".
TEST_F(GetterTest, FiveDigitLineNumbersComeInNumberOrder) {
    EXPECT_EQ(search({{2000, "the cat"}, {10000, "the cat"}, {11000, "a cat"}}, 12000, {"cat"}),
              QStringList({"2000 [cat]", "10000 [cat]", "11000 [cat]"}));
    EXPECT_EQ(m->getter().fldLineCount, "12000");
}

TEST_F(GetterTest, AMissingFileLeavesAClosedViewerClosed) {
    TfmGetter& g = m->getter();
    g.fldSourceFile = "c:\\docs\\none.txt";
    g.fldSearch = "cat";
    g.btnLoadInText();
    g.btnGetAllReferences();
    EXPECT_FALSE(g.ed.isOpen());
    EXPECT_TRUE(g.Memo1.isEmpty());
}

}  // namespace
}  // namespace kv
