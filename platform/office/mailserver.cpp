// The mail server: finds the store, indexes each folder's messages once (byte
// ranges of mbox files, sorted Maildir files), and parses a message with GMime
// when it is asked for.
#include "platform/office/mailserver.h"

#include <gmime/gmime.h>

#include "platform/office/officeerror.h"
#include "platform/office/textcontent.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <optional>
#include <vector>

namespace kv {
namespace {

// The largest message read; a bigger one counts as damaged.
constexpr qint64 kMaxMessageBytes = 128LL << 20;

// One message of a folder: a whole Maildir file, or a byte range of an mbox.
struct MessageRef {
    // The host file that holds the message.
    QString file;
    // Byte offset where the message starts: just past the separator line in an mbox, and 0 for a
    // Maildir file.
    qint64 offset = 0;
    qint64 length = -1;  // -1: the whole file
    // Empty for Maildir items.
    QByteArray fromLine; // the mbox separator line, for its date
};

// A folder's messages may come from several mbox files and Maildir folders.
struct Source {
    QString path;
    // True when path is a Maildir folder; false when it is an mbox file.
    bool maildir = false;
};

// A folder with either cur/ or new/ counts as a Maildir; tmp/ is never looked at.
bool isMaildir(const QString& path) {
    const QDir dir(path);
    return dir.exists() && (dir.exists(QStringLiteral("cur")) || dir.exists(QStringLiteral("new")));
}

// Collects files from cur/ and new/ together and sorts the (name, path) pairs, so numbering
// follows the file name wherever the file sits. A missing subfolder simply adds nothing.
void indexMaildir(const QString& path, std::vector<MessageRef>& refs) {
    std::vector<std::pair<QString, QString>> files;  // name, path
    for (const char* sub : {"cur", "new"}) {
        const QDir dir(QDir(path).filePath(QLatin1String(sub)));
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            files.emplace_back(info.fileName(), info.filePath());
    }
    std::sort(files.begin(), files.end());
    for (const auto& [name, file] : files)
        refs.push_back({file, 0, -1, {}});
}

// Messages of an mbox file start at lines beginning "From " that open the file
// or follow an empty line.
void indexMbox(const QString& path, std::vector<MessageRef>& refs) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the mail folder %1: %2").arg(path, file.errorString()));
    qint64 position = 0;
    // Starts as true, so a separator on the very first line opens a message.
    bool previousEmpty = true;
    // An index equal to refs.size() means no message is open yet; entries already in refs from
    // earlier sources are left alone.
    size_t open = refs.size();  // the message being measured, if any
    while (!file.atEnd()) {
        // A line longer than 1 MiB comes back in pieces, but position adds each piece's real size,
        // so the offsets stay exact.
        const QByteArray line = file.readLine(1 << 20);
        if (line.isEmpty() && file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Cannot read the mail folder %1: %2").arg(path, file.errorString()));
        if (previousEmpty && line.startsWith("From ")) {
            // Closes the open message at the start of this separator line, so its length includes
            // the empty line before it. For "From a\n", "X: y\n", "\n", "From b\n", the first
            // message has offset 7 and length 13 - 7 = 6.
            if (open < refs.size())
                refs[open].length = position - refs[open].offset;
            open = refs.size();
            // The message starts after the separator line. The trimmed line is kept because it may
            // supply the date.
            refs.push_back({path, position + line.size(), -1, line.trimmed()});
        }
        // A CRLF empty line counts too, so mbox files with CRLF line ends are split the same way.
        previousEmpty = line == "\n" || line == "\r\n";
        position += line.size();
    }
    // The last message runs to the end of the file.
    if (open < refs.size())
        refs[open].length = position - refs[open].offset;
}

// Appends to names and returns the whole list joined with "; ", including any entries that were
// already there. An entry with a display name gives that name; a nameless mailbox gives its
// address; a nameless group gives its members, recursively.
QString namesOf(InternetAddressList* list, QStringList& names) {
    const int count = list ? internet_address_list_length(list) : 0;
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        const char* name = internet_address_get_name(address);
        if (name && *name) {
            names.append(QString::fromUtf8(name));
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            names.append(QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))));
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            namesOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), names);
        }
    }
    return names.join(QStringLiteral("; "));
}

