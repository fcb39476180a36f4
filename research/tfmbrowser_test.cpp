// The web view's rules, without its engine: what each command navigates to,
// what joins the history and what opens with the regular programs.
#include "research/tfmbrowser.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace kv {
namespace {

class RecordingPage : public WebPage {
public:
    void navigate(const QUrl& address) override { visited << address.toString(); }
    QStringList visited;
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        m->greetings().activate();
        b = &m->browser();
        b->setPage(&page);
        env.fs.createFolder("c:\\Clips");
        QFile f(env.host("c:\\Clips") + "/Page.htm");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override { b->setPage(nullptr); }
    QString fileUrl(const QString& dosPath) { return QUrl::fromLocalFile(env.host(dosPath)).toString(); }

    TestEnv env;
    Modules* m = nullptr;
    TfmBrowser* b = nullptr;
    RecordingPage page;
};

TEST_F(BrowserTest, AnOriginalOpenedThereShowsTheWindowAndJoinsTheHistoryOnce) {
    b->showDocument("c:\\clips\\page.htm");
    EXPECT_TRUE(b->visible());
    EXPECT_EQ(b->fldURL, "c:\\clips\\page.htm");
    EXPECT_EQ(page.visited, QStringList{fileUrl("c:\\clips\\page.htm")});
    EXPECT_EQ(b->fldMRU, QStringList{"c:\\clips\\page.htm"});

    // The engine reports the file by its address; it is the same document.
    b->BrowserNavigateComplete2(fileUrl("c:\\clips\\page.htm"));
    EXPECT_EQ(b->fldMRU, QStringList{"c:\\clips\\page.htm"});
    EXPECT_EQ(b->RegBrowser, "c:\\Clips\\Page.htm");

    // A typed address, then the address the engine reports for it.
    b->fldURL = "example.org";
    b->lblGoWebClick();
    b->BrowserNavigateComplete2("http://example.org/");
    // A link followed inside the page joins too.
    b->BrowserNavigateComplete2("http://example.org/more.html");
    EXPECT_EQ(page.visited.mid(1), QStringList{"http://example.org"});
    EXPECT_EQ(b->fldMRU, (QStringList{"c:\\clips\\page.htm", "example.org", "http://example.org/",
                                     "http://example.org/more.html"}));
    EXPECT_EQ(b->RegBrowser, "http://example.org/more.html");
}

TEST_F(BrowserTest, AHistoryPickGoesAgainUnlessItsTextIsEmptyOrALoneSpace) {
    b->showDocument("c:\\clips\\page.htm");
    b->showDocument("http://example.org/");
    const QStringList history = b->fldMRU;
    // The combo shows the address added last.
    EXPECT_EQ(b->fldMRUText, "http://example.org/");
    for (const char* text : {"", " ", "\t"}) {
        SCOPED_TRACE(text);
        b->fldMRUText = text;
        b->fldMRUClick();
        EXPECT_EQ(page.visited.size(), 2);
        EXPECT_EQ(b->fldMRU, history);
    }
    // The user picks an older one.
    b->fldMRUSelect("c:\\clips\\page.htm");
    EXPECT_EQ(b->fldURL, "c:\\clips\\page.htm");
    EXPECT_EQ(page.visited.last(), fileUrl("c:\\clips\\page.htm"));
    EXPECT_EQ(b->fldMRU, (QStringList{"c:\\clips\\page.htm", "http://example.org/", "c:\\clips\\page.htm"}));

    // "Remove item from history list"; when the shown address is gone from
    // the list, the combo shows the last item left.
    b->fldMRURemoveItem(2);
    EXPECT_EQ(b->fldMRU, (QStringList{"c:\\clips\\page.htm", "http://example.org/"}));
    EXPECT_EQ(b->fldMRUText, "c:\\clips\\page.htm");
    b->fldMRURemoveItem(0);
    b->fldMRURemoveItem(5);
    EXPECT_EQ(b->fldMRU, QStringList{"http://example.org/"});
    EXPECT_EQ(b->fldMRUText, "http://example.org/");
    b->fldMRURemoveItem(0);
    EXPECT_TRUE(b->fldMRU.isEmpty());
    EXPECT_TRUE(b->fldMRUText.isEmpty());

    // An empty address goes nowhere and adds nothing.
    b->fldURL = "  ";
    b->lblGoWebClick();
    EXPECT_EQ(page.visited.size(), 3);
    EXPECT_TRUE(b->fldMRU.isEmpty());
}

TEST_F(BrowserTest, HomeRegularBrowserAndX) {
    b->show();
    b->btnHome();
    EXPECT_EQ(page.visited, QStringList{fileUrl(m->greetings().tutorialPath)});

    // Both regular-browser labels open fldURL with the desktop's programs,
    // never with the web view itself.
    b->fldURL = "example.org";
    b->lblRegularBrowserClick();
    b->fldURL = "c:\\clips\\page.htm";
    b->RegBrowserClick();
    EXPECT_EQ(env.shell.opened, (QStringList{"http://example.org", "c:\\clips\\page.htm"}));
    EXPECT_EQ(b->RegBrowser, "c:\\clips\\page.htm");
    env.shell.unregistered = {".htm"};
    EXPECT_THROW(b->RegBrowserClick(), NoRegisteredProgram);
    EXPECT_EQ(page.visited.size(), 1);

    b->RzLabel4Click();
    EXPECT_FALSE(b->visible());
}

TEST(BrowserKinds, TheWebViewShowsPagesTextsPicturesAndWebAddresses) {
    for (const char* shown : {"c:\\x\\page.htm", "c:\\x\\PAGE.HTML", "c:\\x\\notes.txt", "c:\\x\\p.png",
                              "https://example.org/", "http://example.org/a.doc"})
        EXPECT_TRUE(TfmBrowser::shows(shown)) << shown;
    for (const char* other : {"c:\\x\\report.doc", "c:\\x\\plan.pdf", "c:\\x\\htm", "mailto:a@example.org",
                              "ftp://example.org/page.htm"})
        EXPECT_FALSE(TfmBrowser::shows(other)) << other;
}

}  // namespace
}  // namespace kv
