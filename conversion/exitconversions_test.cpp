// The conversions at exit: workbooks, presentations and mail turned into text
// files, indexed by a full run and renamed in the file table; damaged
// documents passed over; the mail archive and the mail folder.
#include "collection/tfmselectfiles.h"
#include "conversion/tfmconversioncontrol.h"
#include "conversion/tfmconvertexcel.h"
#include "conversion/tfmkvppt.h"
#include "conversion/tfmlargefileconvertor.h"
#include "conversion/tfmoutlook.h"
#include "conversion/tfmtranslatefiles.h"
#include "platform/office/fakes.h"
#include "platform/store/table.h"
#include "platform/zip/ziparchive.h"
#include "shell/testenv.h"
#include "shell/tfmgreetings.h"
#include "shell/tfmsettings.h"
#include "tools/tfmfinishing.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kv {
namespace {

using Kind = TfmSettings::Kind;

// The fixture folder is set at build time through the KV_OFFICE_TESTDATA definition.
const QString kFixtures = QStringLiteral(KV_OFFICE_TESTDATA);

QByteArray fixtureBytes(const QString& name) {
    QFile f(kFixtures + "/" + name);
    // A missing fixture fails the test, but the call still returns the empty bytes of an unopened
    // file.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// A mail message as a mail program stores it.
QByteArray mailMessage(const QString& id, const QString& subject, const QString& body,
                       const QString& to = "Ann <ann@example.org>") {
    // The sender and the fixed date make every mail name read "Accounts 3/12/03".
    QByteArray m = "From: Accounts <accounts@example.org>\n";
    // An empty to or subject drops that header entirely, which is how the no-recipient and
    // no-subject messages are made.
    if (!to.isEmpty())
        m += "To: " + to.toUtf8() + "\n";
    if (!subject.isEmpty())
        m += "Subject: " + subject.toUtf8() + "\n";
    // The blank line after Message-ID ends the headers, and the body follows it.
    m += "Date: Wed, 12 Mar 2003 12:00:00 +0000\nMessage-ID: <" + id.toUtf8() + ">\n\n" + body.toUtf8() + "\n";
    return m;
}

// Each test starts from a fresh environment with the greetings window active. restart stops and
// starts the same environment on the same files and tables, standing in for the program's next
// run.
class ExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed US English locale makes dates read 3/12/03; TearDown restores the system locale
        // for later tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        start();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    void start() {
        // m belongs to the running environment and is renewed by every start, so a server placed
        // in env after env.stop is used from the next start on.
        m = &env.start();
        m->greetings().activate();
    }
    void restart() {
        env.stop();
        start();
    }

