/*
 * Drives the directory selection screen through its gesture methods in a test environment, then
 * checks the outcome in two places. Each test starts the program, activates the greetings screen,
 * and shows and activates the selection screen. It then registers, checks, validates or deletes
 * folders, or leaves for another screen. Results are read from the screen's check list and from
 * the Directory table, which is opened on its own in the base folder. In that table, Valid is null
 * for a folder that has been added but not yet validated, and true or false after
 * btnValidateDirectories.
 */
#include "collection/tfmselectfiles.h"
#include "index/tfmdoindexing.h"
#include "platform/store/table.h"
#include "platform/core/error.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"

#include <QDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

class SelectFilesTest : public ::testing::Test {
protected:
    // The greetings screen is activated before the selection screen, and the selection screen is
    // shown before activate() is called. `sf` points into the Modules that env.start() returns, so
    // it is only good while `env` is.
    void SetUp() override {
        m = &env.start();
        m->greetings().activate();
        sf = &m->selectFiles();
        sf->show();
        sf->activate();
    }

    // The folder is first created on the test file system so that dirsChange can move into it, and
    // only then registered as the current folder.
    void add(const QString& folder) {
        env.fs.createFolder(folder);
        sf->dirsChange(folder);
        sf->squashAddDirectoryClick();
    }

    // A separate Table opened on the base folder reads what the screen has written, not the
    // screen's own tDir. It returns null when the folder was added but not validated, true or
    // false after validation, and the text "absent" when there is no row for the key.
    QVariant valid(const QString& folder) {
        Table t("Directory");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        const QVariant v = t.findKey(folder) ? t.field("Valid") : QVariant(QStringLiteral("absent"));
        t.close();
        return v;
    }

    TestEnv env;
    Modules* m = nullptr;
    TfmSelectFiles* sf = nullptr;
};

// The list shows the folder as it was typed, while the table key is lower case. Adding it again in
// either spelling creates no second row.
TEST_F(SelectFilesTest, AddingRegistersTheFolderInLowerCaseOnce) {
    add("c:\\My Docs");
    EXPECT_EQ(sf->cblDirectories.texts(), QStringList{"c:\\My Docs"});
    EXPECT_TRUE(sf->cblDirectories.entries[0].checked);
    EXPECT_TRUE(valid("c:\\my docs").isNull());
    sf->squashAddDirectoryClick();
    sf->dirsChange("c:\\my docs");
    sf->squashAddDirectoryClick();
    // Two rows: the working folder's row, which the base folder holds from the start, plus the one
    // added folder.
    EXPECT_EQ(env.rows("Directory"), 2);  // the working folder and c:\my docs
}

TEST_F(SelectFilesTest, AddingAListedFolderAgainChecksItInsteadOfListingItTwice) {
    add("c:\\My Docs");
    // The click unchecks the entry, and adding the same folder again checks it back instead of
    // adding a second entry.
    sf->cblDirectoriesClick(0);
    EXPECT_FALSE(sf->cblDirectories.entries[0].checked);
    sf->dirsChange("c:\\my docs");
    sf->squashAddDirectoryClick();
    EXPECT_EQ(sf->cblDirectories.size(), 1);
    EXPECT_TRUE(sf->cblDirectories.entries[0].checked);
}

