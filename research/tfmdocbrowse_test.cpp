// The document browser: loading an entry, the interest points and found lines
// with their renumbering and order, the colours of the marking, the not-found
// list, the entries that open an original, help and layout; the quotes and
// research documents, printing and the hand-over.
#include "research/tfmdocbrowse.h"
#include "platform/office/wordserver.h"
#include "research/researchtext.h"
#include "research/tfmgetter.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "platform/text/textfileviewer.h"
#include "research/tfmbrowser.h"
#include "tools/tfmarchiving.h"
#include "tools/tfmfinishing.h"

#include <QFile>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace kv {
namespace {

class DocBrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        m->greetings().activate();
        b = &m->docBrowse();
        env.fs.createFolder("c:\\docs");
    }

    // A text of `count` lines, "line N" unless `lines` gives line N.
    void write(const QString& path, int count, const QMap<int, QString>& lines) {
        QStringList text;
        for (int i = 0; i < count; ++i)
            text << lines.value(i, QStringLiteral("line %1").arg(i));
        env.fs.writeText(path, text.join(u'\n') + u'\n');
    }

    void load(const QString& entry, const QStringList& items) {
        b->lbDocs = {entry};
        b->memUserSearch = items;
        b->lbDocsClick(0);
    }

    // "red", "blue", "green" for a marked line (bold, coloured), "" otherwise.
    QString markOf(int line) const {
        const QTextBlock block = b->memText.findBlockByNumber(line);
        QTextCursor c(block);
        c.setPosition(block.position() + 1);
        const QTextCharFormat f = c.charFormat();
        if (f.fontWeight() != QFont::Bold)
            return {};
        EXPECT_EQ(f.fontPointSize(), TfmDocBrowse::markPointSize);
        const QColor colour = f.foreground().color();
        if (colour == QColor(255, 0, 0))
            return "red";
        if (colour == QColor(0, 0, 255))
            return "blue";
        if (colour == QColor(0, 128, 0))
            return "green";
        return colour.name();
    }

    TestEnv env;
    Modules* m = nullptr;
    TfmDocBrowse* b = nullptr;
};

TEST_F(DocBrowseTest, BelowTwentySixPointsAllArePreMarkedGreenAndTheFirstShownRed) {
    for (int points : {25, 26}) {
        QMap<int, QString> lines;
        for (int i = 0; i < points; ++i)
            lines[10 + 3 * i] = "the cat sat";
        write("c:\\docs\\cats.txt", 200, lines);
        load("c:\\docs\\cats.txt", {"cat"});
        ASSERT_EQ(b->clInterestPoints.size(), points);
        EXPECT_EQ(b->clInterestPoints.entries.first().text, "0010");
        EXPECT_EQ(markOf(10), "red") << points;
        EXPECT_EQ(markOf(13), points == 25 ? "green" : "") << points;
        EXPECT_EQ(markOf(10 + 3 * (points - 1)), points == 25 ? "green" : "") << points;
        EXPECT_EQ(markOf(11), "");
        // The first point is the view's first line and is selected.
        EXPECT_EQ(b->memTextTopLine, 10);
        EXPECT_EQ(b->memTextPosition - b->memTextAnchor, QString("the cat sat").size());
        EXPECT_FALSE(b->pnlTextCoverVisible);
        EXPECT_TRUE(b->rightPanelVisible);
        EXPECT_EQ(b->lblFindCount, QStringLiteral("Count:%1").arg(points));
    }
}

TEST_F(DocBrowseTest, ShortDocumentsAreRenumberedLongOnesKeepTheGetterEntries) {
    for (int count : {4999, 5000}) {
        write("c:\\docs\\t.txt", count, {{12, "the cat sat"}, {40, "a cat and a dog"}});
        load("c:\\docs\\t.txt", {"cat ", "dog"});
        const QStringList entries = b->clInterestPoints.texts();
        if (count == 4999)
            EXPECT_EQ(entries, QStringList({"0012", "0040"}));
        else
            EXPECT_EQ(entries, QStringList({"0012 [cat ]", "0040 [cat ]", "0040 [dog]"}));
        // One found line for the line that holds both items, each followed
        // by an empty line.
        EXPECT_EQ(b->memFoundLines, QStringList({"[0012] the cat sat", "", "[0040] a cat and a dog", ""})) << count;
        EXPECT_TRUE(b->cbNotfound.isEmpty());
    }
}