    void choose(std::initializer_list<Kind> kinds) {
        // Only unticked kinds are clicked, so choosing a kind that is already ticked leaves it
        // ticked; btnInitKV then applies the choice.
        for (Kind k : kinds)
            if (!m->settings().box(k))
                m->settings().kindClick(k);
        m->settings().btnInitKV();
    }
    void registerFolder(const QString& folder) {
        env.fs.createFolder(folder);
        m->selectFiles().dirsChange(folder);
        m->selectFiles().squashAddDirectoryClick();
    }
    void write(const QString& path, const QByteArray& bytes) {
        // The parent folder is made first, and the DOS path is mapped to its host file through
        // env.host.
        env.fs.createFolder(dosFolderPart(path));
        QFile f(env.host(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void copyFixture(const QString& name, const QString& path) { write(path, fixtureBytes(name)); }
    // A message in the home folder's Maildir (its root is the Inbox).
    void deliver(const QString& fileName, const QByteArray& message) {
        // The message goes into cur, and new and tmp are made too, so c:\Maildir has all three
        // Maildir subfolders.
        write("c:\\Maildir\\cur\\" + fileName, message);
        env.fs.createFolder("c:\\Maildir\\new");
        env.fs.createFolder("c:\\Maildir\\tmp");
    }
    // Scans the registered folders, so that the Office documents have rows.
    void scan() { m->runStep([&] { m->selectFiles().btnIndexing(); }); }
    void exitProgram() { m->runStep([&] { m->greetings().lblExitClick(); }); }

    QStringList postings(const QString& word) {
        // Each call opens the index table afresh, so it sees what the exit wrote. References holds
        // the file IDs separated by spaces, and a word with no key gives an empty list.
        Table t("ix");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        const QStringList ids =
            t.findKey(word) ? t.field("References").toString().split(u' ', Qt::SkipEmptyParts) : QStringList();
        t.close();
        return ids;
    }
    QVariant file(const QString& path, const char* field) {
        Table t("Files");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        // A missing row gives the string "absent", so a test can tell a missing row from a false
        // or empty field.
        const QVariant v = t.findKey(path) ? t.field(field) : QVariant("absent");
        t.close();
        return v;
    }
    QString id(const QString& name) { return file(name, "ID").toString(); }
    // Every FileName of the file table that starts with `prefix`.
    QStringList namesStartingWith(const QString& prefix) {
        Table t("Files");
        t.setDatabaseName(env.host(env.baseFolder));
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            if (t.field("FileName").toString().startsWith(prefix))
                names.append(t.field("FileName").toString());
        t.close();
        return names;
    }
    QStringList workingFiles(const QString& marker) {
        QStringList found;
        // Passing "[" as the marker catches the bracketed working copies such as budget[ex].txt.
        for (const QString& name : env.fs.listFiles("c:\\qorawork", ";*.txt"))
            if (name.contains(marker))
                found.append(name);
        return found;
    }
    QString archive() const { return env.host("c:\\Korvane\\OLArchives.zip"); }

    TestEnv env;
    Modules* m = nullptr;
};

// ---- The reading rules of workbooks ---------------------------------------

TEST(WorkbookTexts, ReadsColumnsAndSheetsWithinTheBlankRunLimits) {
    using Sheet = FakeExcelServer::Sheet;
    // Each case gives the sheets of one fake workbook and the texts workbookTexts must return.
    const struct {
        const char* what;
        QList<Sheet> sheets;
        // The expectations require texts de-duplicated without regard to case, with the first one
        // met kept, and listed in alphabetical order.
        QStringList texts;
    } cases[] = {
        {"Total in A1 and C5 of two sheets and total in B2: the first met stays",
         {{"One", {{"A1", "Total"}, {"B2", "total"}}}, {"Two", {{"C5", "Total"}, {"A2", "apple"}}}},
         {"apple", "Total"}},
        {"data from row 21 of column A and nowhere else", {{"S", {{"A21", "late"}}}}, {}},
        {"data only in column V, the 22nd", {{"S", {{"V1", "far"}}}}, {}},
        {"row 20 after 19 empty cells is still read", {{"S", {{"A20", "twenty"}}}}, {"twenty"}},
        {"column T after 19 empty columns is still read", {{"S", {{"T1", "tee"}}}}, {"tee"}},
        {"a gap of 19 cells keeps the column going", {{"S", {{"B1", "b1"}, {"B21", "b21"}, {"B41", "b41"}}}},
         {"b1", "b21", "b41"}},
        {"an empty sheet ends only itself", {{"Empty", {}}, {"Full", {{"A1", "kept"}}}}, {"kept"}},
        {"unreadable cells show (N/A)", {{"S", {{"A1", "(N/A)"}}}}, {"(N/A)"}},
    };
    const QStringList columns = excelColumnNames();
    // The limits: reaching A21 needs 20 empty cells above it and V needs 21 empty columns before
    // it, so neither is read; A20 and T1 follow 19 empty cells and are read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeExcelServer excel;
        // The fake keys workbooks by path, and openWorkbook picks which one workbookTexts reads.
        excel.workbooks["/w.xls"] = c.sheets;
        excel.openWorkbook("/w.xls");
        EXPECT_EQ(workbookTexts(excel, columns), c.texts);
    }
    ASSERT_EQ(columns.size(), 256);
    // The names run A to Z, then AA onward, ending at IV as the 256th.
    EXPECT_EQ(columns[25], "Z");
    EXPECT_EQ(columns[26], "AA");
    EXPECT_EQ(columns.last(), "IV");
}

// ---- The text files ---------------------------------------------------------

TEST_F(ExitTest, WorkbooksAndPresentationsGiveTextFilesNamingTheirOriginals) {
    choose({Kind::Excel, Kind::PowerPoint});
    registerFolder("c:\\docs");
    registerFolder("c:\\talks");
    copyFixture("budget.xls", "c:\\docs\\budget.xls");
    copyFixture("talk.ppt", "c:\\talks\\talk.ppt");
    scan();

    // The two converters are run straight from their modules, without an exit.
    m->kvppt().btnNext();
    m->convertExcel().btnInitExcel();
    RealExcelServer excel;
    // The expected lines come from the real reader on the fixture itself, so the text file must be
    // its "[[path]]" line followed by exactly those texts.
    excel.openWorkbook(kFixtures + "/budget.xls");
    const QStringList budget = env.fs.readLines("c:\\qorawork\\budget[ex].txt");
    EXPECT_EQ(budget, QStringList{"[[c:\\docs\\budget.xls]]"} + workbookTexts(excel, excelColumnNames()));
    EXPECT_EQ(budget.count("Total"), 1);
    EXPECT_TRUE(budget.contains("Second sheet text"));
    EXPECT_EQ(env.fs.readLines("c:\\qorawork\\talk[pt].txt"),
              (QStringList{"[[c:\\talks\\talk.ppt]]", "Harvest Talk", "Autumn results for Zürich", "Yields by crop",
                           "Barley rose by 5%", "Oats fell {sharply}", "Source: field survey"}));
    // No rtf files are left in the working folder.
    EXPECT_EQ(QDir(env.host("c:\\qorawork")).entryList({"*.rtf"}, QDir::Files), QStringList{});
    // The originals are done; their text files wait for the indexing run.
    EXPECT_EQ(file("c:\\docs\\budget.xls", "NeedsIndex"), QVariant(false));
    EXPECT_EQ(file("c:\\talks\\talk.ppt", "NeedsIndex"), QVariant(false));

    // A cell text with a line break takes two lines.
    FakeExcelServer lines;
    // A swapped server takes effect only after the environment is stopped and started again.
    env.stop();
    env.excelServer = &lines;
    start();
    choose({Kind::Excel});
    write("c:\\docs\\lines.xls", "x");
    // The fake is keyed by host path, since that is the path the converter opens.
    lines.workbooks[env.host("c:\\docs\\lines.xls")] = {{"S", {{"A1", "first\r\nsecond"}, {"A2", "Alpha"}}}};
    scan();
    m->convertExcel().btnInitExcel();
    EXPECT_EQ(env.fs.readLines("c:\\qorawork\\lines[ex].txt"),
              (QStringList{"[[c:\\docs\\lines.xls]]", "Alpha", "first", "second"}));
}

// ---- The whole exit --------------------------------------------------------------

TEST_F(ExitTest, AnExitConvertsIndexesAndRenamesEveryOfficeItem) {
    choose({Kind::Excel, Kind::PowerPoint, Kind::Outlook});
    registerFolder("c:\\docs");
    registerFolder("c:\\talks");
    copyFixture("budget.xls", "c:\\docs\\budget.xls");
    // The xlsx and pptx fixtures hold the same words as their older forms, so one word finds both
    // items of a kind.
    copyFixture("budget.xlsx", "c:\\docs\\plan.xlsx");
    copyFixture("talk.ppt", "c:\\talks\\talk.ppt");
    copyFixture("talk.pptx", "c:\\talks\\deck.pptx");
    deliver("1000.a:2,S", mailMessage("one@example.org", "Budget", "Please find the gravel figures."));
    // No subject and no recipient give the "No subject stated -- kv" name and the "No recipients
    // specified" line.
    deliver("1001.b:2,S", mailMessage("two@example.org", "", "No subject, only quinces.", ""));
    scan();
    QList<std::pair<QString, QString>> shown;
    // A pair is recorded only while both labels are visible and only when the type changes, so
    // repaints of one type count once.
    QObject::connect(&m->finishing(), &Module::repaintRequested, [&] {
        const TfmFinishing& f = m->finishing();
        if (f.lblActivityVisible && f.lblTypeVisible && (shown.isEmpty() || shown.last().second != f.lblType))
            shown.append({f.lblActivity, f.lblType});
    });
    // The left edge is kept so it can be restored before the second exit, because an exit moves
    // the window to -2000.
    const int left = m->greetings().geometry.left();
    // The first activation made the mail folder and sized the mail's lines.
    EXPECT_TRUE(env.fs.isDir("c:\\Korvane\\OLMail"));
    EXPECT_EQ(m->outlook().memSizerWidth, m->largeFileConvertor().memInFileWidth);

    exitProgram();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    EXPECT_TRUE(env.dialogs.messages.isEmpty()) << env.dialogs.messages.join("\n").toStdString();
    EXPECT_EQ(shown, (QList<std::pair<QString, QString>>{
                         {"Converting", "PowerPoint"}, {"Converting", "Outlook"}, {"Converting", "Excel"}}));
    EXPECT_TRUE(m->finishing().lblPleaseWaitVisible);
    EXPECT_EQ(m->greetings().geometry.left(), -2000);

    // Each item's words are found under its renamed row; no text file is left.
    const struct {
        QString name, word;
    } items[] = {
        {"EX: c:\\docs\\budget.xls", "tractor"},
        {"EX: c:\\docs\\plan.xlsx", "tractor"},
        {"PP: c:\\talks\\talk.ppt", "barley"},
        {"PP: c:\\talks\\deck.pptx", "barley"},
        {"OL-00001 :Accounts 3/12/03 - Budget", "gravel"},
        {"OL-00002 :Accounts 3/12/03 - No subject stated -- kv", "quinces"},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.name.toStdString());
        ASSERT_NE(file(item.name, "ID"), QVariant("absent"));
        EXPECT_EQ(file(item.name, "NeedsIndex"), QVariant(false));
        EXPECT_TRUE(postings(item.word).contains(id(item.name)));
    }
    // Only the second message, items[5], has no To header, so only it carries the word
    // "recipients".
    EXPECT_EQ(postings("recipients"), QStringList{id(items[5].name)});  // "To: No recipients specified"
    EXPECT_EQ(workingFiles("["), QStringList{});
    for (const char* original : {"c:\\docs\\budget.xls", "c:\\talks\\talk.ppt"})
        EXPECT_EQ(file(original, "NeedsIndex"), QVariant(false)) << original;

    // "OLMail" is empty, its files in the trash and the archive.
    EXPECT_EQ(env.fs.listFiles("c:\\Korvane\\OLMail", ";*.*"), QStringList{});
    // Archive entries are named by mail number with "[ol].txt".
    EXPECT_EQ(zipEntryNames(archive()), (QStringList{"1[ol].txt", "2[ol].txt"}));
    EXPECT_EQ(QDir(env.trashHost + "/Trash/files").entryList(QDir::Files), (QStringList{"1[ol].txt", "2[ol].txt"}));
    const QStringList text = QString::fromUtf8(zipEntry(archive(), "2[ol].txt")).split(u'\n');
    // Each header is followed by two blank lines, and To keeps its label line with no value after
    // it.
    EXPECT_EQ(text.mid(0, 7), (QStringList{"From: Accounts", "", "", "To: No recipients specified", "", "",
                                           "Date: 3/12/03"}));
    EXPECT_EQ(text.mid(text.size() - 5),
              (QStringList{"Outlook Mail ID: ", "two@example.org", "", "Outlook Message Managed by Korvane", ""}));

    // The next exit has nothing new to do and changes nothing.
    restart();
    choose({Kind::Excel, Kind::PowerPoint, Kind::Outlook});
    // The window is put back where it was before the first exit.
    m->greetings().geometry.moveLeft(left);
    const int rows = env.rows("Files");
    const QByteArray archived = [&] {
        QFile f(archive());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    exitProgram();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    // The second exit adds no rows, keeps one oID row per message, and leaves the archive
    // byte-for-byte unchanged.
    EXPECT_EQ(env.rows("Files"), rows);
    EXPECT_EQ(env.rows("oID"), 2);
    QFile again(archive());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), archived);
}

