/*
 * Tests the research text helpers with Google Test. Each block builder is compared with a
 * QStringList built from the same underscore constants, and the document helpers are checked by
 * reading a QTextDocument back through documentLines or through QTextCursor formats. Table-driven
 * cases carry a why string that is streamed into the failure message. The print test uses
 * RecordingPrinter from the test environment; setting its failure field makes it throw, so the
 * test can check that the error passes through printNumberedText.
 */
#include "research/researchtext.h"

#include "platform/core/error.h"
#include "platform/core/printer.h"
#include "shell/testenv.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Titles are copied unchanged into every block, so the tests only compare them for equality.
const QString kTitle = QStringLiteral("c:\\docs\\a.txt");
// These are the underscore rules that open the three kinds of block, named by their length.
const QString k23 = QString(23, u'_');
const QString k36 = QString(36, u'_');
const QString k12 = QString(12, u'_');

TEST(QuoteBlock, TitleUnderscoresTheSelectionAndAnEmptyLine) {
    const struct {
        const char* why;
        QString selection;
        QStringList text;  // the lines between the underscores and the closing empty line
    } cases[] = {
        {"one line", "the cat sat", {"the cat sat"}},
        {"its own line breaks", "first\r\nsecond\nthird", {"first", "second", "third"}},
        {"paragraphs of a rich-text selection", QStringLiteral("first\u2029second\u2028third"),
         {"first", "second", "third"}},
        {"a selection ending in a line break keeps it", "whole line\n", {"whole line", ""}},
        {"no selection: an empty text part", "", {""}},
    };
    // The expected block is the title, 23 underscores, the case's lines and a closing empty
    // string. "whole line\n" gives two lines because the split after the final break leaves an
    // empty one.
    for (const auto& c : cases)
        EXPECT_EQ(quoteBlock(kTitle, c.selection), (QStringList{kTitle, k23} + c.text + QStringList{""})) << c.why;
}

TEST(QuoteBlock, TwoQuotesFollowEachOtherInTheDocument) {
    QTextDocument quotes;
    // The first quote fills the empty document's first paragraph, so no empty line opens the
    // document. The second quote starts right after the first one's closing empty line.
    appendLines(quotes, quoteBlock(kTitle, "first passage"));
    appendLines(quotes, quoteBlock(kTitle, "second passage"));
    EXPECT_EQ(documentLines(quotes),
              (QStringList{kTitle, k23, "first passage", "", kTitle, k23, "second passage", ""}));
}

TEST(InterestPointBlock, TitleUnderscoresAnEmptyLineAndTheFoundLines) {
    const QStringList found{"[0003] the cat", "", "[0010] a cat sat", ""};
    // The found lines are appended as they are, their own empty lines included; an empty list
    // leaves only the three header lines.
    EXPECT_EQ(interestPointBlock(kTitle, found), QStringList({kTitle, k36, ""}) + found);
    EXPECT_EQ(interestPointBlock(kTitle, {}), (QStringList{kTitle, k36, ""}));
}

