// The web view with its real engine, offscreen: an HTML original shown as the
// research screen asks for it, the engine's report of the navigation, and what
// a local page may reach.
#include "research/tfmbrowser.h"
#include "research/ui/browserwindow.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace kv {
namespace {

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = &env.start();
        m->greetings().activate();
        window = std::make_unique<BrowserWindow>(m->browser(), errorReportingRunner(env.dialogs), gate);
    }
    void write(const QString& path, const QByteArray& bytes) {
        env.fs.createFolder(dosFolderPart(path));
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Runs a script in the shown page and waits for its result.
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        window->engineView()->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        return result;
    }

    TestEnv env;
    ActivationGate gate;
    Modules* m = nullptr;
    std::unique_ptr<BrowserWindow> window;
};

TEST_F(WebViewTest, AnHtmlOriginalIsShownAndTheEngineReportsItsAddress) {
    QImage dot(8, 8, QImage::Format_RGB32);
    dot.fill(Qt::darkBlue);
    env.fs.createFolder("c:\\Clips");
    ASSERT_TRUE(dot.save(env.host("c:\\Clips") + "/dot.png"));
    ASSERT_TRUE(dot.save(env.host("c:\\") + "/outside.png"));
    write("c:\\Secret.txt", "nothing for a page to read");
    write("c:\\Clips\\Page.htm",
          "<html><head><title>A clipped page</title></head><body><p>Quinces.</p><img id=dot src='dot.png'><img id=out src='../outside.png'>"
          "<script>var secret = 'pending';"
          "try { var x = new XMLHttpRequest(); x.open('GET', '../Secret.txt');"
          "x.onload = function() { secret = x.responseText; }; x.onerror = function() { secret = 'refused'; };"
          "x.send(); } catch (e) { secret = 'refused'; }"
          "</script></body></html>");

    TfmBrowser& b = m->browser();
    b.showDocument("c:\\clips\\page.htm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.RegBrowser.isEmpty(); }, 60000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(b.RegBrowser, "c:\\Clips\\Page.htm");
    EXPECT_EQ(b.fldMRU, QStringList{"c:\\clips\\page.htm"});
    EXPECT_EQ(window->engineView()->title(), "A clipped page");
    // The page's own picture loads; other local files are not the page's.
    EXPECT_EQ(evaluate("document.getElementById('dot').naturalWidth").toInt(), 8);
    EXPECT_EQ(evaluate("document.getElementById('out').naturalWidth").toInt(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate("secret").toString() != "pending"; }, 20000));
    EXPECT_EQ(evaluate("secret").toString(), "refused");
    EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();

    // "X" hides the window; the history stays for the run.
    b.RzLabel4Click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(b.fldMRU, QStringList{"c:\\clips\\page.htm"});
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    // Test discovery runs this outside the test environment. The engine's
    // sandbox and its GPU process do not run offscreen in the test machines.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