TEST_F(ExitTest, TwoPresentationsOfOneNameLeaveTheSecondOnesText) {
    FakePowerPointServer slides;
    env.stop();
    env.powerPointServer = &slides;
    start();
    choose({Kind::PowerPoint});
    registerFolder("c:\\a");
    registerFolder("c:\\b");
    write("c:\\a\\talk.ppt", "x");
    write("c:\\b\\talk.ppt", "x");
    // Each document has its own text, so the postings show which presentation's text was indexed.
    slides.presentations[env.host("c:\\a\\talk.ppt")] = {{{"Apricot"}, {}}};
    slides.presentations[env.host("c:\\b\\talk.ppt")] = {{{"Banana"}, {}}};
    scan();
    exitProgram();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    // Only one PP row is left, the one for c:\b. Apricot is not indexed, yet c:\a\talk.ppt is
    // still marked done.
    EXPECT_EQ(namesStartingWith("PP: "), QStringList{"PP: c:\\b\\talk.ppt"});
    EXPECT_EQ(postings("banana"), QStringList{id("PP: c:\\b\\talk.ppt")});
    EXPECT_TRUE(postings("apricot").isEmpty());
    EXPECT_EQ(file("c:\\a\\talk.ppt", "NeedsIndex"), QVariant(false));
}