TEST(CheckedReferenceBlock, HeaderThenEachCheckedEntryWithItsLine) {
    QStringList text;
    for (int i = 0; i < 50; ++i)
        text << QStringLiteral("line %1").arg(i);
    // Builds a CheckList from (text, checked) pairs, keeping their order.
    const auto list = [](std::initializer_list<std::pair<const char*, bool>> entries) {
        CheckList l;
        for (const auto& [t, checked] : entries)
            l.add(t, checked);
        return l;
    };
    const QStringList header{kTitle, k12, ""};
    // The "[cat]" case shows that an unchecked entry without a number does not throw, because the
    // number is only read after the checked test.
    const struct {
        const char* why;
        CheckList entries;
        QStringList block;
    } cases[] = {
        {"first and last of three checked", list({{"0003", true}, {"0010", false}, {"0042", true}}),
         header + QStringList{"[0003]", "line 3", "", "[0042]", "line 42", ""}},
        {"entries still carrying the search item give the number in front of \"[\"",
         list({{"0012 [millionth ]", true}, {"0013 [cat [x]]", true}}),
         header + QStringList{"[0012]", "line 12", "", "[0013]", "line 13", ""}},
        {"the header even with nothing checked", list({{"0003", false}}), header},
        {"a number past the text's end gives an empty line", list({{"0077", true}}),
         header + QStringList{"[0077]", "", ""}},
        {"an unchecked entry is never read", list({{"[cat]", false}, {"0001", true}}),
         header + QStringList{"[0001]", "line 1", ""}},
        {"no entries, no block", CheckList(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkedReferenceBlock(kTitle, c.entries, text), c.block) << c.why;
}

TEST(CheckedReferenceBlock, ACheckedEntryWithoutANumberEndsTheStep) {
    CheckList list;
    list.add("0003", true);
    list.add("cat [cat]", true);
    // The first entry is valid, yet the whole call throws: the second checked entry has no digits
    // before "[", so no block comes back.
    EXPECT_THROW(checkedReferenceBlock(kTitle, list, {"a", "b", "c", "d"}), Error);
}

TEST(NumberedCopy, EveryLineNumberedFromZeroWithoutPadding) {
    // The empty middle line still gets its number and the trailing space.
    EXPECT_EQ(numberedCopy({"The cat", "", "sat"}), (QStringList{"[0] The cat", "[1] ", "[2] sat"}));
    QStringList eleven(11, "x");
    // With eleven lines, the last number widens to "[10]" instead of the earlier ones being
    // padded.
    EXPECT_EQ(numberedCopy(eleven).last(), "[10] x");
    EXPECT_TRUE(numberedCopy({}).isEmpty());
}

TEST(PrintText, TheNumberedCopyIsOneJobTitledPrintingText) {
    RecordingPrinter printer;
    printNumberedText(printer, {"The cat", "", "sat"});
    // RecordingPrinter keeps each job as its title and lines, so one call must leave exactly one
    // job.
    EXPECT_EQ(printer.jobs, (QList<RecordingPrinter::Job>{{"Printing Text", {"[0] The cat", "[1] ", "[2] sat"}}}));

    // With failure set, the recording printer throws on the next job, and printNumberedText lets
    // the error through.
    printer.failure = "There is no printer to print on: no default printer is set up.";
    EXPECT_THROW(printNumberedText(printer, {"x"}), Error);
}

TEST(PrintAll, PrintsWordRichTextPlainTextAndMailEntriesOnly) {
    const struct {
        const char* entry;
        bool printed;
    } cases[] = {
        {"c:\\docs\\a.doc", true},
        {"c:\\docs\\b.pdf", false},
        {"c:\\docs\\c.txt", true},
        {"c:\\docs\\d.rtf", true},
        {"c:\\docs\\e.docx", true},
        {"c:\\docs\\REPORT.DOC", true},
        {"c:\\docs\\page.htm", false},
        {"c:\\docs\\page.html", false},
        {"OL-00012 :ann@example.org 03/05/2024 - minutes.doc attached", true},
        {"EX: c:\\docs\\budget.xls", false},
        {"PP: c:\\docs\\talk.ppt", false},
        {"c:\\notes.txt\\scan.pdf", false},   // the folder's name is not the file's kind
        {"c:\\docs\\a.doc.pdf", false},
        {"c:\\docs\\README", false},
    };
    // The mail entry contains ".doc" inside free text but prints because of its "OL-" prefix.
    // "c:\notes.txt\scan.pdf" and "a.doc.pdf" show that only the last component's ending counts.
    for (const auto& c : cases)
        EXPECT_EQ(printsWithLineNumbers(c.entry), c.printed) << c.entry;

    // The result holds indexes into the given list, first to last, so entry 1 (the PDF) is
    // missing.
    EXPECT_EQ(entriesToPrint({"c:\\a.doc", "c:\\b.pdf", "c:\\c.txt"}), (QList<int>{0, 2}));
    EXPECT_TRUE(entriesToPrint({}).isEmpty());
}

TEST(CreateQuote, TheQuotedPassageTurnsSmallAndRedWhicheverWayItWasSelected) {
    // Both orders of the same ends, 4 to 7 and 7 to 4, must mark "cat" in "the cat sat".
    for (const auto& [anchor, position] : {std::pair{4, 7}, std::pair{7, 4}}) {
        QTextDocument text("the cat sat");
        markQuotedText(text, anchor, position);
        for (int at : {4, 5, 6}) {
            QTextCursor c(&text);
            // A cursor reports the format of the character before it, so position at + 1 reads the
            // character at index at.
            c.setPosition(at + 1);  // the format of the character before the cursor
            EXPECT_EQ(c.charFormat().fontPointSize(), 8) << at;
            EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red)) << at;
        }
        QTextCursor before(&text);
        // Position 4 reads index 3, the space before "cat", and position 8 reads the space after
        // it, so the marking covers exactly three characters.
        before.setPosition(4);
        EXPECT_NE(before.charFormat().foreground().color(), QColor(Qt::red));
        QTextCursor after(&text);
        after.setPosition(8);
        EXPECT_NE(after.charFormat().foreground().color(), QColor(Qt::red));
    }
    // Past the end of the text: up to its end.
    QTextDocument text("the cat");
    // 99 is clamped to the document's end, so everything from "cat" to the last character is
    // marked.
    markQuotedText(text, 4, 99);
    QTextCursor end(&text);
    end.movePosition(QTextCursor::End);
    EXPECT_EQ(end.charFormat().foreground().color(), QColor(Qt::red));

    QTextDocument untouched("the cat sat");
    // Comparing the HTML before and after shows that equal ends apply no format anywhere.
    const QString html = untouched.toHtml();
    markQuotedText(untouched, 3, 3);
    EXPECT_EQ(untouched.toHtml(), html);
}

