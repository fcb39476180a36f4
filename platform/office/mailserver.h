// The mail server: the messages of the user's mail store, read only.
//
// MailServer is what the mail conversion calls; RealMailServer reads the store
// with GMime. The store is found in this order: a Maildir at ~/Maildir (its
// root is the Inbox; ~/Maildir/.Sent or ~/Maildir/Sent the sent folder), else
// the default profile of the user's Thunderbird (~/.thunderbird/profiles.ini):
// the mbox files (or Maildir folders) "Inbox" and "Sent" of its local folders
// and of each account, local folders first, then the accounts by name. The
// store's files are only read, never changed. Tests substitute FakeMailServer
// (platform/office/fakes.h).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv {

enum class MailFolder { Inbox, Sent };

// The properties of one message.
struct MailItem {
    QString entryId;             // the Message-ID header (without <>), or, when it has
                                 // none, the SHA-1 of the message's bytes in hex
    QString senderName;          // the From display name, else its address
    QStringList recipientNames;  // the To recipients' names (else addresses), in order
    QString cc;                  // the Cc recipients' names, separated by "; "
    QString bcc;                 // the Bcc recipients' names, separated by "; "
    QDateTime created;           // the Date header in local time; else the Maildir file's
                                 // time or the mbox "From " line's; invalid when none
    QString subject;             // encoded words decoded
    QString body;                // the first text/plain part, else the first text/html part
                                 // rendered to text; "\n" line ends
};

class MailServer {
public:
    virtual ~MailServer() = default;

    // The number of messages in `folder`. Numbers stay fixed for the server's
    // life: messages added to the store meanwhile are not seen. Throws kv::Error
    // when a folder's file cannot be read at all.
    virtual int itemCount(MailFolder folder) = 0;

    // REQUIRES: 1 <= number <= itemCount(folder). The message at `number`, in
    // the store's order (mbox order; Maildir file names sorted). Throws
    // UnreadableDocument for a damaged message, naming the file and message,
    // so that the caller can skip it and go on with the next number; throws
    // kv::Error for a number out of range.
    virtual MailItem item(MailFolder folder, int number) = 0;
};

class RealMailServer : public MailServer {
public:
    // Finds the store under the home folder `homeHostPath`. Throws kv::Error
    // "No mail store was found (looked for ~/Maildir and a Thunderbird
    // profile)" when there is none.
    explicit RealMailServer(const QString& homeHostPath);
    ~RealMailServer() override;

    int itemCount(MailFolder folder) override;
    MailItem item(MailFolder folder, int number) override;

    // The store found: the Maildir's or the Thunderbird profile's host path.
    const QString& storePath() const;

    class Store;

private:
    std::unique_ptr<Store> store_;
};

// The message in `raw` (RFC 5322 bytes) as a MailItem. Throws
// UnreadableDocument naming `where` when it holds no mail message.
MailItem parseMailMessage(const QByteArray& raw, const QString& where);

}  // namespace kv