// ---- Mail ------------------------------------------------------------------------

TEST_F(ExitTest, OnlyNewMessagesAreConvertedFromTheStoredPositions) {
    auto mail = std::make_shared<FakeMailServer>();
    env.stop();
    // The factory hands every run the same fake, so its inbox and its record of reads last across
    // restarts.
    env.connectMail = [mail] { return mail; };
    start();
    choose({Kind::Outlook});
    auto item = [](int n) {
        MailItem m;
        m.entryId = QStringLiteral("m%1@example.org").arg(n);
        m.senderName = "Accounts";
        m.recipientNames = {"Ann"};
        m.created = QDateTime(QDate(2003, 3, 12), QTime(12, 0));
        m.subject = QStringLiteral("Message %1").arg(n);
        m.body = "text";
        return m;
    };
    mail->inbox = {item(1), item(2), item(3)};
    exitProgram();
    // The counts show the stored positions: three inbox items read and no sent items.
    EXPECT_EQ(m->outlook().fldInboxCount, "3");
    EXPECT_EQ(m->outlook().fldSentCount, "0");
    EXPECT_EQ(namesStartingWith("OL-"), (QStringList{"OL-00001 :Accounts 3/12/03 - Message 1",
                                                      "OL-00002 :Accounts 3/12/03 - Message 2",
                                                      "OL-00003 :Accounts 3/12/03 - Message 3"}));

    // The positions are kept in "ol.ini"; the next exit reads only item 4.
    restart();
    choose({Kind::Outlook});
    EXPECT_EQ(m->outlook().fldInboxCount, "3");
    mail->inbox.append(item(4));
    // Clearing reads leaves only the second exit's reads, which must be inbox item 4 alone.
    mail->reads.clear();
    exitProgram();
    EXPECT_EQ(mail->reads, (QList<std::pair<MailFolder, int>>{{MailFolder::Inbox, 4}}));
    EXPECT_EQ(env.rows("oID"), 4);
    EXPECT_EQ(zipEntryNames(archive()).size(), 4);

    // A folder that shrank is walked again from item 1, and what was
    // converted before is known by its identity, however long.
    mail->inbox = {item(2), item(3)};
    // The new identity is 72 characters long: 60 x's plus "@example.org".
    mail->inbox[1].entryId = QString(60, u'x') + "@example.org";
    restart();
    choose({Kind::Outlook});
    exitProgram();
    // Item 2 is known already, so the long-identity item is the only new row: 5.
    EXPECT_EQ(env.rows("oID"), 5);
    restart();
    choose({Kind::Outlook});
    // A stored count of 9 against two inbox items makes the folder look shrunk again, so it is
    // walked from item 1. Both items are known, one by its long identity, so oID stays at 5.
    m->outlook().fldInboxCount = "9";
    exitProgram();
    EXPECT_EQ(env.rows("oID"), 5);
    EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
}