QString joinedNames(InternetAddressList* list) {
    QStringList names;
    return namesOf(list, names);
}

// The first text part of the wanted subtype, attachments and attached
// messages aside.
GMimeTextPart* findTextPart(GMimeObject* object, const char* subtype, int depth) {
    if (!object || depth > 32)
        return nullptr;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            if (GMimeTextPart* found = findTextPart(g_mime_multipart_get_part(multipart, i), subtype, depth + 1))
                return found;
        return nullptr;
    }
    if (!GMIME_IS_TEXT_PART(object))
        return nullptr;
    const char* disposition = g_mime_object_get_disposition(object);
    if (disposition && g_ascii_strcasecmp(disposition, "attachment") == 0)
        return nullptr;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    return g_mime_content_type_is_type(type, "text", subtype) ? GMIME_TEXT_PART(object) : nullptr;
}

// Copies GMime's text into a QString and frees GMime's buffer; a null result becomes empty text.
QString textOf(GMimeTextPart* part) {
    char* text = g_mime_text_part_get_text(part);
    QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

// CRLF must be replaced before lone CR; in the other order each CRLF would turn into two newlines.
QString normalisedLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The date of an mbox separator line "From sender Thu Mar 12 10:00:00 2003".
QDateTime fromLineDate(const QByteArray& line) {
    // "From MAILER-DAEMON Sat Mar 15 08:30:00 2003" splits into 7 words, and the last five form
    // "Sat Mar 15 08:30:00 2003". Fewer than 7 words, or a stamp that does not fit the format,
    // gives an invalid date.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 7)
        return {};
    const QString stamp = QString::fromLatin1(words.mid(words.size() - 5).join(' '));
    return QDateTime::fromString(stamp, QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
}

}  // namespace

class RealMailServer::Store {
public:
    QString path;
    std::vector<Source> inbox;
    std::vector<Source> sent;
    // Built on first use, then fixed for the store's life.
    std::optional<std::vector<MessageRef>> inboxItems;
    std::optional<std::vector<MessageRef>> sentItems;

    // Indexes every source of the folder on first call and caches the result. If indexMbox throws,
    // the slot stays empty and the next call tries again.
    std::vector<MessageRef>& items(MailFolder folder) {
        auto& slot = folder == MailFolder::Inbox ? inboxItems : sentItems;
        if (!slot) {
            std::vector<MessageRef> refs;
            for (const Source& source : folder == MailFolder::Inbox ? inbox : sent)
                source.maildir ? indexMaildir(source.path, refs) : indexMbox(source.path, refs);
            slot = std::move(refs);
        }
        return *slot;
    }
};

namespace {

// Inbox is the Maildir root itself. Sent is the first of .Sent or Sent that is a Maildir; if
// neither is, Sent has no sources.
std::unique_ptr<RealMailServer::Store> maildirStore(const QString& home) {
    const QString root = QDir(home).filePath(QStringLiteral("Maildir"));
    if (!isMaildir(root))
        return nullptr;
    auto store = std::make_unique<RealMailServer::Store>();
    store->path = root;
    store->inbox.push_back({root, true});
    for (const char* name : {".Sent", "Sent"}) {
        const QString sent = QDir(root).filePath(QLatin1String(name));
        if (isMaildir(sent)) {
            store->sent.push_back({sent, true});
            break;
        }
    }
    return store;
}

// The default profile's folder: the one an [Install...] section names, else
// the profile marked Default=1, else the first profile.
QString thunderbirdProfile(const QString& home) {
    const QDir base(QDir(home).filePath(QStringLiteral(".thunderbird")));
    const QString ini = base.filePath(QStringLiteral("profiles.ini"));
    if (!QFileInfo(ini).isFile())
        return {};
    QSettings settings(ini, QSettings::IniFormat);
    // A path flagged as relative, or one that is relative anyway, is taken under ~/.thunderbird.
    auto resolve = [&](const QString& path, bool relative) {
        return relative || QDir::isRelativePath(path) ? base.filePath(path) : path;
    };
    QString chosen;
    QString first;
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        // Only the first Install section with a Default key counts.
        if (group.startsWith(QLatin1String("Install")) && chosen.isEmpty() && settings.contains(QStringLiteral("Default")))
            chosen = resolve(settings.value(QStringLiteral("Default")).toString(), true);
        settings.endGroup();
    }
    QString marked;
    for (const QString& group : settings.childGroups()) {
        if (!group.startsWith(QLatin1String("Profile")))
            continue;
        settings.beginGroup(group);
        const QString path = resolve(settings.value(QStringLiteral("Path")).toString(),
                                     settings.value(QStringLiteral("IsRelative"), 1).toInt() == 1);
        if (first.isEmpty())
            first = path;
        if (marked.isEmpty() && settings.value(QStringLiteral("Default")).toInt() == 1)
            marked = path;
        settings.endGroup();
    }
    // Each candidate must be an existing folder; one that does not exist passes the choice on to
    // the next.
    for (const QString& candidate : {chosen, marked, first})
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    return {};
}

std::unique_ptr<RealMailServer::Store> thunderbirdStore(const QString& home) {
    const QString profile = thunderbirdProfile(home);
    if (profile.isEmpty())
        return nullptr;
    auto store = std::make_unique<RealMailServer::Store>();
    store->path = profile;
    QStringList accounts;
    const QDir mail(QDir(profile).filePath(QStringLiteral("Mail")));
    if (mail.exists(QStringLiteral("Local Folders")))
        accounts.append(mail.filePath(QStringLiteral("Local Folders")));
    for (const QString& name : mail.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (name != QLatin1String("Local Folders"))
            accounts.append(mail.filePath(name));
    const QDir imap(QDir(profile).filePath(QStringLiteral("ImapMail")));
    for (const QString& name : imap.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        accounts.append(imap.filePath(name));
    // Each account adds an Inbox and a Sent source when present, whether as an mbox file or a
    // Maildir folder.
    for (const QString& account : accounts) {
        for (auto [name, folder] : {std::pair{"Inbox", &store->inbox}, std::pair{"Sent", &store->sent}}) {
            const QString path = QDir(account).filePath(QLatin1String(name));
            if (QFileInfo(path).isFile())
                folder->push_back({path, false});
            else if (isMaildir(path))
                folder->push_back({path, true});
        }
    }
    return store;
}

}  // namespace

MailItem parseMailMessage(const QByteArray& raw, const QString& where) {
    // A local static, so g_mime_init runs once, on the first parse.
    static const bool initialised = (g_mime_init(), true);
    (void)initialised;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeParserOptions* options = g_mime_parser_options_new();
    // Raw 8-bit headers: UTF-8 when valid, else Windows-1252.
    const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, fallback);
    GMimeMessage* message = g_mime_parser_construct_message(parser, options);
    g_object_unref(parser);
    if (!message) {
        g_mime_parser_options_free(options);
        throw UnreadableDocument(where, QStringLiteral("not a mail message"));
    }
    GMimeObject* object = GMIME_OBJECT(message);
    bool hasMailHeader = false;
    // At least one of these headers must be present. This rejects input GMime still builds a
    // message from, such as the binary test file.
    for (const char* header : {"From", "To", "Subject", "Date", "Message-ID"})
        hasMailHeader = hasMailHeader || g_mime_object_get_header(object, header) != nullptr;
    if (!hasMailHeader) {
        g_object_unref(message);
        g_mime_parser_options_free(options);
        throw UnreadableDocument(where, QStringLiteral("not a mail message"));
    }

    MailItem item;
    const char* id = g_mime_message_get_message_id(message);
    // Without a Message-ID, the entry ID is the SHA-1 hex of the raw bytes, which for an mbox item
    // means the bytes after unquoting.
    item.entryId = id && *id ? QString::fromUtf8(id)
                             : QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha1).toHex());
    QStringList senders;
    // Only the first From entry becomes the sender; senders is an empty list, so the joined result
    // is not needed.
    namesOf(g_mime_message_get_from(message), senders);
    item.senderName = senders.value(0);
    // Appends straight into recipientNames, so each To entry stays separate; the returned joined
    // string is discarded.
    namesOf(g_mime_message_get_to(message), item.recipientNames);
    item.cc = joinedNames(g_mime_message_get_cc(message));
    item.bcc = joinedNames(g_mime_message_get_bcc(message));
    if (GDateTime* date = g_mime_message_get_date(message))
        item.created = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date));
    item.subject = QString::fromUtf8(g_mime_message_get_subject(message) ? g_mime_message_get_subject(message) : "");
    GMimeObject* body = g_mime_message_get_mime_part(message);
    // Plain text is preferred over HTML; with neither, the body stays empty.
    if (GMimeTextPart* plain = findTextPart(body, "plain", 0))
        item.body = normalisedLineEnds(textOf(plain));
    else if (GMimeTextPart* html = findTextPart(body, "html", 0))
        item.body = office::htmlToText(textOf(html).toUtf8(), "UTF-8");
    g_object_unref(message);
    g_mime_parser_options_free(options);
    return item;
}

