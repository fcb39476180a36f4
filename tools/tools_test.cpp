// The maintenance tools: the companion program's markers and clip folder, the
// restoring of clipped pages and mail texts from their archives, the clean-up
// at exit and the support window.
#include "collection/tfmselectfiles.h"
#include "conversion/tfmconv1.h"
#include "index/tfmdoindexing.h"
#include "platform/store/schema.h"
#include "platform/store/table.h"
#include "platform/zip/ziparchive.h"
#include "research/tfmbrowser.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"
#include "tools/tfmarchiving.h"
#include "tools/tfmfilekiller.h"
#include "tools/tfmfindotherprograms.h"
#include "tools/tfmsupport.h"
#include "tools/tfmzorxtractor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Fixture around one TestEnv. start() runs the program and activates the greetings window, after
// which the markers, the directory table and the archiving state have been set, as the tests
// check. m points into env and is valid only after start().
class ToolsTest : public ::testing::Test {
protected:
    void start() {
        m = &env.start();
        m->greetings().activate();
    }
    // Creates the parent folder first, so a path inside a new folder such as "d:\Hoard\ClipDocs"
    // can be written; a failed ASSERT returns from this helper only.
    void write(const QString& path, const QByteArray& bytes) {
        env.fs.createFolder(dosFolderPart(path));
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray read(const QString& path) {
        QFile f(env.host(path));
        // A file that cannot be opened reads as the bytes "missing", which no expected content
        // equals.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }
    // An archive of the companion's kind or the mail archive: `files` written
    // into a scratch folder and zipped by their bare names.
    void makeArchive(const QString& archive, const QList<std::pair<QString, QByteArray>>& files) {
        // The scratch directory is removed when the helper returns, after the zip holds its files.
        QTemporaryDir scratch;
        QStringList names;
        for (const auto& [name, content] : files) {
            QFile f(QDir(scratch.path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
            names << name;
        }
        env.fs.createFolder(dosFolderPart(archive));
        // Entries are stored by bare name, so an extraction writes them straight into the target
        // folder.
        addFilesToZip(env.host(archive), scratch.path(), names);
    }
    // The companion in d:\hoard: its marker, its clip folder with pages, and
    // (unless told otherwise) its archive holding every page ever clipped.
    void installCompanion(bool withArchive = true) {
        // The marker names "d:\Hoard" with a capital H: memPghdLoc keeps that case, while the
        // archiving paths come out lower-cased.
        write("d:\\xxpghd.txt", "d:\\Hoard");
        write("d:\\Hoard\\ClipDocs\\kept.htm", "<p>kept page</p>");
        write("d:\\Hoard\\ClipDocs\\long.html", "<p>long name</p>");
        // Besides the ".htm" page there is a ".html" page, which "*.htm" also matches at exit, and
        // a ".txt" file that the delete pattern leaves alone.
        write("d:\\Hoard\\ClipDocs\\notes.txt", "not a page");
        // "gone.htm" is only in the archive, never on disk, for the restore tests.
        if (withArchive)
            makeArchive("d:\\Hoard\\hoardarchives.zip",
                        {{"kept.htm", "<p>kept page</p>"}, {"gone.htm", "<p>A quince orchard, clipped.</p>"}});
    }
    // Reads the Directory field of every row of the Directory table in the base folder, opening
    // and closing the table on each call.
    QStringList directories() {
        Table t("Directory");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        QStringList dirs;
        for (t.first(); !t.eof(); t.next())
            dirs << t.field("Directory").toString();
        t.close();
        return dirs;
    }
    // Bare names of the files in the trash's files folder under env.trashHost.
    QStringList trashed() { return QDir(env.trashHost + "/Trash/files").entryList(QDir::Files); }
    void exitProgram() { m->runStep([&] { m->greetings().lblExitClick(); }); }
    void expectNoErrors() {
        EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    }

    TestEnv env;
    Modules* m = nullptr;
};

// ---- Markers --------------------------------------------------------------------

TEST_F(ToolsTest, TheOwnMarkerNamesTheBaseFolderInLowerCaseOnItsDrive) {
    // Each case uses its own TestEnv, because the base folder has to be set before the program
    // starts.
    const struct {
        const char* base;
        const char* marker;
        const char* content;
    } cases[] = {
        {"c:\\Programs\\Research", "c:\\xxkvw.txt", "c:\\programs\\research"},
        {"d:\\Korvane", "d:\\xxkvw.txt", "d:\\korvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        TestEnv world;
        world.baseFolder = c.base;
        world.fs.createFolder(c.base);
        createTables(world.host(c.base));
        Modules& modules = world.start();
        modules.greetings().activate();
        QFile marker(world.host(c.marker));
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        // The marker holds the base folder lower-cased with no line end, on the base folder's
        // drive: "c:\Programs\Research" gives "c:\programs\research" in "c:\xxkvw.txt".
        EXPECT_EQ(marker.readAll(), QByteArray(c.content));
        EXPECT_TRUE(world.dialogs.errors.isEmpty()) << world.dialogs.errors.join("\n").toStdString();
    }
}

// Drives d and e both carry a companion marker. The search runs from c to z and stops at the first
// marker it finds, so d wins and "e:\Other" is never registered.
TEST_F(ToolsTest, TheCompanionsMarkerOnTheFirstDriveIsUsedAndItsClipFolderIndexed) {
    installCompanion();
    write("e:\\xxpghd.txt", "e:\\Other");
    env.fs.createFolder("e:\\Other\\ClipDocs");
    start();
    expectNoErrors();
    const TfmFindOtherPrograms& companion = m->findOtherPrograms();
    EXPECT_EQ(companion.memPghdLoc, "d:\\Hoard");
    EXPECT_EQ(companion.fldPagehoardLoc, "d:\\Hoard\\ClipDocs");
    EXPECT_TRUE(companion.cbPagehoard);
    // The directory table stores the clip folder lower-cased, while memPghdLoc and fldPagehoardLoc
    // keep the marker's case.
    EXPECT_TRUE(directories().contains("d:\\hoard\\clipdocs"));
    EXPECT_FALSE(directories().join(' ').contains("other"));
    const TfmArchiving& archive = m->archiving();
    EXPECT_TRUE(archive.cbPagehoardPresent);
    EXPECT_EQ(archive.Extractor.fileName, "d:\\Hoard\\hoardarchives.zip");
    EXPECT_EQ(archive.Extractor.baseDirectory, "d:\\hoard\\clipdocs");
    EXPECT_EQ(archive.fopDelete, "d:\\hoard\\clipdocs\\*.htm");

    // The next start finds the folder registered and adds it no second time.
    env.stop();
    // Stopping and starting on the same env keeps its files and tables, so the second start finds
    // the row the first one added.
    start();
    EXPECT_EQ(directories().count("d:\\hoard\\clipdocs"), 1);
}

// A "ClipDocs" folder at the root of c: must not be taken for the companion's: fldPagehoardLoc
// falls back to "\ClipDocs", cbPagehoard stays false, and the extractor stays closed.
TEST_F(ToolsTest, WithoutACompanionNoClipFolderIsTakenNotEvenOneAtTheRoot) {
    env.fs.createFolder("c:\\ClipDocs");
    start();
    expectNoErrors();
    EXPECT_EQ(m->findOtherPrograms().fldPagehoardLoc, "\\ClipDocs");
    EXPECT_FALSE(m->findOtherPrograms().cbPagehoard);
    EXPECT_FALSE(m->archiving().cbPagehoardPresent);
    EXPECT_FALSE(m->archiving().Extractor.isOpen());
    // Only the working folder is registered.
    EXPECT_EQ(directories(), QStringList{"c:\\qorawork"});
}

TEST_F(ToolsTest, AMarkerThatNamesNoFolderIsIgnored) {
    const struct {
        const char* what;
        QByteArray content;
        QString folder;
    } cases[] = {
        {"a DOS path", "d:\\Hoard", "d:\\Hoard"},
        {"with a line end and spaces", "  d:\\Hoard \r\n", "d:\\Hoard"},
        {"a host path on a drive", QFile::encodeName(env.secondHost + "/Hoard"), "d:\\Hoard"},
        {"empty", "", ""},
        {"only a line end", "\r\n", ""},
        {"binary", QByteArray("d:\\Ho\0ard\x01\x02\xff", 12), ""},
        {"two lines", "d:\\Hoard\nd:\\Other", ""},
        {"very long", "d:\\" + QByteArray(100000, 'a'), ""},
        {"relative", "Hoard", ""},
        {"a host path on no drive", "/nowhere-korvane-knows/Hoard", ""},
    };
    // The binary case has a NUL inside the path and is refused by the control-character check; the
    // very long case exceeds the 4096-byte limit before any decoding is done.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(markerFolder(c.content, env.fs), c.folder);
    }
    // Read from the drive's root, an ignored marker leaves no companion.
    env.fs.createFolder("c:\\ClipDocs");
    // 5000 NULs: btnGetPghdLoc reads at most 4097 bytes, and markerFolder refuses those as longer
    // than the limit, so the start behaves as if there were no companion.
    write("d:\\xxpghd.txt", QByteArray(5000, '\0'));
    start();
    expectNoErrors();
    EXPECT_EQ(m->findOtherPrograms().fldPagehoardLoc, "\\ClipDocs");
    EXPECT_FALSE(m->findOtherPrograms().cbPagehoard);
    EXPECT_EQ(directories(), QStringList{"c:\\qorawork"});
}

// Without "hoardarchives.zip" the clip folder is still indexed, but btnInitArchive leaves the
// extractor closed and fopDelete empty. Extraction then writes nothing, and the exit moves no page
// to the trash.
TEST_F(ToolsTest, ACompanionWithoutArchiveHasItsClipsIndexedButNeitherRestoredNorDeleted) {
    installCompanion(false);
    start();
    EXPECT_TRUE(directories().contains("d:\\hoard\\clipdocs"));
    EXPECT_FALSE(m->archiving().cbPagehoardPresent);
    m->archiving().fldExtractTargetFile = "gone.htm";
    m->archiving().btnExtract();
    EXPECT_FALSE(env.fs.exists("d:\\Hoard\\ClipDocs\\gone.htm"));
    exitProgram();
    expectNoErrors();
    EXPECT_TRUE(env.fs.isFile("d:\\Hoard\\ClipDocs\\kept.htm"));
    EXPECT_TRUE(trashed().isEmpty());
}

// ---- Restoring from the archives ---------------------------------------------

TEST_F(ToolsTest, AClippedPageGoneFromDiskIsRestoredForTheBrowserAndTheConverter) {
    installCompanion();
    start();
    TfmArchiving& archive = m->archiving();
    // installCompanion put "gone.htm" only in the archive, so this extraction alone brings it onto
    // disk.
    archive.fldExtractTargetFile = "gone.htm";
    archive.btnExtract();
    EXPECT_EQ(read("d:\\hoard\\clipdocs\\gone.htm"), "<p>A quince orchard, clipped.</p>");
    EXPECT_TRUE(env.dialogs.messages.isEmpty()) << env.dialogs.messages.join("\n").toStdString();

    // The converter asks the archive for a page gone from disk, then makes its copy.
    env.fs.removeFile("d:\\hoard\\clipdocs\\gone.htm");
    TfmConv1& conv = m->conv1();
    conv.fldFilePath = "d:\\hoard\\clipdocs\\gone.htm";
    m->runStep([&] { conv.btnProcessExtraction(); });
    expectNoErrors();
    EXPECT_TRUE(env.fs.isFile("d:\\hoard\\clipdocs\\gone.htm"));
    EXPECT_EQ(env.fs.readLines(conv.fldNewFilePath).join(' ').trimmed(), "A quince orchard, clipped.");

    // A page in no archive: the message, and no copy.
    conv.fldFilePath = "d:\\hoard\\clipdocs\\never.htm";
    m->runStep([&] { conv.btnProcessExtraction(); });
    expectNoErrors();
    EXPECT_EQ(env.dialogs.messages, QStringList{"This file is no longer avialable, not even in the archives"});
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\never.txt"));
}

TEST_F(ToolsTest, AHostileOrDamagedArchiveIsToldAndTheProgramGoesOn) {
    installCompanion();
    // An entry whose name climbs out of the clip folder, written by renaming
    // a harmless entry of the same length in the archive's bytes.
    makeArchive("d:\\Hoard\\hoardarchives.zip", {{"xxxzzz.htm", "<p>evil</p>"}, {"fine.htm", "<p>fine</p>"}});
    QByteArray bytes = read("d:\\Hoard\\hoardarchives.zip");
    bytes.replace("xxxzzz.htm", "../zzz.htm");
    write("d:\\Hoard\\hoardarchives.zip", bytes);
    start();

    TfmArchiving& archive = m->archiving();
    // Asking for "zzz.htm" reaches the entry "../zzz.htm", which would land outside the clip
    // folder; the extractor names it in one message and writes nothing, neither in the clip folder
    // nor above it.
    archive.fldExtractTargetFile = "zzz.htm";
    m->runStep([&] { archive.btnExtract(); });
    expectNoErrors();
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_TRUE(env.dialogs.messages[0].contains("../zzz.htm: its name leads out of the folder"))
        << env.dialogs.messages[0].toStdString();
    EXPECT_FALSE(env.fs.exists("d:\\Hoard\\zzz.htm"));
    EXPECT_FALSE(env.fs.exists("d:\\Hoard\\ClipDocs\\zzz.htm"));

    // The next extraction still works; a damaged archive is told in turn.
    archive.fldExtractTargetFile = "fine.htm";
    m->runStep([&] { archive.btnExtract(); });
    EXPECT_EQ(read("d:\\hoard\\clipdocs\\fine.htm"), "<p>fine</p>");
    // Only a local-header signature followed by junk: it must come out as a second message, not as
    // an error.
    write("d:\\Hoard\\hoardarchives.zip", "PK\x03\x04 and then nothing of use");
    m->runStep([&] { archive.btnExtract(); });
    expectNoErrors();
    ASSERT_EQ(env.dialogs.messages.size(), 2);
    EXPECT_TRUE(env.dialogs.messages[1].contains("the archive cannot be read")) << env.dialogs.messages[1].toStdString();
}

TEST_F(ToolsTest, AMailTextIsExtractedFromTheMailArchiveByItsName) {
    start();
    // "17[ol].txt" and "170[ol].txt" share a prefix; the listing below shows that only the exact
    // name is extracted.
    makeArchive("c:\\Korvane\\OLArchives.zip", {{"17[ol].txt", "From: Accounts\nBudget figures\n"},
                                                 {"170[ol].txt", "another message"}});
    TfmZorXtractor& x = m->zorXtractor();
    x.btnSetArchiveInfo();
    EXPECT_EQ(x.fldExtractDirectory, "c:\\Korvane\\OLExtracts");
    EXPECT_TRUE(env.fs.isDir("c:\\Korvane\\OLExtracts"));
    x.fldEmailTargetFile = "17[ol].txt";
    x.btnExtractEmailFile();
    EXPECT_EQ(read(x.fldExtractDirectory + "\\17[ol].txt"), "From: Accounts\nBudget figures\n");
    EXPECT_EQ(env.fs.listFiles(x.fldExtractDirectory, ";*.*"), QStringList{"17[ol].txt"});
    EXPECT_TRUE(env.dialogs.messages.isEmpty());

    // A number the archive does not hold gives nothing and says nothing; the
    // browser then tells the text does not exist.
    x.fldEmailTargetFile = "18[ol].txt";
    x.btnExtractEmailFile();
    EXPECT_TRUE(env.dialogs.messages.isEmpty());
    EXPECT_FALSE(env.fs.exists(x.fldExtractDirectory + "\\18[ol].txt"));

    // Without the archive the step tells why and the program goes on.
    env.fs.removeFile("c:\\Korvane\\OLArchives.zip");
    x.btnSetArchiveInfo();
    x.fldEmailTargetFile = "17[ol].txt";
    m->runStep([&] { x.btnExtractEmailFile(); });
    expectNoErrors();
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_TRUE(env.dialogs.messages[0].contains("c:\\Korvane\\OLArchives.zip")) << env.dialogs.messages[0].toStdString();
}

// ---- The clean-up at exit ------------------------------------------------------

TEST_F(ToolsTest, ExitKeepsOrDeletesTheConvertedCopiesByTheTenureAndAlwaysRemovesTheExtracts) {
    // Tenure 0 keeps the converted copies in the working folder, 1 deletes them; the extracts are
    // removed in both cases.
    const struct {
        int tenure;
        QStringList left;
    } cases[] = {
        {0, {"a.txt", "b.txt"}},  // "Save converted"
        {1, {}},                  // "Delete converted"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenure);
        TestEnv world;
        Modules& modules = world.start();
        modules.greetings().activate();
        // rgConversionStatusClick is called only when the setting differs from the value the fresh
        // environment starts with.
        if (modules.settings().rgConversionStatus != c.tenure)
            modules.settings().rgConversionStatusClick(c.tenure);
        // Empty files are enough, since only their presence is checked.
        for (const char* name : {"c:\\qorawork\\a.txt", "c:\\qorawork\\b.txt", "c:\\Korvane\\OLExtracts\\17[ol].txt"}) {
            QFile f(world.host(name));
            world.fs.createFolder(dosFolderPart(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // An inner folder checks that the working folder's clean-up deletes files only.
        world.fs.createFolder("c:\\qorawork\\inner");
        modules.runStep([&] { modules.greetings().lblExitClick(); });
        EXPECT_TRUE(world.dialogs.errors.isEmpty()) << world.dialogs.errors.join("\n").toStdString();
        EXPECT_TRUE(world.dialogs.messages.isEmpty()) << world.dialogs.messages.join("\n").toStdString();
        EXPECT_EQ(world.fs.listFiles("c:\\qorawork", ";*.*"), c.left);
        // Files only: the folder and what is in folders inside it stay.
        EXPECT_TRUE(world.fs.isDir("c:\\qorawork\\inner"));
        EXPECT_FALSE(world.fs.exists("c:\\Korvane\\OLExtracts"));
        // Deleted for good, not into the trash.
        EXPECT_FALSE(QDir(world.trashHost + "/Trash/files").exists());
    }
}

TEST_F(ToolsTest, WhatTheCleanUpCannotRemoveStaysWithoutAWord) {
    start();
    // An extraction folder that still holds a folder cannot be removed.
    env.fs.createFolder("c:\\Korvane\\OLExtracts\\kept");
    write("c:\\Korvane\\OLExtracts\\1[ol].txt", "mail");
    m->fileKiller().btnKillExtracts();
    EXPECT_TRUE(env.fs.isDir("c:\\Korvane\\OLExtracts\\kept"));
    EXPECT_FALSE(env.fs.exists("c:\\Korvane\\OLExtracts\\1[ol].txt"));
    // Missing folders: nothing to do.
    env.fs.removeTree("c:\\Korvane\\OLExtracts");
    env.fs.removeTree("c:\\qorawork");
    // With both folders gone, each step returns before it lists or deletes anything.
    m->fileKiller().btnKillFiles();
    m->fileKiller().btnKillExtracts();
    EXPECT_TRUE(env.dialogs.messages.isEmpty());
    EXPECT_TRUE(env.dialogs.errors.isEmpty());
}

TEST_F(ToolsTest, ExitMovesTheCompanionsClippedPagesToTheTrash) {
    installCompanion();
    start();
    exitProgram();
    expectNoErrors();
    EXPECT_TRUE(env.dialogs.messages.isEmpty()) << env.dialogs.messages.join("\n").toStdString();
    // "*.htm" takes the longer ".html" too, as the shell's patterns do.
    EXPECT_EQ(trashed(), (QStringList{"kept.htm", "long.html"}));
    // "notes.txt" does not match the pattern, and the archive lies outside the clip folder, so
    // both stay.
    EXPECT_EQ(env.fs.listFiles("d:\\Hoard\\ClipDocs", ";*.*"), QStringList{"notes.txt"});
    EXPECT_TRUE(env.fs.isFile("d:\\Hoard\\hoardarchives.zip"));
}

// ---- Support and the shell ---------------------------------------------------

TEST_F(ToolsTest, EverySupportLabelShowsTheSupportWindowAndItsLinksOpen) {
    start();
    TfmSupport& support = m->support();
    // The support label of every window: support is hidden before each click, so visible() shows
    // that this click opened it.
    const std::function<void()> labels[] = {
        [&] { m->greetings().supportClick(); },  [&] { m->settings().supportClick(); },
        [&] { m->selectFiles().supportClick(); }, [&] { m->doIndexing().supportClick(); },
        [&] { m->browser().supportClick(); },
    };
    for (const auto& click : labels) {
        support.hide();
        click();
        EXPECT_TRUE(support.visible());
    }

    // Moving to d: first lets the check after the e-mail link see the base folder made current
    // again.
    env.fs.setCurrentDir("d:\\");
    support.lblEmailClick();
    EXPECT_EQ(env.fs.currentDir(), "c:\\Korvane");
    support.lblPhoneClick();
    support.imgPictureClick();
    support.lblTutorialClick();
    // The addresses come in click order: mail, contact page, home page, then the tutorial file in
    // the base folder.
    EXPECT_EQ(env.shell.opened, (QStringList{"mailto:support@korvane.example?subject=Korvane%20support",
                                            "https://korvane.example/contact", "https://korvane.example/",
                                            "c:\\Korvane\\Getting Started With Korvane.htm"}));
    support.lblCloseClick();
    EXPECT_FALSE(support.visible());
}

// A WebPage that records the addresses it is asked to show instead of loading them.
class RecordingPage : public WebPage {
public:
    void navigate(const QUrl& address) override { visited << address; }
    QList<QUrl> visited;
};

TEST_F(ToolsTest, WhatNoProgramOpensTheWebViewShowsInsteadOfFailing) {
    start();
    RecordingPage page;
    m->browser().setPage(&page);
    // No program is registered for ".htm" files, web addresses or mail addresses, so the shell
    // cannot open any of them itself.
    env.shell.unregistered = {".htm", ".doc", "https:", "mailto:"};

    m->runStep([&] { m->greetings().lblTutorialClick(); });
    m->runStep([&] { m->support().lblPhoneClick(); });
    expectNoErrors();
    EXPECT_TRUE(m->browser().visible());
    // The tutorial reaches the browser's page as a file URL of its host path, and the contact page
    // by its own address.
    EXPECT_EQ(page.visited, (QList<QUrl>{QUrl::fromLocalFile(env.host(m->greetings().tutorialPath)),
                                         QUrl("https://korvane.example/contact")}));

    // What the web view does not show still fails, with the shell's message.
    write("c:\\docs\\report.doc", "x");
    m->runStep([&] { m->shell().openDocument("c:\\docs\\report.doc"); });
    m->runStep([&] { m->support().lblEmailClick(); });
    // A ".doc" file and a mail address are not shown in the web view and fail with the shell's
    // message; the page still has only its two earlier visits.
    EXPECT_EQ(env.dialogs.errors, (QStringList{"No program is registered to open c:\\docs\\report.doc.",
                                               "No program is registered to open mailto:support@korvane.example?subject=Korvane%20support."}));
    EXPECT_EQ(page.visited.size(), 2);
    // Detaches the page before it goes out of scope at the end of the test.
    m->browser().setPage(nullptr);
}

}  // namespace
}  // namespace kv