TEST_F(ExitTest, AMessageFileHasTheFixedLayoutBrokenForWidth) {
    MailItem item;
    item.entryId = "id@example.org";
    item.senderName = "Accounts";
    item.recipientNames = {"Ann", "Bob"};
    item.cc = "Carol; Dan";
    item.created = QDateTime(QDate(2003, 3, 12), QTime(12, 0));
    item.subject = "Budget";
    item.body = "Short line.\n\n" + QString(30, u'w') + " " + QString(60, u'v') + "\n";
    const QStringList lines = mailMessageLines(item);
    // To lists one recipient per line, while CC keeps its string on a single line.
    EXPECT_EQ(lines, (QStringList{"From: Accounts", "", "", "To: ", "Ann", "Bob", "", "", "CC: ", "Carol; Dan", "", "",
                                  "Date: 3/12/03", "", "", "Subject: Budget", "", "", "Short line.", "",
                                  QString(30, u'w') + " " + QString(60, u'v'), "", "", "Outlook Mail ID: ",
                                  "id@example.org"}));
    const QStringList wide = sizedMailLines(lines, 80);
    // The 91-character line (30 w, a space, 60 v) is broken after the space at width 80.
    EXPECT_EQ(wide.mid(20, 2), (QStringList{QString(30, u'w') + " ", QString(60, u'v')}));
    // Sized lines end with a blank line and the "Managed by Korvane" line.
    EXPECT_EQ(wide.mid(wide.size() - 2), (QStringList{"", "Outlook Message Managed by Korvane"}));
    // A line with no space is cut hard at the width: 70 z's at 55 become 55 and 15.
    EXPECT_EQ(sizedMailLines({QString(70, u'z')}, 55), (QStringList{QString(55, u'z'), QString(15, u'z'), "",
                                                                   "Outlook Message Managed by Korvane"}));
    EXPECT_EQ(mailIdentity("short@example.org"), "short@example.org");
    // A 49-character identity becomes 45 characters, and different long identities stay different.
    EXPECT_EQ(mailIdentity(QString(49, u'a')).size(), 45);
    EXPECT_NE(mailIdentity(QString(49, u'a')), mailIdentity(QString(49, u'b')));
}

