// The repair window draws its module and forwards the two commands, offscreen.
#include "utilities/kvrepairs/ui/kvrepairswindow.h"

#include "platform/core/dialogs.h"
#include "platform/fs/dosfs.h"
#include "platform/core/errorhandler.h"
#include "utilities/kvrepairs/damage_testing.h"
#include "utilities/kvrepairs/tfmkvrepairs.h"
#include "utilities/kvrepairs/ui/embossedlabel.h"

#include <QDir>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace kv {
namespace {

// The fixture roots drive c: at a temporary folder and builds the file system, the repairs module
// and the window in that order, since each is constructed from the one before it.
class RepairsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        DriveMap map;
        map.roots.insert(u'c', folder.path());
        fs = std::make_unique<FileSystem>(map);
        fs->setCurrentDir("c:\\");
        module = std::make_unique<TfmKVRepairs>(*fs, dialogs);
        window = std::make_unique<KVRepairsWindow>(*module, errorReportingRunner(dialogs), gate);
        // Only the module is shown here, yet the first test expects the window to be visible.
        module->show();
    }
    // Restores the working directory captured in previous when the fixture was built, so one
    // test's directory change cannot carry into the next.
    void TearDown() override { QDir::setCurrent(previous); }

    // Returns null when no EmbossedLabel child has that object name, which is why the tests assert
    // non-null before using the result.
    EmbossedLabel* label(const char* name) { return window->findChild<EmbossedLabel*>(name); }

    QString previous = QDir::currentPath();
    TableFolder folder;
    std::unique_ptr<FileSystem> fs;
    RecordingDialogs dialogs;
    ActivationGate gate;
    std::unique_ptr<TfmKVRepairs> module;
    std::unique_ptr<KVRepairsWindow> window;
};

TEST_F(RepairsWindowTest, ShowsItsThreeBands) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(296, 204));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowTitle(), "Korvane Table Repairs");
    ASSERT_NE(label("lblHeading"), nullptr);
    EXPECT_EQ(label("lblHeading")->text(), "Korvane Table Repairs");
    EXPECT_EQ(label("lblHeading")->geometry(), QRect(0, 0, 296, 30));
    auto* text = window->findChild<QLabel*>("lblExplanation");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), TfmKVRepairs::explanation);
    EXPECT_TRUE(text->wordWrap());
    for (const auto& [name, caption] : {std::pair{"lblRepair", "Repairs"}, std::pair{"lblCancel", "Cancel"}}) {
        SCOPED_TRACE(name);
        EmbossedLabel* command = label(name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->text(), caption);
        EXPECT_EQ(command->toolTip(), "Click here to perform table repairs");
        // Both commands must lie in the bottom band: the top is at least 163, which is 41 pixels
        // above the window's bottom edge of 204.
        EXPECT_GE(command->y(), 204 - 41);
        EXPECT_LE(command->geometry().bottom(), 204);
    }
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            // Linearises an sRGB channel in the range 0 to 1; for example, 192/255 ≈ 0.753 becomes
            // about 0.527.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour always goes on top, so the ratio is at least 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(RepairsWindowTest, LettersAtRestStandOutFromEveryShadeOfTheBands) {
    for (const char* name : {"lblHeading", "lblRepair", "lblCancel"}) {
        SCOPED_TRACE(name);
        const QColor letters = label(name)->letterColour();
        // With no hover, letterColour is restColour (100,100,100), whose luminance is about 0.127.
        // That gives about 3.25 against silver 192 and about 5.9 against white.
        EXPECT_GE(contrast(letters, QColor(192, 192, 192)), 3.0);
        EXPECT_GE(contrast(letters, Qt::white), 3.0);
    }
}

TEST_F(RepairsWindowTest, ClickingCancelClosesTheWindowSilently) {
    QTest::mouseClick(label("lblCancel"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(RepairsWindowTest, ClickingRepairsReportsOrShowsTheError) {
    // An unreadable oID.DAT makes the first attempt fail with one error that names the file, and
    // the window stays open.
    writeBytes(folder.file("oID.DAT"), "not a table");
    QTest::mouseClick(label("lblRepair"), Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("oID.DAT")) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(window->isVisible());

    // With the bad file gone, the next click succeeds: it shows the success message and closes the
    // window.
    QFile::remove(folder.file("oID.DAT"));
    QTest::mouseClick(label("lblRepair"), Qt::LeftButton);
    EXPECT_EQ(dialogs.messages, QStringList{"Korvane tables repaired and optimized"});
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace kv