TEST(CreateQuote, TheSelectedTextWithItsLineBreaks) {
    QTextDocument text;
    // The paragraphs are "first line" at 0 to 9 with its separator at 10, "second line" from 11 to
    // 21 with its separator at 22, and "third" from 23. So 6 to 17 spans "line", a break and
    // "second", and 999 clamps to the end after "third".
    appendLines(text, {"first line", "second line", "third"});
    const struct {
        int anchor, position;
        QString selected;
    } cases[] = {
        {6, 17, "line\nsecond"},       // across a line break
        {17, 6, "line\nsecond"},       // selected backwards
        {0, 10, "first line"},
        {4, 4, ""},                    // no selection
        {-3, 5, "first"},              // outside the text: its ends
        {17, 999, " line\nthird"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectionText(text, c.anchor, c.position), c.selected) << c.anchor << "-" << c.position;
    // The "\n" in the selection splits again inside quoteBlock, so a two-line selection gives two
    // lines between the underscores and the empty line.
    EXPECT_EQ(quoteBlock(kTitle, selectionText(text, 6, 17)), (QStringList{kTitle, k23, "line", "second", ""}));
}

TEST(ResearchDocument, AppendedLinesArePlainWhateverTheDocumentEndsWith) {
    QTextDocument research;
    QTextCursor cursor(&research);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The document now ends in a bold, centred paragraph, which is the formatting appendLines must
    // not carry over.
    cursor.setBlockFormat(centred);
    cursor.insertText("Heading", bold);

    appendLines(research, {"plain", "", "text"});
    EXPECT_EQ(documentLines(research), (QStringList{"Heading", "plain", "", "text"}));
    const QTextBlock appended = research.firstBlock().next();
    // The mask keeps only the horizontal alignment bits, and a default block format reports
    // AlignLeft.
    EXPECT_EQ(appended.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QTextCursor inAppended(appended);
    // At the end of the block, the cursor reads the format of its last character, the "n" of
    // "plain".
    inAppended.movePosition(QTextCursor::EndOfBlock);
    EXPECT_NE(inAppended.charFormat().fontWeight(), QFont::Bold);
}

TEST(ResearchDocument, CopiedQuotesKeepTheirFormattingOnParagraphsOfTheirOwn) {
    QTextDocument quotes, research;
    // An empty source must leave the target empty, with no separating block.
    appendDocument(research, quotes);  // nothing to copy
    EXPECT_TRUE(research.isEmpty());

    appendLines(quotes, quoteBlock(kTitle, "a quote"));
    // Block 2 is the "a quote" line, after the title and the underscores; NextWord with KeepAnchor
    // selects "a " to be made italic.
    QTextCursor word(quotes.findBlockByNumber(2));
    word.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    word.mergeCharFormat(italic);

    appendLines(research, {"research so far"});
    appendDocument(research, quotes);
    EXPECT_EQ(documentLines(research), QStringList{"research so far"} + quoteBlock(kTitle, "a quote"));
    // In research, block 0 is the earlier line, so the quote's text moves from block 2 to block 3;
    // moving one character in reads the italic "a".
    QTextCursor inQuote(research.findBlockByNumber(3));
    inQuote.movePosition(QTextCursor::NextCharacter);
    EXPECT_TRUE(inQuote.charFormat().fontItalic());
}

TEST(ResearchDocument, LinesOfTheDocumentSplitAtParagraphsAndLineBreaks) {
    QTextDocument document;
    // A new document has one empty block, so its lines are one empty string, not none.
    EXPECT_EQ(documentLines(document), QStringList{""});
    // U+2028 inserted as text is a soft break inside the first paragraph, and documentLines splits
    // at it; appendLines then starts a new paragraph for "three".
    QTextCursor(&document).insertText(QStringLiteral("one\u2028two"));
    appendLines(document, {"three"});
    EXPECT_EQ(documentLines(document), (QStringList{"one", "two", "three"}));
}

}  // namespace
}  // namespace kv