TEST(MailNames, NumberSenderDateAndSubject) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate date(2003, 3, 12);
    // The number is zero-padded to five digits; 123456 keeps all six.
    EXPECT_EQ(mailItemName(123, "Accounts", date, "Budget"), "OL-00123 :Accounts 3/12/03 - Budget");
    EXPECT_EQ(mailItemName(7, "Accounts", date, ""), "OL-00007 :Accounts 3/12/03 - No subject stated -- kv");
    EXPECT_TRUE(mailItemName(123456, "Accounts", date, "x").startsWith("OL-123456 :"));
    // An empty sender and an invalid date leave only their separators.
    EXPECT_EQ(mailItemName(5, "", QDate(), "x"), "OL-00005 :  - x");
    QLocale::setDefault(QLocale::system());

    // Only a string of digits right before "[ol].txt" counts, on any drive. 99999999999 is beyond
    // the int range.
    const struct {
        QString path;
        std::optional<int> number;
    } files[] = {
        {"c:\\qorawork\\12[ol].txt", 12},
        {"d:\\qorawork\\7[ol].txt", 7},
        {"c:\\qorawork\\12[ex].txt", std::nullopt},  // a workbook's text file named by digits
        {"c:\\qorawork\\[ol].txt", std::nullopt},
        {"c:\\qorawork\\1a[ol].txt", std::nullopt},
        {"c:\\qorawork\\99999999999[ol].txt", std::nullopt},
        {"c:\\qorawork\\notes.txt", std::nullopt},
    };
    for (const auto& f : files)
        EXPECT_EQ(mailFileNumber(f.path), f.number) << f.path.toStdString();
    EXPECT_EQ(originalPathOf("[[c:\\docs\\budget.xls]]"), "c:\\docs\\budget.xls");
    EXPECT_EQ(originalPathOf("no pair [[here"), "");
    // The 149 a's plus one emoji make 151 UTF-16 units. A cut at 150 would split the emoji's
    // surrogate pair, so the whole emoji is dropped, leaving 149 units.
    EXPECT_EQ(fitField(QString(149, u'a') + QString::fromUtf8("😀"), 150), QString(149, u'a'));
}

