// Converts the new messages of the user's mail store when the user leaves the
// program: each gets a number in oID.DAT and becomes a small text file, kept in
// the mail archive "OLArchives.zip" and left in the working folder for the
// indexing run that follows.
#pragma once

#include "platform/core/inistore.h"
#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

#include <memory>

namespace kv {

class MailServer;
class Modules;
struct MailItem;
enum class MailFolder;

// The lines of a message's text file before they are re-broken for width:
// sender, recipients, CC, BCC, date (short date format), subject and body,
// each followed by two empty lines, then the mail ID.
QStringList mailMessageLines(const MailItem& item);

// `lines` re-broken at word boundaries for a box `columns` characters wide
// (empty lines stay), then an empty line and "Outlook Message Managed by Korvane".
QStringList sizedMailLines(const QStringList& lines, int columns);

// The key under which oID.DAT keeps a message's EntryID: the EntryID itself
// when it fits the field's 48 characters, else "sha1:" and the SHA-1 of its
// UTF-8 bytes in hex (45 characters), which names the message as stably.
QString mailIdentity(const QString& entryId);

class TfmOutlook : public Module {
    Q_OBJECT
public:
    explicit TfmOutlook(Modules& modules);

    QString drive;                 // the drive of the working folder
    Table toid{"oID"};
    QString fop;                   // what btnDeleteMailFiles moves to the trash
    QString zipperBaseDirectory;   // "OLMail" in the base folder
    QString zipperFileName;        // "OLArchives.zip" in the base folder
    // The number of messages each folder had at the end of the last
    // conversion; kept in "ol.ini".
    QString fldInboxCount = QStringLiteral("1");
    QString fldSentCount = QStringLiteral("1");
    QString fldID;                 // number of the message being written
    QStringList Memo1;             // the message text
    QStringList memFinal;          // the same re-broken for width
    int memSizerWidth = 460;       // pixels; 320 on small screens
    int convertedCount = 0;

    void btnInitOutlook();
    void btnSetdirectories();
    void btnCreateDirectory();
    void btnNext();
    void btnResetIndexing();
    void btnProcessOutlookEmail();
    void btnUpdateMailIndices();
    void btnConvertInbox();
    void btnConvertSentMail();
    void btnCreateMailFile();
    void btnResizeMemo();
    void btnArchiveFiles();
    void btnDeleteMailFiles();
    void btnEmptyMailIndex();

    void storeValues();

protected:
    void onClose() override { storeValues(); }

private:
    void convertFolder(MailFolder folder, QString& position, bool meter);

    Modules& m_;
    IniStore ini_;
    std::shared_ptr<MailServer> mail_;  // while a pass runs
};

}  // namespace kv
