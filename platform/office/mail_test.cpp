// Tests of the mail server over stores built in a temporary home folder: a
// Maildir and a Thunderbird profile, message properties and order, damaged
// messages and a missing store.
#include "platform/office/fakes.h"
#include "platform/office/mailserver.h"
#include "platform/office/officeerror.h"
#include "platform/office/testfiles.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using kv::MailFolder;
using kv::testing::errorOf;

// Creates the file's parent folders first, then passes the folder and file name to
// kv::testing::writeBytes and returns its result.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    return kv::testing::writeBytes(QDir(QFileInfo(path).path()), QFileInfo(path).fileName(), bytes);
}

// A multipart/alternative message whose From and Subject headers use MIME encoded words. Its plain
// part is quoted-printable ISO-8859-1 and its HTML part is UTF-8. The test expects the decoded
// header text and the plain part as the body.
const QByteArray kEncoded =
    "From: =?ISO-8859-1?Q?Andr=E9_Dupont?= <andre@example.org>\n"
    "To: Ann <ann@example.org>, bob@example.org\n"
    "Cc: Carol <carol@example.org>, Dan <dan@example.org>\n"
    "Bcc: Eve <eve@example.org>\n"
    "Subject: =?UTF-8?B?UsOpc3Vtw6k=?= of =?ISO-8859-1?Q?caf=E9?=\n"
    "Date: Wed, 12 Mar 2003 10:00:00 +0000\n"
    "Message-ID: <m1@example.org>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\n\n"
    "--b1\nContent-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
    "Na=EFve plain text.\n"
    "--b1\nContent-Type: text/html; charset=UTF-8\n\n<p>html version</p>\n--b1--\n";

// An HTML-only message in windows-1252 with a raw non-ASCII byte and an entity. Its body goes
// through the HTML-to-text path, and the expectation below shows that the head's title text does
// not appear.
const QByteArray kHtmlOnly =
    "From: news@example.org\nTo: ann@example.org\nSubject: Weekly\n"
    "Date: Thu, 13 Mar 2003 10:00:00 +0000\nMessage-ID: <m2@example.org>\n"
    "Content-Type: text/html; charset=windows-1252\n\n"
    "<html><head><title>t</title></head><body><h1>Headline</h1><p>caf\xe9 &amp; more</p></body></html>\n";

// Has no Message-ID, To or Date header, so the server falls back to a hash of the raw bytes for
// the entry ID and to the file's modification time for the date.
const QByteArray kNoId = "From: Solo <solo@example.org>\nSubject: No id\n\nBody without recipients.\n";

class MaildirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every file below lives under this temporary home, so the fixture stops here if the
        // folder could not be made.
        ASSERT_TRUE(home_.isValid());
        // Items are ordered by file name across cur/ and new/.
        writeFile(home_.filePath(u"Maildir/cur/1000.a:2,S"_s), kEncoded);
        // Sorting by file name across cur/ and new/ puts this file second, between the two cur/
        // files, giving Inbox items 1 to 4 in name order.
        writeFile(home_.filePath(u"Maildir/new/1001.b"_s), kHtmlOnly);
        // Eleven bytes with no mail header, so parsing rejects it as unreadable. The length is
        // given explicitly because the literal starts with a zero byte.
        writeFile(home_.filePath(u"Maildir/cur/1002.c:2,S"_s), QByteArray("\x00\x01\x02\xff binary", 11));
        writeFile(home_.filePath(u"Maildir/new/1003.d"_s), kNoId);
        // Found as the Sent folder because maildirStore tries ".Sent" before "Sent".
        writeFile(home_.filePath(u"Maildir/.Sent/cur/2000.x:2,S"_s),
                  "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: Reply\n"
                  "Message-ID: <s1@example.org>\n\nThanks.\n");
    }
    QTemporaryDir home_;
};