TEST_F(ExitTest, LongNamesAreCutToTheFileTableWidth) {
    auto mail = std::make_shared<FakeMailServer>();
    env.stop();
    env.connectMail = [mail] { return mail; };
    start();
    choose({Kind::Outlook});
    MailItem item;
    item.entryId = "long@example.org";
    // 120 characters each push the mail name past 150, so it must be cut to the file-table width.
    item.senderName = QString(120, u's');
    item.subject = QString(120, u'u');
    item.body = "pomegranate";
    mail->inbox = {item};
    exitProgram();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    const QStringList names = namesStartingWith("OL-00001 :");
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].size(), 150);
    // The word is found under the cut name, so the row and its postings agree.
    EXPECT_EQ(postings("pomegranate"), QStringList{id(names[0])});
}

// ---- What cannot be read, and what ends the exit ---------------------------------

TEST_F(ExitTest, DamagedDocumentsAndMessagesArePassedOverAndNamed) {
    choose({Kind::Excel, Kind::PowerPoint, Kind::Outlook});
    registerFolder("c:\\bad");
    registerFolder("c:\\docs");
    QStringList damaged;
    // Each fixture gets three damaged copies, named like c:\bad\budget_xls_cut.xls: the first half
    // only, a middle three quarters overwritten with a byte pattern, and an empty file.
    for (const char* name : {"budget.xls", "budget.xlsx", "talk.ppt", "talk.pptx"}) {
        const QByteArray bytes = fixtureBytes(name);
        const QString stem = QString(name).replace('.', '_');
        const struct {
            const char* kind;
            QByteArray bytes;
        } copies[] = {
            {"cut", bytes.left(bytes.size() / 2)},
            {"overwritten", [&] {
                 QByteArray b = bytes;
                 for (qsizetype i = b.size() / 8; i < b.size() * 7 / 8; ++i)
                     b[i] = char(0xA5 ^ (i & 0x3F));
                 return b;
             }()},
            {"empty", {}},
        };
        for (const auto& copy : copies) {
            const QString path = "c:\\bad\\" + stem + "_" + copy.kind + "." + QString(name).section('.', 1);
            write(path, copy.bytes);
            damaged.append(path);
        }
    }
    copyFixture("budget.xls", "c:\\docs\\budget.xls");
    copyFixture("talk.pptx", "c:\\docs\\talk.pptx");
    deliver("1000.a:2,S", mailMessage("one@example.org", "Good", "Mangoes arrive."));
    // The length is given because the literal starts with a NUL byte.
    deliver("1001.b:2,S", QByteArray("\x00\x01\x02\xff binary", 11));
    deliver("1002.c:2,S", mailMessage("three@example.org", "Also good", "Lychees too."));
    scan();

    exitProgram();
    ASSERT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    // One message names everything passed over in this exit.
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    const QString message = env.dialogs.messages[0];
    for (const QString& path : damaged) {
        SCOPED_TRACE(path.toStdString());
        // Paths are compared in lower case, the form in which the message and the file table hold
        // them.
        EXPECT_TRUE(message.contains(path.toLower()));
        // Damaged items are marked done, so later exits do not try them again.
        EXPECT_EQ(file(path.toLower(), "NeedsIndex"), QVariant(false));
    }
    EXPECT_TRUE(message.contains("1001.b")) << message.toStdString();
    EXPECT_EQ(workingFiles("["), QStringList{});
    EXPECT_EQ(namesStartingWith("EX: "), QStringList{"EX: c:\\docs\\budget.xls"});
    EXPECT_EQ(namesStartingWith("PP: "), QStringList{"PP: c:\\docs\\talk.pptx"});
    // The unreadable message takes no number, so the good ones are 1 and 2.
    EXPECT_EQ(namesStartingWith("OL-"), (QStringList{"OL-00001 :Accounts 3/12/03 - Good",
                                                      "OL-00002 :Accounts 3/12/03 - Also good"}));
    EXPECT_EQ(postings("lychees"), QStringList{id("OL-00002 :Accounts 3/12/03 - Also good")});
    EXPECT_EQ(zipEntryNames(archive()), (QStringList{"1[ol].txt", "2[ol].txt"}));

    // The damaged files do not come back: the next exit goes through quietly.
    restart();
    choose({Kind::Excel, Kind::PowerPoint, Kind::Outlook});
    env.dialogs.messages.clear();
    exitProgram();
    EXPECT_TRUE(env.dialogs.errors.isEmpty()) << env.dialogs.errors.join("\n").toStdString();
    EXPECT_TRUE(env.dialogs.messages.isEmpty()) << env.dialogs.messages.join("\n").toStdString();
}

