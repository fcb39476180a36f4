// The views draw their modules and forward gestures, offscreen.
#include "app/views.h"
#include "collection/tfmselectfiles.h"
#include "index/tfmdoindexing.h"
#include "platform/store/table.h"
#include "platform/ui/commandlabel.h"
#include "query/tfmfilepresentation.h"
#include "research/tfmdocbrowse.h"
#include "research/tfmbrowser.h"
#include "research/ui/docbrowsewindow.h"
#include "platform/text/textfileviewer.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmselectsource.h"
#include "shell/tfmsettings.h"
#include "tools/tfmsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Each test starts a fresh test environment and builds the Views over its modules, so windows and
// modules begin in their start-up state.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        views = std::make_unique<Views>(*m, gate);
    }

    // Finds a child widget by object name inside the named window; null when there is none, which
    // is why the tests assert on it before use.
    template <typename T>
    T* find(const QString& window, const QString& child) {
        return views->window(window).findChild<T*>(child);
    }

    // Members are destroyed in reverse order, so the views go first, before the gate and the
    // environment's modules they point at.
    TestEnv env;
    ActivationGate gate;
    Modules* m = nullptr;
    std::unique_ptr<Views> views;
};

// Counts the main window's activations: with a kind chosen, each later one
// starts an indexing run, whose scan shows "Getting files" once.
class ActivationCount {
public:
    explicit ActivationCount(Modules& m) : status_(m.doIndexing()) {
        // Only a repaint whose status reads "Getting files" counts, so repaints from other stages
        // of the same run do not add to the count.
        QObject::connect(&status_, &Module::repaintRequested, [this] {
            if (status_.lblStatus == "Status: Getting files...")
                ++runs;
        });
    }
    int runs = 0;

private:
    TfmDoIndexing& status_;
};

// Several passes of the event loop, because events posted while earlier ones are handled need a
// later pass; a single pass could leave them queued.
void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST_F(ViewsTest, OnlyBecomingTheActiveKorvaneWindowIsAnActivation) {
    // Choosing an extension gives the settings a kind, so each later activation of the main window
    // starts an indexing run the counter can see.
    m->settings().setOtherExtensions("wpd");
    m->greetings().show();
    settle();
    // The first show has used up the first activation, so only later ones are at stake.
    ASSERT_FALSE(m->greetings().firstActivation);
    QWidget& main = views->window("TfmGreetings");
    // Other screens are hidden so that the main window is the one that becomes active.
    m->settings().hide();
    m->selectFiles().hide();
    m->greetings().show();
    settle();
    // The counter is made only now, so whatever ran at start-up is not counted.
    ActivationCount count(*m);

    // Focus leaves for another program's window and comes back.
    QApplication::setActiveWindow(nullptr);
    settle();
    QApplication::setActiveWindow(&main);
    settle();
    // Focus coming back from another program is not an activation: no run starts.
    EXPECT_EQ(count.runs, 0);

    // The sources panel slides out and the main window takes the focus back.
    m->greetings().lblSourcesClick();
    settle();
    EXPECT_TRUE(views->window("TfmSelectSource").isVisible());
    // The panel's activation owner is the main window, so focus passing back to it is still not an
    // activation.
    EXPECT_EQ(count.runs, 0);

    // Settings, then "Done": the main window becomes active once.
    m->greetings().settingsClick();
    settle();
    m->settings().lblDoneClick();
    settle();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &main);
    // Returning from settings is a real activation of the main window: exactly one run.
    EXPECT_EQ(count.runs, 1);
}

// Focus leaving the directory screen and coming back must not rebuild its check list; the folder
// added before stays checked.
TEST_F(ViewsTest, ReturningToTheDirectoryScreenKeepsItsCheckMarks) {
    m->greetings().show();
    settle();
    env.fs.createFolder("c:\\docs");
    m->selectFiles().show();
    settle();
    m->selectFiles().dirsChange("c:\\docs");
    m->selectFiles().squashAddDirectoryClick();
    QApplication::setActiveWindow(nullptr);
    settle();
    QApplication::setActiveWindow(&views->window("TfmSelectFiles"));
    settle();
    EXPECT_EQ(m->selectFiles().cblDirectories.texts(), QStringList{"c:\\docs"});
}

