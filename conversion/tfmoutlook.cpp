/*
 * Turns new messages in the mail store's Inbox and Sent folders into numbered text files, records
 * each one in the oID table, archives the files and then clears them from OLMail. A pass runs
 * btnNext, then btnProcessOutlookEmail, then convertFolder for each folder. convertFolder resumes
 * after the message count kept from the last pass and skips any message whose identity oID already
 * holds. Each new message goes through Memo1 and memFinal into "<KVid>[ol].txt", written both to
 * OLMail and to the working folder. The mail connection in mail_ lasts for one pass only, and the
 * two counts are kept in ol.ini through storeValues.
 */
#include "conversion/tfmoutlook.h"

#include "conversion/tfmconversioncontrol.h"
#include "conversion/tfmtranslatefiles.h"
#include "platform/core/error.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/office/mailserver.h"
#include "platform/office/officeerror.h"
#include "platform/store/batch.h"
#include "platform/text/linebreaker.h"
#include "platform/zip/ziparchive.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmfinishing.h"

#include <QCryptographicHash>
#include <QLocale>

namespace kv {
namespace {

const QString kInboxKey = QStringLiteral("fldInboxCount.Text");
const QString kSentKey = QStringLiteral("fldSentCount.Text");
constexpr int kIdentityWidth = 48;
constexpr int kFromWidth = 100;
constexpr int kSubjectWidth = 100;

// Appends the line and then two empty lines, the spacing each header field gets.
void addLabel(QStringList& lines, const QString& line) {
    lines << line << QString() << QString();
}

}  // namespace

QStringList mailMessageLines(const MailItem& item) {
    QStringList lines;
    addLabel(lines, QStringLiteral("From: ") + item.senderName);
    if (item.recipientNames.isEmpty()) {
        addLabel(lines, QStringLiteral("To: No recipients specified"));
    } else {
        // Unlike addLabel, this puts "To: " on a line of its own, with the recipient names
        // appended after it and then the two empty lines.
        lines << QStringLiteral("To: ") << item.recipientNames << QString() << QString();
    }
    if (!item.cc.isEmpty())
        lines << QStringLiteral("CC: ") << item.cc << QString() << QString();
    if (!item.bcc.isEmpty())
        lines << QStringLiteral("BCC: ") << item.bcc << QString() << QString();
    const QDate date = item.created.date();
    addLabel(lines, QStringLiteral("Date: ") + (date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString()));
    addLabel(lines, QStringLiteral("Subject: ") + item.subject);
    // Splitting a body that ends in a line feed leaves a trailing empty entry, which is dropped:
    // "Hi\n" gives ["Hi", ""] and then ["Hi"]. An empty body stays as one empty line, because the
    // size check needs more than one entry.
    QStringList body = item.body.split(u'\n');
    if (body.size() > 1 && body.last().isEmpty())
        body.removeLast();  // the body's own final line end
    lines << body << QString() << QString();
    lines << QStringLiteral("Outlook Mail ID: ") << item.entryId;
    return lines;
}

QStringList sizedMailLines(const QStringList& lines, int columns) {
    QStringList sized = wrapLines(lines, columns);
    sized << QString() << QStringLiteral("Outlook Message Managed by Korvane");
    return sized;
}

QString mailIdentity(const QString& entryId) {
    // A 40-character EntryID is kept as it is; a 70-character one becomes "sha1:" plus 40 hex
    // digits, 45 characters in all, so it fits the 48-character field.
    if (entryId.size() <= kIdentityWidth)
        return entryId;
    return QStringLiteral("sha1:") +
           QString::fromLatin1(QCryptographicHash::hash(entryId.toUtf8(), QCryptographicHash::Sha1).toHex());
}

TfmOutlook::TfmOutlook(Modules& modules)
    : Module("TfmOutlook"), m_(modules), ini_(modules.iniFile("ol.ini"), "TfmOutlook") {
    // The working folder's drive is taken from the current directory once, at construction.
    drive = dosDrive(m_.fs().currentDir());
    // Each count keeps its default of "1" when ol.ini has no value for it.
    fldInboxCount = ini_.textValue(kInboxKey, fldInboxCount);
    fldSentCount = ini_.textValue(kSentKey, fldSentCount);
}

void TfmOutlook::storeValues() {
    ini_.setValue(kInboxKey, fldInboxCount);
    ini_.setValue(kSentKey, fldSentCount);
    ini_.save();
}

void TfmOutlook::btnInitOutlook() {
    btnSetdirectories();
    btnNext();
}

void TfmOutlook::btnSetdirectories() {
    btnCreateDirectory();
    // The extraction modules hold no archive open between their steps
    // (tools/zipextractor.h), so the archive is free to be rewritten.
    const QString base = m_.greetings().baseFolder;
    zipperBaseDirectory = dosJoin(base, QStringLiteral("OLMail"));
    zipperFileName = dosJoin(base, QStringLiteral("OLArchives.zip"));
}

void TfmOutlook::btnCreateDirectory() {
    FileSystem& fs = m_.fs();
    // The table is closed before its database folder is changed; btnNext and convertFolder open it
    // again later.
    toid.close();
    toid.setDatabaseName(m_.greetings().baseFolderHost());
    const QString mailFolder = dosJoin(m_.greetings().baseFolder, QStringLiteral("OLMail"));
    fop = dosJoin(mailFolder, QStringLiteral("*.txt"));
    if (!fs.isDir(mailFolder))
        fs.createFolder(mailFolder);
    const QString work = workingFolderOn(drive);
    if (!fs.isDir(work))
        fs.createFolder(work);
}

void TfmOutlook::btnNext() {
    toid.open();
    // An empty oID resets both counts to zero, so convertFolder starts at message 1 and converts
    // every message.
    const bool empty = toid.recordCount() == 0;
    toid.close();
    if (empty)
        btnResetIndexing();
    btnProcessOutlookEmail();
}

void TfmOutlook::btnResetIndexing() {
    fldInboxCount = QStringLiteral("0");
    fldSentCount = QStringLiteral("0");
}

void TfmOutlook::btnProcessOutlookEmail() {
    // The mail store is let go at the end of the pass, however it ends, so
    // that the next pass sees the messages that came meanwhile.
    struct Quit {
        std::shared_ptr<MailServer>& mail;
        ~Quit() { mail.reset(); }
    } quit{mail_};
    convertedCount = 0;
    toid.open();
    btnUpdateMailIndices();
    // The archive is rewritten and OLMail cleared only when this pass wrote at least one message
    // file.
    if (convertedCount > 0) {
        btnArchiveFiles();
        btnDeleteMailFiles();
    }
    toid.close();
}

void TfmOutlook::btnUpdateMailIndices() {
    btnConvertInbox();
    btnConvertSentMail();
}

void TfmOutlook::btnConvertInbox() {
    convertFolder(MailFolder::Inbox, fldInboxCount, true);
}

void TfmOutlook::btnConvertSentMail() {
    convertFolder(MailFolder::Sent, fldSentCount, false);
}

void TfmOutlook::convertFolder(MailFolder folder, QString& position, bool meter) {
    const int stored = position.toInt();
    Memo1.clear();
    toid.open();
    if (!mail_)
        mail_ = m_.env().connectMail();
    MailServer& mail = *mail_;
    const int count = mail.itemCount(folder);
    if (count > 0) {
        TfmFinishing& progress = m_.finishing();
        if (meter) {
            progress.pbProgressVisible = true;
            progress.notify();
        }
        // Example: with 10 stored and 14 now in the folder, messages 11 to 14 are read. If the
        // folder has shrunk to 7, reading starts again at 1 and findKey skips the known messages.
        // If count equals stored, the loop does not run.
        const int firstItem = count < stored ? 1 : stored + 1;
        Batch batch;
        for (int number = firstItem; number <= count; ++number) {
            if (meter)
                progress.setProgress(int(qint64(number) * 100 / count));
            MailItem item;
            try {
                item = mail.item(folder, number);
            } catch (const UnreadableDocument& e) {
                // A damaged message is passed over like a document that could
                // not be read; the others go on.
                m_.conversionControl().skipUnreadable(e.message(), QString());
                continue;
            }
            const QString identity = mailIdentity(item.entryId);
            // A message whose identity oID already holds is skipped, so rereading a folder from 1
            // creates no duplicate rows or files.
            if (toid.findKey(identity))
                continue;
            Memo1 = mailMessageLines(item);
            toid.insert();
            // Subject and sender are cut to the table's field widths; the text file keeps them
            // whole.
            toid.setField("Subject", fitField(item.subject, kSubjectWidth));
            if (item.created.isValid())
                toid.setField("Date", item.created.date());
            toid.setField("oID", identity);
            toid.setField("From", fitField(item.senderName, kFromWidth));
            toid.post();
            // The number the table gave the row just posted becomes the name of the message's text
            // file.
            fldID = toid.field("KVid").toString();
            btnCreateMailFile();
            Memo1.clear();
            ++convertedCount;
        }
    }
    toid.close();
    // The folder's current count is stored even when nothing new was found; it reaches ol.ini only
    // through storeValues.
    position = QString::number(count);
}

void TfmOutlook::btnCreateMailFile() {
    memFinal.clear();
    btnResizeMemo();
    const QString name = fldID + QStringLiteral("[ol].txt");
    // Every line ends with a line feed, the last one included.
    const QString text = memFinal.join(u'\n') + u'\n';
    FileSystem& fs = m_.fs();
    fs.writeText(dosJoin(dosJoin(m_.greetings().baseFolder, QStringLiteral("OLMail")), name), text);
    // The same text goes to two places: the OLMail copy is the one that gets archived, and the
    // working-folder copy is the one indexed.
    fs.writeText(dosJoin(workingFolderOn(drive), name), text);
}

void TfmOutlook::btnResizeMemo() {
    memFinal = sizedMailLines(Memo1, wrapColumns(memSizerWidth));
}

void TfmOutlook::btnArchiveFiles() {
    FileSystem& fs = m_.fs();
    const QStringList names = fs.listFiles(zipperBaseDirectory, QStringLiteral(";*.*"));
    addFilesToZip(fs.toHost(zipperFileName), fs.toHost(zipperBaseDirectory), names);
}

void TfmOutlook::btnDeleteMailFiles() {
    FileSystem& fs = m_.fs();
    // fop holds both the folder and the file pattern; it is split here into the folder to list and
    // the name pattern to match.
    const QString folder = dosFolderPart(fop);
    if (!fs.isDir(folder))
        return;
    for (const QString& name : fs.listFiles(folder, u';' + dosFileName(fop))) {
        const QString path = dosJoin(folder, name);
        try {
            fs.moveToTrash(path);
        } catch (const Error&) {
            // The text is in the archive already: where the trash cannot take
            // it (no trash on that volume), it is deleted instead.
            fs.removeFile(path);
        }
    }
}

void TfmOutlook::btnEmptyMailIndex() {
    toid.close();
    // The table is reopened exclusively so that it can be emptied, then set back to shared use for
    // later opens.
    toid.setExclusive(true);
    toid.open();
    toid.emptyTable();
    toid.close();
    toid.setExclusive(false);
}

}  // namespace kv