// Maildir is looked for first, then a profile; the first store found is used for the server's
// whole life.
RealMailServer::RealMailServer(const QString& homeHostPath) {
    store_ = maildirStore(homeHostPath);
    if (!store_)
        store_ = thunderbirdStore(homeHostPath);
    if (!store_)
        throw Error(QStringLiteral("No mail store was found (looked for ~/Maildir and a Thunderbird profile)"));
}

RealMailServer::~RealMailServer() = default;

const QString& RealMailServer::storePath() const { return store_->path; }

// The first call for a folder indexes it and may throw kv::Error if an mbox file cannot be read.
int RealMailServer::itemCount(MailFolder folder) { return int(store_->items(folder).size()); }

MailItem RealMailServer::item(MailFolder folder, int number) {
    const std::vector<MessageRef>& refs = store_->items(folder);
    if (number < 1 || number > int(refs.size()))
        throw Error(QStringLiteral("There is no message %1 in the %2 folder")
                        .arg(number)
                        .arg(folder == MailFolder::Inbox ? QStringLiteral("Inbox") : QStringLiteral("Sent")));
    const MessageRef& ref = refs[size_t(number - 1)];
    // A Maildir item is named by its file; an mbox item by its file and item number.
    const QString where = ref.length < 0 ? ref.file : QStringLiteral("%1, message %2").arg(ref.file).arg(number);
    QFile file(ref.file);
    if (!file.open(QIODevice::ReadOnly))
        throw UnreadableDocument(where, file.errorString());
    // A Maildir item is the whole file; an mbox item is its measured byte range.
    const qint64 length = ref.length < 0 ? file.size() : ref.length;
    // Anything over kMaxMessageBytes (128 MiB) is reported as damaged before it is read.
    if (length > kMaxMessageBytes)
        throw UnreadableDocument(where, QStringLiteral("the message is too large"));
    if (!file.seek(ref.offset))
        throw UnreadableDocument(where, file.errorString());
    QByteArray raw = file.read(length);
    // A read shorter than expected means the file shrank after indexing or failed to read.
    if (raw.size() != length)
        throw UnreadableDocument(where, QStringLiteral("the message is cut off"));
    if (ref.length >= 0)
        raw.replace("\n>From ", "\nFrom ");  // mbox writers quote body lines starting "From "
    MailItem item = parseMailMessage(raw, where);
    if (!item.created.isValid())
        item.created = ref.length < 0 ? QFileInfo(ref.file).lastModified() : fromLineDate(ref.fromLine);
    return item;
}

}  // namespace kv
