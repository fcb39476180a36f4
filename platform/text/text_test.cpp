// The line breaker and the text-file viewer.
#include "platform/core/error.h"
#include "platform/fs/dosfs.h"
#include "platform/text/linebreaker.h"
#include "platform/text/textfileviewer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

// In "abcdefghij xy" at 4 columns, no space lies in the first five characters, so the word is cut
// to "abcd" and "efgh". From index 8, the space at 10 gives "ij ".
TEST(LineBreaker, BreaksAtWordsAndInsideOnlyTooWideWords) {
    const struct {
        const char* what;
        QString line;
        int columns;
        QStringList lines;
    } cases[] = {
        {"short line stays", "a short line", 20, {"a short line"}},
        {"empty line stays one line", "", 10, {""}},
        {"break after the space", "aaa bbb ccc", 8, {"aaa bbb ", "ccc"}},
        {"the spaces at a break hang", "aaa   bbb", 4, {"aaa   ", "bbb"}},
        {"a word exactly the width", "abcd efgh", 4, {"abcd ", "efgh"}},
        {"a word wider than the box is cut", "abcdefghij xy", 4, {"abcd", "efgh", "ij ", "xy"}},
        {"leading space stays with its line", " aaa bbb", 5, {" aaa ", "bbb"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapLine(c.line, c.columns), c.lines) << c.what;
    EXPECT_EQ(wrapColumns(460), 80);
    // 320 * 80 / 460 is 55.65, which integer division truncates to 55.
    EXPECT_EQ(wrapColumns(320), 55);
}

TEST(LineBreaker, NoWrappedLineIsWiderThanTheBoxButForHangingSpaces) {
    QString text;
    // Words of 1 to 13 letters, each followed by one space, so breaks land at many different
    // distances from the 80-column limit.
    for (int i = 0; i < 500; ++i)
        text += QString(i % 13 + 1, QChar(u'a' + i % 26)) + u' ';
    for (const QString& line : wrapLine(text, 80)) {
        EXPECT_LE(QString(line).remove(u' ').size(), 80);
        EXPECT_LE(line.trimmed().size(), 80);
    }
    // The pieces joined must give back the text, so wrapping neither drops nor adds any character,
    // spaces included.
    EXPECT_EQ(wrapLine(text, 80).join(QString()), text);
}

class ViewerTest : public ::testing::Test {
protected:
    // drives() reads dir, which works only because dir is declared before fs and so is constructed
    // first.
    ViewerTest() : fs(drives()) {}
    DriveMap drives() {
        DriveMap map;
        map.roots.insert(u'c', dir.path());
        return map;
    }
    void write(const QByteArray& bytes) {
        QFile f(dir.filePath("t.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    FileSystem fs;
    TextFileViewer viewer;
};

TEST_F(ViewerTest, ShowsLinesWithTabsExpandedAndCutTo255) {
    // The first line ends in CR LF, and its tab after "a" adds 7 spaces; the two leading tabs of
    // the last line add 8 each.
    write("a\tb\r\n" + QByteArray(300, 'x') + "\n\t\tend");
    viewer.open(fs, "c:\\t.txt");
    ASSERT_EQ(viewer.lineCount(), 3);
    EXPECT_EQ(viewer.line(0), "a       b");
    EXPECT_EQ(viewer.line(1), QString(255, u'x'));
    EXPECT_EQ(viewer.line(2), QString(16, u' ') + "end");
    EXPECT_EQ(viewer.line(3), "");
    EXPECT_EQ(expandTabs("abcdefgh\tx"), "abcdefgh        x");
}

TEST_F(ViewerTest, FindsForwardFromTheCaretWithoutRegardToCase) {
    write("no\nA Cat and a cat\nCAT\ncat,\n");
    viewer.open(fs, "c:\\t.txt");
    QList<int> lines;
    while (auto at = viewer.findNext("cat"))
        lines << at->line;
    EXPECT_EQ(lines, (QList<int>{1, 1, 2, 3}));
    viewer.setCaret({0, 0});
    EXPECT_EQ(viewer.findNext("cat ")->line, 1);
    EXPECT_FALSE(viewer.findNext("cat "));
    EXPECT_EQ(viewer.caret().line, 1);
}

TEST_F(ViewerTest, AFileThatCannotBeReadLeavesTheViewerClosed) {
    EXPECT_THROW(viewer.open(fs, "c:\\missing.txt"), Error);
    EXPECT_FALSE(viewer.isOpen());
    EXPECT_EQ(viewer.lineCount(), 0);
}

}  // namespace
}  // namespace kv