TEST_F(ViewsTest, DoubleClickingAFolderInTheCheckListDeletesIt) {
    m->greetings().show();
    settle();
    m->selectFiles().show();
    settle();
    for (const char* folder : {"c:\\docs", "c:\\papers"}) {
        env.fs.createFolder(folder);
        m->selectFiles().dirsChange(folder);
        m->selectFiles().squashAddDirectoryClick();
    }
    settle();
    auto* list = find<QListWidget>("TfmSelectFiles", "cblDirectories");
    ASSERT_EQ(list->count(), 2);
    // Item 0 is c:\docs, the first folder added, so after the double-click only c:\papers is left.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // A real double-click: press and release, then the double-click and its release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(m->selectFiles().cblDirectories.texts(), QStringList{"c:\\papers"});
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(env.rows("Directory"), 2);  // the working folder and c:\papers
}

TEST_F(ViewsTest, TheDirectoryScreenFitsItsCommandsAndFileNames) {
    env.fs.createFolder("c:\\docs");
    // Sixty long names, so the list has to lay them out in columns without a horizontal scroll
    // bar.
    for (int i = 0; i < 60; ++i)
        env.fs.writeText(QString("c:\\docs\\a rather long report name number %1.txt").arg(i), "x");
    m->greetings().show();
    settle();
    // With the text kind chosen, the 60 .txt files are the ones the file list shows.
    m->settings().kindClick(TfmSettings::Kind::Text);
    m->settings().btnInitKV();
    m->selectFiles().show();
    m->selectFiles().dirsChange("c:\\docs");
    settle();
    auto& window = views->window("TfmSelectFiles");
    auto* list = find<QListWidget>("TfmSelectFiles", "cblDirectories");
    const QRect listArea(list->mapTo(&window, QPoint(0, 0)), list->size());
    // Each "Show all directories" command label must end at or before the right edge of the folder
    // list.
    for (auto* label : window.findChildren<QLabel*>()) {
        if (label->text() != "Show all directories")
            continue;
        const QRect r(label->mapTo(&window, QPoint(0, 0)), label->size());
        EXPECT_LE(r.right(), listArea.right());
    }
    auto* files = find<QListWidget>("TfmSelectFiles", "Files");
    ASSERT_EQ(files->count(), 60);
    EXPECT_FALSE(files->horizontalScrollBar()->isVisible());
    // Two columns side by side, each wide enough for its names.
    const QRect first = files->visualItemRect(files->item(0));
    const QRect second = files->visualItemRect(files->item(1));
    EXPECT_EQ(first.top(), second.top());
    EXPECT_GT(second.left(), first.right());
    EXPECT_LE(first.width(), files->gridSize().width());
    // Each grid cell is about half the viewport: with a 600-pixel viewport its width must lie
    // between 298 and 300.
    EXPECT_GE(files->gridSize().width(), files->viewport()->width() / 2 - 2);
    EXPECT_LE(2 * files->gridSize().width(), files->viewport()->width());
}

TEST_F(ViewsTest, HelpPanesKeepTheirFormatting) {
    // Bold "Done", plain "returns to", italic "the main window", written as RTF.
    env.fs.writeText("c:\\Korvane\\KorvaneSettings.rtf",
                     R"({\rtf1 {\b Done} returns to {\i the main window}.\par})");
    m->settings().show();
    // Run as a module step, as a gesture would be, so any error would go to the dialogs.
    m->runStep([&] { m->settings().lblQuestionClick(); });
    auto* help = find<QTextEdit>("TfmSettings", "memHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toPlainText(), "Done returns to the main window.\n");
    // A cursor's format is that of the character before it: position 2 follows the "o" of Done
    // (bold), 10 follows an "r" of returns (plain), 20 follows the space inside the italic group.
    QTextCursor at(help->document());
    at.setPosition(2);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(10);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);
    at.setPosition(20);
    EXPECT_TRUE(at.charFormat().fontItalic());
}

// At first start the activation opens the wizard panel, the settings and the indexing screen, but
// not file selection, and shows no error.
TEST_F(ViewsTest, WindowsFollowTheirModulesAtFirstStart) {
    m->greetings().show();
    m->runStep([&] { m->greetings().activate(); });
    EXPECT_TRUE(env.dialogs.errors.isEmpty());
    EXPECT_TRUE(views->window("TfmGreetings").isVisible());
    EXPECT_TRUE(find<QWidget>("TfmGreetings", "pnlWizard")->isVisible());
    EXPECT_TRUE(views->window("TfmSettings").isVisible());
    EXPECT_TRUE(views->window("TfmDoIndexing").isVisible());
    EXPECT_FALSE(views->window("TfmSelectFiles").isVisible());
}

