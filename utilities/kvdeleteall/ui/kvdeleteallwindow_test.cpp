// The re-initialisation window: its activation runs the clearing, offscreen.
#include "utilities/kvdeleteall/ui/kvdeleteallwindow.h"

#include "platform/core/dialogs.h"
#include "shell/testenv.h"
#include "utilities/kvdeleteall/tfmkvdeleteall.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Notes whether the window could be seen when the closing message came.
struct SightDialogs : RecordingDialogs {
    // Records visibility at the moment the clearing reports that it is done, before its close().
    // This shows whether the window was already hidden when the message appeared.
    void showMessage(const QString& text) override {
        windowVisible = window->isVisible();
        RecordingDialogs::showMessage(text);
    }
    QWidget* window = nullptr;
    // Starts true, so the check fails if no message ever arrives.
    bool windowVisible = true;
};

TEST(KVDeleteAllWindow, ShowsCentredThenActivationClearsMovesOutOfSightAndCloses) {
    TestEnv env;
    ASSERT_TRUE(env.fs.isDir("c:\\Korvane"));
    // The nested subfolder means that the absence of c:\qorawork at the end shows the whole tree
    // was removed, not just an empty folder.
    env.fs.createFolder("c:\\qorawork\\sub");
    SightDialogs dialogs;
    ActivationGate gate;
    TfmKVDeleteAll module(env.fs, dialogs);
    // The runner calls each step directly, as KVDeleteAll's own main does.
    KVDeleteAllWindow window(module, [](const std::function<void()>& step) { step(); }, gate);
    dialogs.window = &window;

    module.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(323, 154));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), "Korvane Re-Initialization");
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Allows one pixel of rounding between the window's centre and the centre of the available
    // screen area.
    EXPECT_LE((window.geometry().center() - screenCentre).manhattanLength(), 1);

    // The activation is sent by hand because no window gains focus offscreen. It triggers the
    // module's one-time clearing, and processEvents lets whatever it queued finish before the
    // checks.
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activation);
    QApplication::processEvents();

    EXPECT_FALSE(dialogs.windowVisible);
    // The module set its left edge to hiddenLeft before hiding, which is -2000 here.
    EXPECT_EQ(module.geometry.left(), -2000);
    EXPECT_EQ(dialogs.messages, QStringList{"All directories and tables cleared"});
    EXPECT_FALSE(env.fs.exists("c:\\qorawork"));
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace kv
