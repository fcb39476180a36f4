// Indexing runs over real folders: the scan, the conversions, the long-line
// treatment and the indexer working together.
#include "collection/tfmselectfiles.h"
#include "collection/tfmsetfiles.h"
#include "conversion/tfmconv1.h"
#include "conversion/tfmindexing.h"
#include "conversion/tfmlargefileconvertor.h"
#include "index/tfmdoindexing.h"
#include "platform/office/fakes.h"
#include "platform/store/table.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kv {
namespace {

using Kind = TfmSettings::Kind;

// The folder of document fixtures comes from the KV_OFFICE_TESTDATA macro; copyFixture joins it
// with a file name.
const QString kFixtures = QStringLiteral(KV_OFFICE_TESTDATA);

// Each test starts the environment and activates the greetings screen. Tests that need a fake or
// named converter stop the environment, install a word server, and start again.
class RunTest : public ::testing::Test {
protected:
    void start() {
        m = &env.start();
        m->greetings().activate();
    }
    void SetUp() override { start(); }

    void choose(std::initializer_list<Kind> kinds, const QString& other = {}) {
        // kindClick toggles a kind, so each kind is listed once; btnInitKV then applies the kinds
        // and the other extensions.
        for (Kind k : kinds)
            m->settings().kindClick(k);
        m->settings().setOtherExtensions(other);
        m->settings().btnInitKV();
    }
    void registerFolder(const QString& folder) {
        env.fs.createFolder(folder);
        TfmSelectFiles& sf = m->selectFiles();
        sf.dirsChange(folder);
        sf.squashAddDirectoryClick();
    }
    void write(const QString& path, const QByteArray& bytes) {
        // The folder part is created first, since a file cannot be written into a missing folder.
        env.fs.createFolder(dosFolderPart(path));
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void copyFixture(const QString& name, const QString& path) {
        env.fs.createFolder(dosFolderPart(path));
        // QFile::copy does not overwrite an existing file, so any old copy is removed first.
        QFile::remove(env.host(path));
        ASSERT_TRUE(QFile::copy(kFixtures + "/" + name, env.host(path)));
    }
    // Sets a file's modification time, which btnUpdateIndex compares with the stored time.
    void setModified(const QString& path, const QDateTime& when) {
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // The run goes through runStep, so an error it throws ends as an entry in env.dialogs.errors.
    void run() { m->runStep([&] { m->selectFiles().btnIndexing(); }); }

    // The file numbers in a word's posting list, in order.
    QStringList postings(const QString& word) {
        Table t("ix");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        // References holds the file numbers separated by spaces, and a missing word gives an empty
        // list.
        const QStringList ids =
            t.findKey(word) ? t.field("References").toString().split(u' ', Qt::SkipEmptyParts)
                            : QStringList();
        t.close();
        return ids;
    }
    // A field of a file's row; "absent" when the file has none.
    QVariant file(const QString& path, const char* field) {
        Table t("Files");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        // The key is lower-cased because btnCreateFilesDB stores lower-case paths.
        const QVariant v = t.findKey(path.toLower()) ? t.field(field) : QVariant("absent");
        t.close();
        return v;
    }
    QString id(const QString& path) { return file(path, "ID").toString(); }

    TestEnv env;
    Modules* m = nullptr;
};

TEST_F(RunTest, DocumentsAreConvertedOrIndexedInPlaceUnderTheirOwnNumbers) {
    choose({Kind::Word, Kind::Text, Kind::HTML}, "odt");
    registerFolder("c:\\docs");
    copyFixture("report.doc", "c:\\docs\\report.doc");
    copyFixture("report.docx", "c:\\docs\\annual.docx");
    copyFixture("report.odt", "c:\\docs\\minutes.odt");
    write("c:\\docs\\notes.txt", "Notes about barley and rye\n");
    write("c:\\docs\\page.html", "<html><head><title>Harbour</title></head><body>Ferry times</body></html>\n");
    run();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();

    // Five documents make five conversion lines, and the copies made during the run are not on the
    // list.
    EXPECT_EQ(m->setFiles().memChosen.size(), 5);
    EXPECT_TRUE(env.fs.isFile("c:\\qorawork\\report.txt"));
    const QStringList harvest = postings("harvest");
    for (const char* doc : {"c:\\docs\\report.doc", "c:\\docs\\annual.docx", "c:\\docs\\minutes.odt"})
        EXPECT_TRUE(harvest.contains(id(doc))) << doc;
    // Each of the three converted fixtures contains the word, so its posting list has three
    // numbers.
    EXPECT_EQ(postings("z\u00fcrich").size(), 3);
    EXPECT_EQ(postings("rye"), QStringList{id("c:\\docs\\notes.txt")});
    // An .html page is stripped into a copy like an .htm page: its words are
    // found, its markup is not.
    EXPECT_EQ(postings("ferry"), QStringList{id("c:\\docs\\page.html")});
    EXPECT_TRUE(postings("title").isEmpty());
    EXPECT_TRUE(postings("body").isEmpty());
    // The stripped copy of the page is the .htxt file in the working folder.
    EXPECT_TRUE(env.fs.isFile("c:\\qorawork\\page.htxt"));
    // Every file of the run is done; the copies have rows of their own.
    for (const char* doc : {"c:\\docs\\report.doc", "c:\\docs\\annual.docx", "c:\\docs\\notes.txt"})
        EXPECT_EQ(file(doc, "NeedsIndex"), QVariant(false)) << doc;
    EXPECT_EQ(file("c:\\qorawork\\report.txt", "NeedsIndex"), QVariant(false));
    EXPECT_EQ(m->doIndexing().lblStatus, "Status: Done");
    EXPECT_TRUE(m->doIndexing().unreadableFiles.isEmpty());

    // Nothing new: no row added, nothing converted or indexed.
    const int rows = env.rows("Files");
    // The second run finds no new paths and no rows marked NeedsIndex, so the driver's list is
    // empty.
    run();
    EXPECT_EQ(env.rows("Files"), rows);
    EXPECT_TRUE(m->indexing().mem2BIndexed.isEmpty());
    EXPECT_EQ(m->doIndexing().fldBytesProcessed, "No new files");
}

TEST_F(RunTest, WorkbooksWaitForTheConversionsAtExit) {
    choose({Kind::Excel});
    registerFolder("c:\\sheets");
    copyFixture("budget.xls", "c:\\sheets\\budget.xls");
    run();
    // The workbook is not put on the conversion list, so NeedsIndex stays true.
    EXPECT_EQ(file("c:\\sheets\\budget.xls", "NeedsIndex"), QVariant(true));
    EXPECT_TRUE(m->indexing().mem2BIndexed.isEmpty());
}

TEST_F(RunTest, TheWorkingFolderAndADriveRootAreScanned) {
    choose({Kind::Text});
    // A drive root is registered, and a text file placed directly in the working folder is also
    // picked up, because btnGetDirs always adds that folder.
    registerFolder("d:\\");
    write("d:\\x.txt", "rootword\n");
    write("c:\\qorawork\\placed.txt", "placedword\n");
    run();
    EXPECT_EQ(postings("rootword"), QStringList{id("d:\\x.txt")});
    EXPECT_EQ(file("d:\\x.txt", "FileName"), QVariant("d:\\x.txt"));
    EXPECT_EQ(postings("placedword"), QStringList{id("c:\\qorawork\\placed.txt")});
}

TEST_F(RunTest, NewAndChangedRebuildsTheCopyOfAChangedDocument) {
    FakeWordServer word;
    env.stop();
    env.wordServer = &word;
    start();
    choose({Kind::Word});
    // Strategy 1, "New and changed", makes each run call btnUpdateIndex before the scan.
    m->settings().rgIndexWhatClick(1);
    registerFolder("c:\\docs");
    write("c:\\docs\\plan.doc", "first");
    word.documents[env.host("c:\\docs\\plan.doc")] = {"alpha draft"};
    setModified("c:\\docs\\plan.doc", QDateTime::currentDateTime().addDays(-2));
    run();
    EXPECT_EQ(postings("alpha"), QStringList{id("c:\\docs\\plan.doc")});

    word.documents[env.host("c:\\docs\\plan.doc")] = {"omega final"};
    // A time 60 seconds ahead differs from the stored one. The document is marked again, is the
    // only one chosen, and is converted a second time, which makes two calls.
    setModified("c:\\docs\\plan.doc", QDateTime::currentDateTime().addSecs(60));
    run();
    EXPECT_EQ(m->setFiles().memChosen, QStringList{id("c:\\docs\\plan.doc")});
    EXPECT_EQ(postings("omega"), QStringList{id("c:\\docs\\plan.doc")});
    EXPECT_EQ(word.calls.size(), 2);
}

// Documents whose copies would have one name (the same name in two folders,
// two kinds of one name) each get a copy of their own, under names that stay
// from run to run.
TEST_F(RunTest, DocumentsOfOneNameGetCopiesOfTheirOwn) {
    FakeWordServer word;
    env.stop();
    env.wordServer = &word;
    start();
    choose({Kind::Word, Kind::RichText});
    registerFolder("c:\\a");
    registerFolder("c:\\b");
    const QDateTime earlier = QDateTime::currentDateTime().addDays(-1);
    // All three documents would make a copy named x.txt.
    for (const char* doc : {"c:\\a\\x.doc", "c:\\b\\x.doc", "c:\\b\\x.rtf"}) {
        write(doc, doc == QString("c:\\b\\x.rtf") ? "{\\rtf1 cherry\\par}" : "x");
        setModified(doc, earlier);
    }
    word.documents[env.host("c:\\a\\x.doc")] = {"apricot"};
    word.documents[env.host("c:\\b\\x.doc")] = {"banana"};
    run();
    EXPECT_EQ(postings("apricot"), QStringList{id("c:\\a\\x.doc")});
    EXPECT_EQ(postings("banana"), QStringList{id("c:\\b\\x.doc")});
    EXPECT_EQ(postings("cherry"), QStringList{id("c:\\b\\x.rtf")});
    QStringList copies = env.fs.listFiles("c:\\qorawork", "*.txt");
    copies.sort();
    // Three distinct names come out: x.txt, x~2.txt and x~3.txt.
    EXPECT_EQ(copies, (QStringList{"x.txt", "x~2.txt", "x~3.txt"}));

    // Changed documents keep their copies' names; each copy is made again
    // from its own document.
    word.documents[env.host("c:\\b\\x.doc")] = {"blueberry"};
    for (const char* doc : {"c:\\a\\x.doc", "c:\\b\\x.doc", "c:\\b\\x.rtf"})
        setModified(doc, QDateTime::currentDateTime().addSecs(60));
    // With every document changed, the second run rebuilds the copies under the same three names
    // and adds none.
    m->settings().rgIndexWhatClick(1);
    run();
    EXPECT_EQ(postings("blueberry"), QStringList{id("c:\\b\\x.doc")});
    EXPECT_EQ(env.fs.listFiles("c:\\qorawork", "*.txt").size(), 3);
}

TEST_F(RunTest, ReBrokenCopiesDropEmptyAndTabStartedLines) {
    FakeWordServer word;
    env.stop();
    env.wordServer = &word;
    start();
    choose({Kind::Word});
    registerFolder("c:\\docs");
    write("c:\\docs\\memo.doc", "x");
    word.documents[env.host("c:\\docs\\memo.doc")] = {"first line", "", "\tindented", " spaced",
                                                     QString(200, u'w') + " tail"};
    run();
    const QStringList copy = env.fs.readLines("c:\\qorawork\\memo.txt");
    // The empty line and the tab-started line are dropped, and " spaced" is kept. The 200 w's are
    // broken into 80, 80 and 40 plus " tail".
    EXPECT_EQ(copy, (QStringList{"first line", " spaced", QString(80, u'w'), QString(80, u'w'),
                                 QString(40, u'w') + " tail"}));
}

TEST(ConversionLine, TakesNumberPathAndKind) {
    const struct {
        QString line, number, path, kind;
    } cases[] = {
        {"[17]*c:\\docs\\report.doc$", "17", "c:\\docs\\report.doc", "doc"},
        {"[3]*c:\\price$list\\x.PDF$", "3", "c:\\price$list\\x.PDF", "pdf"},
        {"[12]*c:\\x.html$", "12", "c:\\x.html", "htm"},   // pages of every spelling are pages
        {"[13]*c:\\X.XHTML$", "13", "c:\\X.XHTML", "htm"},
        {"[14]*c:\\x.shtm$", "14", "c:\\x.shtm", "htm"},
    };
    for (const auto& c : cases) {
        const ConversionLine l = ConversionLine::parse(c.line);
        EXPECT_EQ(l.number, c.number);
        EXPECT_EQ(l.path, c.path);
        EXPECT_EQ(l.kind, c.kind);
    }
}

TEST_F(RunTest, ADocumentInAFolderWithADollarIsIndexed) {
    write("c:\\price$list\\cheap.txt", "bargain\n");
    // The driver's list is filled directly, so the scan is skipped and the number 7 is used as
    // given.
    m->indexing().mem2BIndexed = {"[7]*c:\\price$list\\cheap.txt$"};
    m->indexing().btnDoConversions();
    EXPECT_EQ(postings("bargain"), QStringList{"7"});
    EXPECT_EQ(m->conv1().fldFilePath, "c:\\price$list\\cheap.txt");
}

// Text files of `size` bytes whose lines are `width` characters, but for one
// line (1-based) of `longWidth`.
QByteArray textOf(int size, int width, int longLine = 0, int longWidth = 0) {
    QByteArray text;
    for (int n = 1; text.size() < size; ++n) {
        QByteArray line(n == longLine ? longWidth : width, 'a');
        for (int i = 6; i < line.size(); i += 7)
            line[i] = ' ';
        text += line + '\n';
    }
    text.truncate(size);
    return text;
}

TEST_F(RunTest, LongLinedTextsGetAReBrokenCopyWhoseWordsAreIndexed) {
    choose({Kind::Text});
    registerFolder("c:\\t");
    write("c:\\t\\verse.txt", textOf(50000, 100));
    QByteArray prose = textOf(50000, 100, 80, 300);
    const int lineStart = 79 * 101;
    prose.replace(lineStart + 280, 8, "faraway ");
    write("c:\\t\\prose.txt", prose);
    write("c:\\t\\exact.txt", textOf(32000, 100, 5, 300));
    write("c:\\t\\edge.txt", textOf(40000, 100, 101, 240));
    run();

    // verse (no long line) and exact get no copy, while edge and prose get one. The copy of verse
    // has no row in Files.
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\verse.txt"));
    EXPECT_EQ(file("c:\\qorawork\\verse.txt", "FileName"), QVariant("absent"));
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\exact.txt"));
    EXPECT_TRUE(env.fs.exists("c:\\qorawork\\edge.txt"));
    ASSERT_TRUE(env.fs.exists("c:\\qorawork\\prose.txt"));
    EXPECT_EQ(file("c:\\qorawork\\prose.txt", "NeedsIndex"), QVariant(false));
    // A word beyond column 255 of the long line is found under the document.
    EXPECT_EQ(postings("faraway"), QStringList{id("c:\\t\\prose.txt")});
    // All four documents are found, and no copy appears under a number of its own.
    EXPECT_EQ(postings("aaaaaa"), (QStringList{id("c:\\t\\edge.txt"), id("c:\\t\\exact.txt"),
                                               id("c:\\t\\prose.txt"), id("c:\\t\\verse.txt")}));
}

TEST_F(RunTest, UnreadableDocumentsArePassedOverAndCounted) {
    choose({Kind::Word}, "bin");
    registerFolder("c:\\docs");
    QFile fixture(kFixtures + "/report.doc");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // A good document cut to its first 3000 bytes.
    write("c:\\docs\\cut.doc", fixture.readAll().left(3000));
    write("c:\\docs\\blob.bin", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12) + QByteArray(500, '\0'));
    copyFixture("report.doc", "c:\\docs\\good.doc");
    run();
    // Unreadable files raise no error dialog. They are listed by unreadableList, which with a
    // limit of 1 shows the first name and "... and 1 more".
    EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    EXPECT_EQ(m->doIndexing().unreadableList(20),
              (QStringList{"c:\\docs\\blob.bin", "c:\\docs\\cut.doc"}));
    EXPECT_EQ(m->doIndexing().unreadableList(1),
              (QStringList{"c:\\docs\\blob.bin", "... and 1 more"}));
    EXPECT_EQ(postings("harvest"), QStringList{id("c:\\docs\\good.doc")});
    EXPECT_TRUE(postings("elf").isEmpty());
    // Both unreadable files are marked done, so the next run does not try them again.
    for (const char* doc : {"c:\\docs\\cut.doc", "c:\\docs\\blob.bin"})
        EXPECT_EQ(file(doc, "NeedsIndex"), QVariant(false)) << doc;
}

TEST_F(RunTest, AMissingConverterEndsTheRunWithItsMessage) {
    // The converter program is looked up by a name that does not exist, so the conversion fails.
    RealWordServer word(QStringLiteral("no-such-antiword"));
    env.stop();
    env.wordServer = &word;
    start();
    choose({Kind::Word});
    registerFolder("c:\\docs");
    copyFixture("report.doc", "c:\\docs\\report.doc");
    run();
    ASSERT_EQ(env.dialogs.errors.size(), 1);
    EXPECT_TRUE(env.dialogs.errors[0].contains("antiword")) << env.dialogs.errors[0].toStdString();
    // The run ended before btnMarkIneligible, so the document stays marked for the next run.
    EXPECT_EQ(file("c:\\docs\\report.doc", "NeedsIndex"), QVariant(true));
}

TEST_F(RunTest, PathsLongerThanTheTableKeepsAreLeftOutAndNamed) {
    choose({Kind::Text});
    // The folder is 130 characters long. "\short.txt" brings the path to 140 and "\a rather long
    // name.txt" brings it to 153, against a FileName width of 150.
    const QString folder = "c:\\" + QString(127, u'f');
    registerFolder(folder);
    write(folder + "\\short.txt", "kept\n");
    write(folder + "\\a rather long name.txt", "lost\n");
    run();
    EXPECT_TRUE(env.dialogs.errors.isEmpty());
    // The left-out path is reported in a message, not in an error.
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_TRUE(env.dialogs.messages[0].contains("a rather long name.txt"));
    EXPECT_TRUE(env.dialogs.messages[0].contains("150"));
    EXPECT_EQ(postings("kept").size(), 1);
    EXPECT_TRUE(postings("lost").isEmpty());
    run();  // and the next run goes through as well
    // The long file never gets a row and the counters start again at zero, so the second run names
    // it again.
    EXPECT_EQ(env.dialogs.messages.size(), 2);
    EXPECT_TRUE(env.dialogs.errors.isEmpty());
}

}  // namespace
}  // namespace kv