TEST_F(ExitTest, AMissingMailStoreEndsTheExitAndBringsTheWindowsBack) {
    choose({Kind::Excel, Kind::PowerPoint, Kind::Outlook});
    registerFolder("c:\\docs");
    copyFixture("budget.xls", "c:\\docs\\budget.xls");
    copyFixture("talk.ppt", "c:\\docs\\talk.ppt");
    // The first 1000 bytes of a presentation make a damaged one that is passed over before the
    // mail error.
    write("c:\\docs\\cut.ppt", fixtureBytes("talk.ppt").left(1000));
    scan();
    const int left = m->greetings().geometry.left();
    exitProgram();
    // No message was delivered to c:\Maildir here, so the mail step finds no store and stops the
    // exit.
    ASSERT_EQ(env.dialogs.errors,
              QStringList{"No mail store was found (looked for ~/Maildir and a Thunderbird profile)"});
    // The presentations before it were converted; the workbooks after it wait.
    EXPECT_TRUE(env.fs.isFile("c:\\qorawork\\talk[pt].txt"));
    // Conversion runs PowerPoint, then Outlook, then Excel, so the workbook is never reached and
    // keeps NeedsIndex.
    EXPECT_EQ(file("c:\\docs\\budget.xls", "NeedsIndex"), QVariant(true));
    EXPECT_FALSE(env.fs.exists("c:\\qorawork\\budget[ex].txt"));
    // What was passed over before the error is still named.
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_TRUE(env.dialogs.messages[0].contains("c:\\docs\\cut.ppt"));
    // The greetings window returns to its place and the finishing window is hidden.
    EXPECT_EQ(m->greetings().geometry.left(), left);
    EXPECT_FALSE(m->finishing().visible());
}

// A server error other than an unreadable document (a converter that is
// missing or fails) ends the exit as before, and the workbooks keep NeedsIndex.
TEST_F(ExitTest, AnErrorOfTheExcelServerEndsTheExit) {
    class BrokenExcel : public FakeExcelServer {
    public:
        // Opening any workbook throws, unlike a damaged file, which the reader opens and fails to
        // read.
        void openWorkbook(const QString&) override { throw Error("The spreadsheet reader is missing"); }
    } broken;
    env.stop();
    env.excelServer = &broken;
    start();
    choose({Kind::Excel});
    registerFolder("c:\\docs");
    copyFixture("budget.xls", "c:\\docs\\budget.xls");
    scan();
    exitProgram();
    EXPECT_EQ(env.dialogs.errors, QStringList{"The spreadsheet reader is missing"});
    EXPECT_EQ(file("c:\\docs\\budget.xls", "NeedsIndex"), QVariant(true));
}

}  // namespace
}  // namespace kv