TEST_F(DocBrowseTest, TheTextViewNumbersLinesAsTheGetterDoes) {
    // Characters a rich-text document would take for a break stay inside
    // their line; a long document keeps the getter's numbers unchanged.
    write("c:\\docs\\r.txt", 5000,
          {{1, "one\rstill one"}, {2, QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c"},
           {3, QString("frame ") + QChar(0xFDD0) + QChar(0xFDD1)}, {4000, "\tthe cat"}});
    load("c:\\docs\\r.txt", {"cat"});
    ASSERT_EQ(b->clInterestPoints.texts(), QStringList({"4000 [cat]"}));
    EXPECT_EQ(b->memText.blockCount(), 5000);
    EXPECT_EQ(b->memText.findBlockByNumber(4000).text(), expandTabs("\tthe cat"));
    EXPECT_EQ(markOf(4000), "red");
}

TEST_F(DocBrowseTest, ItemsAreNotFoundOnlyWhenNoEntryHoldsTheirText) {
    write("c:\\docs\\t.txt", 5000, {{12, "the cat sat"}});
    load("c:\\docs\\t.txt", {"dog", "cat", "12", "", "dog"});
    // "12" occurs in the entry's number 0012.
    EXPECT_EQ(b->cbNotfound, QStringList({"dog"}));
    EXPECT_TRUE(b->cbNotfoundVisible);
    // The search items were put in order, each once.
    EXPECT_EQ(b->memUserSearch, QStringList({"", "12", "cat", "dog"}));
}

TEST_F(DocBrowseTest, DoubleClicksMarkInTheirColoursAndAskForReferenceNumbers) {
    write("c:\\docs\\t.txt", 100, {{5, "the cat"}, {31, "a cat"}, {60, "cat again"}});
    load("c:\\docs\\t.txt", {"cat"});
    ASSERT_EQ(b->memFoundLines.value(2), "[0031] a cat");

    // A double-click on the number of a found line marks that line in blue.
    b->memFoundLinesDblClickAt(2, 3);
    EXPECT_EQ(markOf(31), "blue");
    EXPECT_EQ(b->memTextTopLine, 31);

    // An entry of the list marks in red.
    b->clInterestPointsSelect(2);
    b->clInterestPointsDblClick();
    EXPECT_EQ(markOf(60), "red");
    EXPECT_EQ(b->memTextTopLine, 60);

    // With no entry chosen the first interest point is shown again.
    b->clInterestPointsSelect(-1);
    b->clInterestPointsDblClick();
    EXPECT_EQ(b->memTextTopLine, 5);
    EXPECT_TRUE(env.dialogs.messages.isEmpty());

    // A word of a found line is no reference number.
    b->memFoundLinesDblClickAt(2, 8);
    EXPECT_EQ(env.dialogs.messages, QStringList{"Please click only on the refernce numbers."});
}

TEST_F(DocBrowseTest, ALineThatCannotBeLocatedResetsTheTextOnce) {
    write("c:\\docs\\t.txt", 50, {{5, "the cat"}});
    load("c:\\docs\\t.txt", {"cat"});
    b->memFoundLines = {"[0900] beyond the text"};
    b->memFoundLinesSelect(0, 6);
    b->memFoundLinesDblClick();
    // The text was loaded again, which marks its first point anew; the
    // repeated double-click finds no number in the new found lines.
    EXPECT_EQ(b->memFoundLines.first(), "[0005] the cat");
    EXPECT_EQ(markOf(5), "red");
    EXPECT_EQ(env.dialogs.messages, QStringList{"Please click only on the refernce numbers."});
}

TEST_F(DocBrowseTest, EntriesResolveToTheirTextsOrOpenTheOriginal) {
    // An Office item opens its original; "Working..." does not stay.
    load("PP: c:\\talks\\plan.ppt", {"cat"});
    EXPECT_EQ(env.shell.opened, QStringList{"c:\\talks\\plan.ppt"});
    EXPECT_EQ(b->launcherFileName, "plan.ppt");
    EXPECT_EQ(b->launcherStartDir, "c:\\talks");
    EXPECT_FALSE(b->lblWorkingVisible);
    EXPECT_FALSE(b->rightPanelVisible);

    // A text of the working folder is preferred to the entry's own.
    env.fs.createFolder("c:\\qorawork");
    write("c:\\docs\\a.txt", 3, {{1, "own cat"}});
    write("c:\\qorawork\\a.txt", 3, {{2, "copied cat"}});
    load("c:\\docs\\a.txt", {"cat"});
    EXPECT_EQ(b->fldTitle, "c:\\qorawork\\a.txt");
    EXPECT_EQ(b->clInterestPoints.texts(), QStringList{"0002"});

    // Any other document is converted to its text copy, and its original
    // can be opened.
    env.fs.writeText("c:\\docs\\minutes.rtf", "{\\rtf1\\ansi Minutes\\par The harbour cat\\par}");
    load("c:\\docs\\minutes.rtf", {"cat"});
    EXPECT_TRUE(b->fldTitle.startsWith("c:\\qorawork\\")) << b->fldTitle.toStdString();
    EXPECT_EQ(b->clInterestPoints.texts(), QStringList{"0001"});
    EXPECT_TRUE(b->lblOriginalVisible);

    // A mail entry is the text extracted under its message number, or the
    // working folder's text of that name.
    write("c:\\qorawork\\17[ol].txt", 4, {{3, "budget cat"}});
    load("OL-00017 :sender 3/12/2003 - Budget", {"cat"});
    EXPECT_EQ(b->fldTitle, "c:\\qorawork\\17[ol].txt");
    EXPECT_EQ(b->clInterestPoints.texts(), QStringList{"0003"});
    EXPECT_FALSE(b->lblOriginalVisible);
    // This world has no mail archive; the extractor said so.
    EXPECT_EQ(env.dialogs.messages.size(), 1);
    env.dialogs.messages.clear();

    // A text that is not there is reported and nothing is shown.
    load("c:\\docs\\gone.txt", {"cat"});
    EXPECT_EQ(env.dialogs.messages, QStringList{"c:\\docs\\gone.txt does not exist"});
    EXPECT_FALSE(b->lblWorkingVisible);
    EXPECT_EQ(b->memText.characterCount(), 1);
}

TEST_F(DocBrowseTest, TheOriginalOpensInItsProgramOrInTheWebView) {
    b->lbDocs = {"c:\\docs\\report.pdf", "c:\\clips\\page.htm", "c:\\docs\\notes.txt"};
    b->lbDocsIndex = 0;
    b->lblOriginalClick();
    EXPECT_EQ(env.shell.opened, QStringList{"c:\\docs\\report.pdf"});

    // A page gone from disk is asked of the archive, then shown in the web
    // view.
    b->lbDocsIndex = 1;
    b->lblOriginalClick();
    EXPECT_EQ(m->archiving().fldExtractTargetFile, "page.htm");
    EXPECT_TRUE(m->browser().visible());
    EXPECT_EQ(m->browser().fldURL, "c:\\clips\\page.htm");

    // A plain text has no original of its own.
    b->lbDocsIndex = 2;
    b->lblOriginalClick();
    EXPECT_EQ(env.shell.opened.size(), 1);
}

TEST_F(DocBrowseTest, HelpLayoutAndTheWaysOut) {
    b->lblHelpClick();
    EXPECT_FALSE(b->memHelpVisible);
    env.fs.writeText("c:\\Korvane\\KVResearch.rtf", "{\\rtf1 Research {\\b help}}");
    b->lblHelpClick();
    EXPECT_TRUE(b->memHelpVisible);
    b->lblHelpClick();
    EXPECT_FALSE(b->memHelpVisible);

    m->greetings().cbSmall = true;
    b->btnInitScreen();
    EXPECT_EQ(b->clInterestPointsHeight, 126);
    EXPECT_TRUE(b->lblSmallExitVisible);
    EXPECT_EQ(m->finishing().geometry.topLeft(), QPoint(222, 493));
    m->greetings().cbSmall = false;
    b->btnInitScreen();
    EXPECT_EQ(b->clInterestPointsHeight, 270);
    EXPECT_FALSE(b->lblSmallExitVisible);
    EXPECT_EQ(m->finishing().geometry.topLeft(), QPoint(367, 658));

    // "Selections" of the bottom strip, and the one on its cover while no
    // document is shown, only close the browser.
    for (void (TfmDocBrowse::*selections)() : {&TfmDocBrowse::lblHelp2Click, &TfmDocBrowse::lblDoneClick}) {
        b->show();
        m->greetings().show();
        (b->*selections)();
        EXPECT_FALSE(b->visible());
        EXPECT_TRUE(m->greetings().visible());
    }
}

// ---- Quotes, research document and printing ----------------------------------

TEST_F(DocBrowseTest, BlocksGatherInTheQuotesAndResearchDocuments) {
    write("c:\\docs\\a.txt", 6, {{1, "the cat sat"}, {2, "on the mat"}, {4, "a cat ran"}});
    load("c:\\docs\\a.txt", {"cat"});
    ASSERT_EQ(b->clInterestPoints.texts(), QStringList({"0001", "0004"}));
    const QString title = "c:\\docs\\a.txt";
    const QString under23(23, u'_'), under36(36, u'_'), under12(12, u'_');

    // A quote from "cat" to "on the" over a line break; the passage keeps its
    // red in the text.
    const int start = b->memText.findBlockByNumber(1).position() + 4;
    const int end = b->memText.findBlockByNumber(2).position() + 6;
    b->memTextSelect(end, start);
    b->btnCreateQuote();
    b->memTextSelect(start, start);
    b->btnCreateQuote();
    EXPECT_EQ(documentLines(b->memQuotes),
              QStringList({title, under23, "cat sat", "on the", "", title, under23, "", ""}));
    QTextCursor quoted(&b->memText);
    quoted.setPosition(start + 1);
    EXPECT_EQ(quoted.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(quoted.charFormat().fontPointSize(), 8);

    // Interest points, the checked reference and the quotes, in turn.
    b->clInterestPointsCheck(1, true);
    b->btnCopyIP();
    b->btnCopySelected();
    b->btnClearQuotes();
    b->memTextSelect(start, start + 3);
    b->btnCreateQuote();
    b->btnCopyQuotes();
    EXPECT_EQ(documentLines(b->memResearch),
              QStringList({title, under36, "", "[0001] the cat sat", "", "[0004] a cat ran", "",
                           title, under12, "", "[0004]", "a cat ran", "",
                           title, under23, "cat", ""}));

    // Both are shown in the editor window, where the user's changes stay.
    env.richText.user = [](QTextDocument& d) { d.setPlainText("edited"); };
    b->btnShowQuotes();
    b->btnShowResearch();
    ASSERT_EQ(env.richText.openings.size(), 2);
    EXPECT_EQ(env.richText.openings[0],
              (RecordingRichTextEditing::Opening{"Edit Rich Text", title + "\n" + under23 + "\ncat\n"}));
    EXPECT_EQ(env.richText.openings[1].caption, "Edit Rich Text");
    EXPECT_TRUE(env.richText.openings[1].text.startsWith(title + "\n" + under36));
    EXPECT_EQ(b->memResearch.toPlainText(), "edited");

    b->btnClearResearch();
    b->btnClearQuotes();
    EXPECT_TRUE(b->memResearch.isEmpty());
    EXPECT_TRUE(b->memQuotes.isEmpty());
    b->squashClearSearchClick();
    EXPECT_TRUE(b->memUserSearch.isEmpty());
}

TEST_F(DocBrowseTest, TheResearchDocumentIsHandedOverLowerCased) {
    // The documents folder follows HOME and XDG_CONFIG_HOME: the test world's
    // for this test.
    const QByteArray home = qgetenv("HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    qputenv("HOME", QFile::encodeName(env.homeHost));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(env.root.filePath("config")));

    appendLines(b->memResearch, {"Cat Sat"});
    b->btnConvertToWord();
    ASSERT_EQ(env.shell.opened.size(), 1);
    const QString path = env.shell.opened.first();
    EXPECT_TRUE(path.startsWith("c:\\Documents\\Korvane Research\\")) << path.toStdString();
    EXPECT_EQ(RealWordServer().documentLines(env.host(path)), QStringList{"cat sat"});
    EXPECT_EQ(b->memResearch.toPlainText(), "Cat Sat");
}

TEST_F(DocBrowseTest, PrintingNumbersTheLinesOfEachPrintableEntry) {
    env.fs.writeText("c:\\docs\\a.txt", "one\n\nthree\n");
    env.fs.writeText("c:\\docs\\c.txt", "the cat\n");
    env.fs.writeText("c:\\docs\\minutes.rtf", "{\\rtf1\\ansi Minutes\\par The harbour cat\\par}");
    load("c:\\docs\\a.txt", {"cat"});
    b->btnPrintNumberedDoc();
    using Job = RecordingPrinter::Job;
    EXPECT_EQ(env.printer.jobs, QList<Job>{(Job{"Printing Text", {"[0] one", "[1] ", "[2] three"}})});

    // PDF, HTML and Office entries are passed over unloaded; a text that is
    // gone is reported and leaves no job.
    env.printer.jobs.clear();
    b->lbDocs = {"c:\\docs\\b.pdf", "c:\\docs\\minutes.rtf", "c:\\clips\\page.htm",
                 "PP: c:\\talks\\plan.ppt", "c:\\docs\\gone.txt", "c:\\docs\\c.txt"};
    b->btnPrintOriginals();
    EXPECT_EQ(env.printer.jobs, (QList<Job>{{"Printing Text", {"[0] Minutes", "[1] The harbour cat"}},
                                            {"Printing Text", {"[0] the cat"}}}));
    EXPECT_EQ(b->lbDocsIndex, 5);
    EXPECT_TRUE(env.shell.opened.isEmpty());
    EXPECT_EQ(env.dialogs.messages, QStringList{"c:\\docs\\gone.txt does not exist"});

    // A failing printer ends the step with its error.
    env.printer.failure = "No printer is installed.";
    EXPECT_THROW(b->btnPrintNumberedDoc(), Error);
}

}  // namespace
}  // namespace kv