TEST_F(ViewsTest, EnterInAnEmptyQueryFieldShowsTheMessage) {
    m->greetings().show();
    m->runStep([&] { m->greetings().activate(); });
    m->greetings().lblDoneClick();
    auto* query = find<QLineEdit>("TfmGreetings", "fldSubmitQuery");
    ASSERT_NE(query, nullptr);
    // Return with nothing typed gives the message instead of a search.
    QTest::keyClick(query, Qt::Key_Return);
    EXPECT_EQ(env.dialogs.messages, QStringList{"You did not enter a query"});
}

// A real click on the "Word" box, through the widget, must reach the module: the kind is set and
// the settings are marked changed.
TEST_F(ViewsTest, ClickingAKindBoxMarksTheSettingsChanged) {
    m->settings().show();
    QCheckBox* word = nullptr;
    for (QCheckBox* box : views->window("TfmSettings").findChildren<QCheckBox*>())
        if (box->text() == "Word")
            word = box;
    ASSERT_NE(word, nullptr);
    word->click();
    EXPECT_TRUE(m->settings().cbWord);
    EXPECT_TRUE(m->settings().cbChanges);
}

// The label is read at each repaint request, so the test sees each stage's text in order, and
// "Done" once the run is over.
TEST_F(ViewsTest, ARepaintDuringIndexFilesShowsTheStatusOfThatMoment) {
    m->greetings().show();
    m->runStep([&] { m->greetings().activate(); });
    auto* status = find<QLabel>("TfmDoIndexing", "lblStatus");
    ASSERT_NE(status, nullptr);
    QStringList seen;
    QObject::connect(&m->doIndexing(), &Module::repaintRequested, [&] { seen << status->text(); });
    // The whole indexing run happens inside this call, since the final status is checked with no
    // event processing after it.
    m->selectFiles().btnIndexing();
    EXPECT_EQ(seen, (QStringList{"Status: Converting...", "Status: Getting files..."}));
    EXPECT_EQ(status->text(), "Status: Done");
}