TEST_F(SelectFilesTest, ATooLongFolderIsRefusedPlainlyAndLeavesTheListUsable) {
    // Four components of 70 characters: 294 characters with the drive.
    QString folder = "c:";
    for (char c : {'a', 'b', 'c', 'd'})
        folder += "\\" + QString(70, QChar(c));
    env.fs.createFolder(folder);
    sf->dirsChange(folder);
    // runStep turns the thrown error into one error dialog. The message stays under 300
    // characters, so it cannot hold the whole path with its wording; it shows the start of the
    // path and the 255 limit.
    m->runStep([&] { sf->squashAddDirectoryClick(); });
    ASSERT_EQ(env.dialogs.errors.size(), 1);
    const QString message = env.dialogs.errors[0];
    EXPECT_TRUE(message.contains("not registered")) << message.toStdString();
    EXPECT_TRUE(message.contains("255")) << message.toStdString();
    EXPECT_TRUE(message.contains("c:\\aaaa")) << message.toStdString();
    EXPECT_LT(message.size(), 300);
    EXPECT_EQ(sf->cblDirectories.size(), 0);

    // After the refusal the list still takes a normal folder, and no second error appears.
    add("c:\\docs");
    EXPECT_EQ(env.dialogs.errors.size(), 1);
    EXPECT_EQ(sf->cblDirectories.texts(), QStringList{"c:\\docs"});
    EXPECT_TRUE(valid("c:\\docs").isNull());
}

// Choosing a drive moves `dirs` to its root, written with a single backslash. That spelling is the
// key that is registered and later validated as true.
TEST_F(SelectFilesTest, ADriveRootIsRegisteredWithItsOneBackslash) {
    sf->driveChange("c:");
    EXPECT_EQ(sf->dirs, "c:\\");
    sf->squashAddDirectoryClick();
    EXPECT_TRUE(valid("c:\\").isNull());
    sf->btnValidateDirectories();
    EXPECT_EQ(valid("c:\\"), QVariant(true));
}

TEST_F(SelectFilesTest, ValidationAndTheShowCommandsKeepUncheckedFoldersOut) {
    add("c:\\docs");
    add("c:\\notes");
    sf->btnValidateDirectories();
    EXPECT_EQ(valid("c:\\docs"), QVariant(true));

    // A later visit starts with an empty list, so no old check mark is written back.
    QDir(env.host("c:\\notes")).removeRecursively();
    // Activating empties the check list, so validation cannot write back an old check mark. The
    // removed folder is therefore stored as false.
    sf->activate();
    sf->btnValidateDirectories();
    EXPECT_EQ(valid("c:\\notes"), QVariant(false));
    // The target list shows only folders that are valid.
    sf->squashShowTargetsClick();
    EXPECT_EQ(sf->cblDirectories.texts(), QStringList{"c:\\docs"});

    // Recreated, it stays invalid until the user checks it again.
    env.fs.createFolder("c:\\notes");
    // Validation does not turn a false folder back to true just because the folder exists again.
    // Show-all lists it unchecked, and only checking it and showing the targets stores true.
    sf->btnValidateDirectories();
    EXPECT_EQ(valid("c:\\notes"), QVariant(false));
    sf->squashShowAllClick();
    EXPECT_EQ(sf->cblDirectories.texts(), (QStringList{"c:\\docs", "c:\\notes"}));
    EXPECT_EQ(sf->cblDirectories.checkedTexts(), QStringList{"c:\\docs"});
    sf->cblDirectoriesClick(1);
    sf->squashShowTargetsClick();
    EXPECT_EQ(valid("c:\\notes"), QVariant(true));
    EXPECT_EQ(sf->cblDirectories.texts(), (QStringList{"c:\\docs", "c:\\notes"}));
}

TEST_F(SelectFilesTest, TheWorkingFolderIsListedOnlyWhileTheScreenIsHidden) {
    add("c:\\docs");
    sf->btnValidateDirectories();
    sf->squashShowAllClick();
    EXPECT_EQ(sf->cblDirectories.texts(), QStringList{"c:\\docs"});
    sf->hide();
    // While the screen is hidden (as during an indexing run) btnShowAll also lists the working
    // folder; while it is visible, show-all leaves it out.
    sf->btnShowAll();
    EXPECT_EQ(sf->cblDirectories.texts(), (QStringList{"c:\\docs", "c:\\qorawork"}));
}