TEST_F(MaildirTest, GivesTheMessagePropertiesDecoded) {
    kv::RealMailServer server(home_.path());
    EXPECT_EQ(server.storePath(), home_.filePath(u"Maildir"_s));
    // The count includes the damaged third file, because counting only indexes files and never
    // parses them.
    ASSERT_EQ(server.itemCount(MailFolder::Inbox), 4);
    ASSERT_EQ(server.itemCount(MailFolder::Sent), 1);

    const kv::MailItem first = server.item(MailFolder::Inbox, 1);
    EXPECT_EQ(first.entryId, u"m1@example.org"_s);
    EXPECT_EQ(first.senderName, u"André Dupont"_s);
    // Each To entry is its own list item: the display name when there is one, else the bare
    // address.
    EXPECT_EQ(first.recipientNames, (QStringList{u"Ann"_s, u"bob@example.org"_s}));
    // Cc entries are joined with "; " into one string, unlike the recipient list.
    EXPECT_EQ(first.cc, u"Carol; Dan"_s);
    EXPECT_EQ(first.bcc, u"Eve"_s);
    EXPECT_EQ(first.subject, u"Résumé of café"_s);
    EXPECT_EQ(first.created.toUTC(), QDateTime(QDate(2003, 3, 12), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(first.body, u"Naïve plain text."_s);  // the plain part; the line end before a boundary is the boundary's

    const kv::MailItem html = server.item(MailFolder::Inbox, 2);
    EXPECT_EQ(html.subject, u"Weekly"_s);
    EXPECT_EQ(html.body, u"Headline\ncafé & more\n"_s);

    const kv::MailItem noId = server.item(MailFolder::Inbox, 4);
    // A Maildir item is the whole file, read without mbox unquoting, so the hash over kNoId as
    // written matches the one the server computes.
    EXPECT_EQ(noId.entryId, QString::fromLatin1(QCryptographicHash::hash(kNoId, QCryptographicHash::Sha1).toHex()));
    EXPECT_TRUE(noId.recipientNames.isEmpty());
    EXPECT_TRUE(noId.created.isValid());  // the file's time stands in for the missing Date

    EXPECT_EQ(server.item(MailFolder::Sent, 1).subject, u"Reply"_s);
}

// A damaged message is named and skipped; the ones after it still read.
TEST_F(MaildirTest, DamagedMessageIsUnreadableAndTheRestGoOn) {
    kv::RealMailServer server(home_.path());
    // A Maildir item's error location is the file path itself, so the message names the damaged
    // file.
    const QString message = errorOf<kv::UnreadableDocument>([&] { server.item(MailFolder::Inbox, 3); });
    EXPECT_TRUE(message.contains(u"1002.c"_s)) << message.toStdString();
    EXPECT_EQ(server.item(MailFolder::Inbox, 4).subject, u"No id"_s);
    // Item 5 is past the count of 4, and item 0 below is under 1; both give a plain kv::Error
    // rather than UnreadableDocument.
    errorOf([&] { server.item(MailFolder::Inbox, 5); });
    errorOf([&] { server.item(MailFolder::Inbox, 0); });
}

// Item numbers hold for the server's life, whatever arrives meanwhile.
TEST_F(MaildirTest, NumbersStayFixedDuringOnePass) {
    kv::RealMailServer server(home_.path());
    EXPECT_EQ(server.itemCount(MailFolder::Inbox), 4);
    // This name sorts before every other file and would become item 1 if the folder were indexed
    // again.
    writeFile(home_.filePath(u"Maildir/new/0999.first"_s), kNoId);
    // The first itemCount call cached the index, so the new file changes neither the count nor the
    // numbering.
    EXPECT_EQ(server.itemCount(MailFolder::Inbox), 4);
    EXPECT_EQ(server.item(MailFolder::Inbox, 1).entryId, u"m1@example.org"_s);
    // A fresh server indexes the folder again and sees all five files.
    EXPECT_EQ(kv::RealMailServer(home_.path()).itemCount(MailFolder::Inbox), 5);
}

// Puts a separator line before each message and an empty line after it, so each following
// separator comes after an empty line, as indexMbox requires.
QByteArray mbox(const QList<QByteArray>& messages) {
    QByteArray out;
    for (const QByteArray& m : messages)
        out += "From MAILER-DAEMON Sat Mar 15 08:30:00 2003\n" + m + "\n";
    return out;
}

// Builds a message with no Date or Message-ID header, so its date comes from the mbox separator
// line.
QByteArray simple(const char* subject, const char* body = "Text.\n") {
    return QByteArray("From: Sender <s@example.org>\nTo: r@example.org\nSubject: ") + subject + "\n\n" + body;
}

TEST(ThunderbirdTest, ReadsTheDefaultProfilesInboxAndSentInOrder) {
    QTemporaryDir home;
    // The Install section names abc.default-release, which wins over Profile0's Default=1;
    // old.default is never read.
    writeFile(home.filePath(u".thunderbird/profiles.ini"_s),
              "[Profile0]\nName=default\nIsRelative=1\nPath=old.default\nDefault=1\n\n"
              "[Profile1]\nName=default-release\nIsRelative=1\nPath=abc.default-release\n\n"
              "[Install4F96D1932A9F858E]\nDefault=abc.default-release\nLocked=1\n");
    const QString profile = home.filePath(u".thunderbird/abc.default-release"_s);
    // Local Folders comes first, then other Mail accounts by name, then ImapMail accounts by name;
    // items are numbered across them in that order.
    writeFile(profile + u"/Mail/Local Folders/Inbox"_s,
              mbox({simple("Local one"), simple("Local two", "Text.\n>From the farm\n")}));
    writeFile(profile + u"/Mail/pop.example.com/Inbox"_s, mbox({simple("Pop one")}));
    writeFile(profile + u"/ImapMail/imap.example.com/Sent"_s, mbox({simple("Imap sent")}));
    writeFile(home.filePath(u".thunderbird/old.default/Mail/Local Folders/Inbox"_s), mbox({simple("Old")}));

    kv::RealMailServer server(home.path());
    EXPECT_EQ(server.storePath(), profile);
    // Three Inbox items: two from Local Folders and one from the pop account. The ImapMail account
    // has only a Sent file.
    ASSERT_EQ(server.itemCount(MailFolder::Inbox), 3);
    QStringList subjects;
    for (int i = 1; i <= 3; ++i)
        subjects.append(server.item(MailFolder::Inbox, i).subject);
    EXPECT_EQ(subjects, (QStringList{u"Local one"_s, u"Local two"_s, u"Pop one"_s}));
    const kv::MailItem second = server.item(MailFolder::Inbox, 2);
    // The trailing "\n\n" is the message's own line end plus the empty line mbox() appends. An
    // mbox item runs up to the next separator or the end of the file.
    EXPECT_EQ(second.body, u"Text.\nFrom the farm\n\n"_s);  // the quoted separator restored
    // A local-time date parsed from the separator line written by mbox().
    EXPECT_EQ(second.created, QDateTime(QDate(2003, 3, 15), QTime(8, 30)));  // from the separator line
    ASSERT_EQ(server.itemCount(MailFolder::Sent), 1);
    EXPECT_EQ(server.item(MailFolder::Sent, 1).subject, u"Imap sent"_s);
}

TEST(MailStoreTest, MaildirComesBeforeThunderbirdAndNoneIsAnError) {
    QTemporaryDir home;
    // An empty home has neither a Maildir nor a profiles.ini, so construction throws.
    EXPECT_EQ(errorOf([&] { kv::RealMailServer server(home.path()); }),
              u"No mail store was found (looked for ~/Maildir and a Thunderbird profile)"_s);
    // This profile has no Default key and there is no Install section, so the first profile is
    // chosen. Its folder must exist because only existing folders are accepted.
    writeFile(home.filePath(u".thunderbird/profiles.ini"_s), "[Profile0]\nPath=p\nIsRelative=1\n");
    QDir().mkpath(home.filePath(u".thunderbird/p"_s));
    EXPECT_EQ(kv::RealMailServer(home.path()).storePath(), home.filePath(u".thunderbird/p"_s));
    // A Maildir with only cur/ is enough, and it is checked before profiles.ini.
    QDir().mkpath(home.filePath(u"Maildir/cur"_s));
    kv::RealMailServer server(home.path());
    EXPECT_EQ(server.storePath(), home.filePath(u"Maildir"_s));
    // There is no .Sent or Sent Maildir, so Sent has no sources and no items.
    EXPECT_EQ(server.itemCount(MailFolder::Sent), 0);
}

TEST(FakeMailServerTest, AnswersFromItsFoldersAndMarksDamage) {
    kv::FakeMailServer fake;
    kv::MailItem a;
    a.entryId = u"a"_s;
    kv::MailItem b;
    b.entryId = u"b"_s;
    fake.inbox = {a, b};
    // Item 1 is marked damaged while item 2 stays readable, which checks that damage applies per
    // item.
    fake.damaged = {{MailFolder::Inbox, 1}};
    EXPECT_EQ(fake.itemCount(MailFolder::Inbox), 2);
    EXPECT_EQ(fake.itemCount(MailFolder::Sent), 0);
    errorOf<kv::UnreadableDocument>([&] { fake.item(MailFolder::Inbox, 1); });
    EXPECT_EQ(fake.item(MailFolder::Inbox, 2).entryId, u"b"_s);
}

}  // namespace