TEST_F(ViewsTest, AnErrorInAGestureReachesTheGeneralHandler) {
    m->greetings().show();
    m->runStep([&] { m->greetings().activate(); });
    m->selectFiles().show();
    auto& window = views->window("TfmSelectFiles");
    // The gesture fails because its help file is not in the base folder; the error is shown once
    // through the dialogs and the window stays open.
    window.step([&] { m->selectFiles().lblHelpClick(); });
    ASSERT_EQ(env.dialogs.errors.size(), 1);
    EXPECT_TRUE(env.dialogs.errors[0].contains("FileSelectionHelp.rtf"));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ViewsTest, AQueryTypedIntoTheMainWindowFillsTheResultList) {
    m->greetings().show();
    m->runStep([&] { m->greetings().activate(); });
    m->greetings().lblDoneClick();
    // The Files and ix tables are written straight into the base folder, as if an indexing run had
    // filled them.
    Table files("Files");
    files.setDatabaseName(env.host(env.baseFolder));
    files.open();
    QString references;
    for (const char* name : {"c:\\docs\\b.txt", "c:\\docs\\a.txt", "c:\\docs\\c.doc"}) {
        files.insert();
        files.setField("FileName", name);
        files.setField("Size", 1234);
        files.setField("Modified", QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
        files.post();
        // Each reference is its record's ID with a space on both sides; with IDs 1, 2 and 3 the
        // list becomes " 1  2  3 ".
        references += QStringLiteral(" %1 ").arg(files.field("ID").toInt());
    }
    files.close();
    Table words("ix");
    words.setDatabaseName(env.host(env.baseFolder));
    words.open();
    words.insert();
    words.setField("Word", "harbour");
    words.setField("Count", 3);
    words.setField("References", references);
    words.post();
    words.close();
    // Only the txt kind is checked, so c.doc is left out of the results.
    m->selectSource().clExtensions.add("txt", true);

    auto* query = find<QLineEdit>("TfmGreetings", "fldSubmitQuery");
    ASSERT_NE(query, nullptr);
    // Typed with a capital; the search item is stored lower-cased.
    QTest::keyClicks(query, "Harbour");
    QTest::keyClick(query, Qt::Key_Return);
    settle();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    QWidget& window = views->window("TfmFilePresentation");
    EXPECT_TRUE(window.isVisible());
    // The result window opens at a fixed place and height, before any enlarging.
    EXPECT_EQ(window.geometry().top(), 212);
    EXPECT_EQ(window.geometry().height(), 270);
    auto* rpv = find<QTableView>("TfmFilePresentation", "rpv");
    ASSERT_NE(rpv, nullptr);
    QAbstractItemModel* rows = rpv->model();
    ASSERT_EQ(rows->rowCount(), 2);  // the .doc file is not of a checked kind
    QStringList columns;
    for (int c = 0; c < rows->columnCount(); ++c)
        columns << rows->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(columns, QStringList({"FileName", "ID", "Modified", "Size"}));
    // Rows follow the order of the references, so b.txt (ID 1) comes before a.txt (ID 2), not name
    // order.
    EXPECT_EQ(rows->index(0, 0).data().toString(), "c:\\docs\\b.txt");
    EXPECT_EQ(rows->index(1, 0).data().toString(), "c:\\docs\\a.txt");
    EXPECT_EQ(rows->index(1, 1).data().toInt(), 2);
    EXPECT_EQ(rows->index(1, 3).data().toInt(), 1234);
    EXPECT_FALSE(rows->index(1, 2).data().toString().isEmpty());
    EXPECT_EQ(find<QLabel>("TfmFilePresentation", "lblCount")->text(), "(2)");
    EXPECT_EQ(m->docBrowse().memUserSearch, QStringList({"", "harbour"}));

    // Both rows selected in the view reach the browser sorted.
    rpv->selectAll();
    // Selecting in the view updates the module's selected rows at once.
    EXPECT_EQ(m->filePresentation().selectedRows, QSet<int>({0, 1}));
    CommandLabel* confirm = nullptr;
    for (CommandLabel* c : window.findChildren<CommandLabel*>())
        if (c->text() == "Confirm Selection")
            confirm = c;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(m->docBrowse().lbDocs, QStringList({"c:\\docs\\a.txt", "c:\\docs\\b.txt"}));

    // The enlarge arrow, then the shrink arrow.
    auto* down = find<CommandLabel>("TfmFilePresentation", "shpDown");
    ASSERT_NE(down, nullptr);
    QTest::mouseClick(down, Qt::LeftButton);
    settle();
    // The enlarged geometry depends on whether the screen counts as small, so the expectation
    // follows the same flag.
    const bool small = m->greetings().smallScreen;
    EXPECT_EQ(window.geometry().top(), small ? 8 : 76);
    EXPECT_EQ(window.geometry().height(), small ? 552 : 633);
    EXPECT_FALSE(down->isVisible());
    // The shrink arrow brings back the 270-pixel height.
    QTest::mouseClick(find<CommandLabel>("TfmFilePresentation", "shpUp"), Qt::LeftButton);
    settle();
    EXPECT_EQ(window.geometry().height(), 270);
}

// Every screen's "Support" label shows the support window, and the web view's
// fields take the user's address and history pick.
TEST_F(ViewsTest, SupportLabelsShowTheSupportWindowAndTheWebViewTakesItsFields) {
    for (const char* name : {"TfmGreetings", "TfmSettings", "TfmSelectFiles", "TfmDoIndexing", "TfmBrowser"}) {
        SCOPED_TRACE(name);
        // Hidden before each click, so each screen's own label must show it anew.
        m->support().hide();
        QLabel* support = nullptr;
        for (QLabel* label : views->window(name).findChildren<QLabel*>())
            if (label->text() == "Support")
                support = label;
        ASSERT_NE(support, nullptr);
        QTest::mouseClick(support, Qt::LeftButton);
        EXPECT_TRUE(m->support().visible());
        EXPECT_TRUE(views->window("TfmSupport").isVisible());
    }
    QWidget& support = views->window("TfmSupport");
    // The support window has a fixed 276 by 238 size and no frame.
    EXPECT_EQ(support.size(), QSize(276, 238));
    EXPECT_TRUE(support.windowFlags() & Qt::FramelessWindowHint);

    // The web view's fields, with its engine left out: an address typed and
    // entered goes to the page and joins the history.
    struct : WebPage {
        // Records addresses instead of loading them, so no web engine is needed.
        void navigate(const QUrl& address) override { visited << address; }
        QList<QUrl> visited;
    } page;
    TfmBrowser& b = m->browser();
    b.setPage(&page);
    b.show();
    auto* url = find<QLineEdit>("TfmBrowser", "fldURL");
    ASSERT_NE(url, nullptr);
    QTest::keyClicks(url, "example.org");
    QTest::keyClick(url, Qt::Key_Return);
    EXPECT_EQ(page.visited, QList<QUrl>{QUrl("http://example.org")});
    EXPECT_EQ(b.fldMRU, QStringList{"example.org"});
    auto* history = find<QComboBox>("TfmBrowser", "fldMRU");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->count(), 1);
    EXPECT_EQ(history->currentText(), "example.org");
    EXPECT_EQ(views->window("TfmBrowser").windowTitle(), "Korvane Browser");
    // Its close box hides it without refusing the close, which would hold up
    // the program's end.
    EXPECT_TRUE(views->window("TfmBrowser").close());
    EXPECT_FALSE(b.visible());
    // The page is a local that dies with the test, so the browser is detached from it first.
    b.setPage(nullptr);
}