TEST_F(SelectFilesTest, DoubleClickDeletesTheSelectedFolderOnly) {
    add("c:\\docs");
    // With nothing selected, the double-click deletes nothing and both rows stay.
    sf->cblDirectories.selected = -1;
    sf->cblDirectoriesDblClick();
    EXPECT_EQ(env.rows("Directory"), 2);
    sf->cblDirectories.selected = 0;
    sf->cblDirectoriesDblClick();
    EXPECT_TRUE(sf->cblDirectories.entries.isEmpty());
    EXPECT_EQ(valid("c:\\docs"), QVariant(QStringLiteral("absent")));
    EXPECT_EQ(env.rows("Directory"), 1);
}

TEST_F(SelectFilesTest, ActivationEmptiesTheListAndTheFileListFollowsTheMask) {
    env.fs.createFolder("c:\\docs");
    env.fs.writeText("c:\\docs\\a.doc", "x");
    env.fs.writeText("c:\\docs\\b.html", "x");
    env.fs.writeText("c:\\docs\\c.pdf", "x");
    // Each kindClick toggles a kind and btnInitKV applies the mask. Word and HTML match a.doc and
    // b.html but not c.pdf.
    m->settings().kindClick(TfmSettings::Kind::HTML);
    m->settings().kindClick(TfmSettings::Kind::Word);
    m->settings().btnInitKV();
    sf->dirsChange("c:\\docs");
    EXPECT_EQ(sf->files, (QStringList{"a.doc", "b.html"}));
    sf->squashAddDirectoryClick();
    sf->activate();
    EXPECT_TRUE(sf->cblDirectories.entries.isEmpty());
    EXPECT_FALSE(sf->memHelpVisible);
}

TEST_F(SelectFilesTest, IndexFilesWritesTheStatusTexts) {
    // With no folder registered, Done hides this screen and opens the status screen. The whole run
    // still ends with "No new files" and both times filled in.
    sf->lblDoneClick();
    TfmDoIndexing& status = m->doIndexing();
    EXPECT_FALSE(sf->visible());
    EXPECT_TRUE(status.visible());
    EXPECT_EQ(status.lblStatus, "Status: Done");
    EXPECT_EQ(status.fldBytesProcessed, "No new files");
    // The scan notes when its conversions start, and the run when it ends.
    EXPECT_FALSE(status.fldStartTime.isEmpty());
    EXPECT_FALSE(status.fldEndTime.isEmpty());
    EXPECT_TRUE(status.commandsVisible);
    EXPECT_EQ(env.fs.currentDir(), "c:\\Korvane");
}

TEST_F(SelectFilesTest, HelpTogglesAndXEndsTheProgramWithoutTheExitProcedure) {
    // Help reads FileSelectionHelp.rtf, so without that file the click throws. With it, each click
    // toggles the help pane and loads the file's plain text.
    EXPECT_THROW(sf->lblHelpClick(), Error);
    env.fs.writeText("c:\\korvane\\FileSelectionHelp.rtf", "{\\rtf1 Add folders.}");
    sf->lblHelpClick();
    EXPECT_TRUE(sf->memHelpVisible);
    EXPECT_EQ(sf->memHelp.text.trimmed(), "Add folders.");
    sf->lblHelpClick();
    EXPECT_FALSE(sf->memHelpVisible);

    bool closed = false;
    // X asks the greetings module to close without setting exitUnderWay.
    QObject::connect(&m->greetings(), &Module::closeRequested, [&] { closed = true; });
    sf->lblExitClick();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(m->greetings().exitUnderWay);
}

TEST_F(SelectFilesTest, SettingsCommandOpensTheNarrowSettingsScreen) {
    // The settings screen opens in its narrow layout with cbChanges cleared, even when it was left
    // wide with cbChanges set.
    m->settings().btnWide();
    m->settings().cbChanges = true;
    sf->RzLabel6Click();
    EXPECT_FALSE(sf->visible());
    EXPECT_TRUE(m->settings().visible());
    EXPECT_FALSE(m->settings().wideLayout());
    EXPECT_FALSE(m->settings().cbChanges);
}

}  // namespace
}  // namespace kv