TEST_F(ViewsTest, TheResearchScreenShowsTheMarkedLineFirstAndNumbersLinesAsTheGetter) {
    env.fs.createFolder("c:\\docs");
    QStringList text;
    for (int i = 0; i < 400; ++i)
        text << (i == 150 ? QString("\tthe harbour wall") : i == 300 ? QString("harbour lights") : QString("line %1").arg(i));
    env.fs.writeText("c:\\docs\\h.txt", text.join(u'\n'));
    TfmDocBrowse& b = m->docBrowse();
    b.lbDocs = {"c:\\docs\\h.txt"};
    b.memUserSearch = {"harbour"};
    b.show();
    auto& window = static_cast<DocBrowseWindow&>(views->window("TfmDocBrowse"));
    // Made large enough for many text lines to show at once, so the top line can be checked.
    window.resize(1200, 800);
    settle();
    auto* docs = find<QListWidget>("TfmDocBrowse", "lbDocs");
    QTest::mouseClick(docs->viewport(), Qt::LeftButton, {}, docs->visualItemRect(docs->item(0)).center());
    settle();
    // Interest points are the four-digit, zero-padded line numbers of the hits, in order.
    ASSERT_EQ(b.clInterestPoints.texts(), QStringList({"0150", "0300"}));

    // The view shows the module's lines: its line n is the getter's line n.
    QPlainTextEdit* view = window.textView();
    EXPECT_EQ(view->document()->blockCount(), 400);
    // The view's text has its tabs expanded, so it is compared with the expanded line.
    EXPECT_EQ(view->document()->findBlockByNumber(150).text(), expandTabs("\tthe harbour wall"));
    // The block at the view's top-left corner is its first visible line: the first hit has been
    // scrolled to the top.
    EXPECT_EQ(view->cursorForPosition(QPoint(4, 4)).blockNumber(), 150);

    // A double-click on a found line's number marks that line in blue and
    // brings it to the top.
    auto* found = find<QPlainTextEdit>("TfmDocBrowse", "memFoundLines");
    QTextCursor at(found->document()->findBlockByNumber(2));
    at.setPosition(at.position() + 2);
    QTest::mouseDClick(found->viewport(), Qt::LeftButton, {}, found->cursorRect(at).center());
    settle();
    EXPECT_EQ(view->cursorForPosition(QPoint(4, 4)).blockNumber(), 300);
    QTextCursor marked(view->document()->findBlockByNumber(300));
    marked.setPosition(marked.position() + 1);
    EXPECT_EQ(marked.charFormat().foreground().color(), QColor(0, 0, 255));
    // Marked in blue and bold, and scrolled to the top like the first hit was.
    EXPECT_EQ(marked.charFormat().fontWeight(), QFont::Bold);

    // A double-click on the first interest point shows it again, in red.
    auto* points = find<QListWidget>("TfmDocBrowse", "clInterestPoints");
    QTest::mouseDClick(points->viewport(), Qt::LeftButton, {}, points->visualItemRect(points->item(0)).center());
    settle();
    EXPECT_EQ(view->cursorForPosition(QPoint(4, 4)).blockNumber(), 150);
    QTextCursor first(view->document()->findBlockByNumber(150));
    first.setPosition(first.position() + 1);
    EXPECT_EQ(first.charFormat().foreground().color(), QColor(255, 0, 0));
    // No message was shown through any of these gestures.
    EXPECT_TRUE(env.dialogs.messages.isEmpty());
}

}  // namespace
}  // namespace kv
