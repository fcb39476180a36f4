// Test doubles of the Office servers, for the tests of the modules that use
// them: each answers from what the test put in and records the calls it gets.
#pragma once

#include "platform/office/excelserver.h"
#include "platform/office/mailserver.h"
#include "platform/office/officeerror.h"
#include "platform/office/powerpointserver.h"
#include "platform/office/wordserver.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QList>
#include <QStringList>

#include <utility>

namespace kv {

class FakeWordServer : public WordServer {
public:
    // The paragraphs of each known document, by host path. Any other path is
    // an unreadable document.
    QHash<QString, QStringList> documents;
    // When not empty, every call throws kv::Error with this message, as a
    // missing converter program does.
    QString failure;
    // (document, text file) of every call, in order.
    QList<std::pair<QString, QString>> calls;

    void saveAsText(const QString& documentPath, const QString& textPath) override {
        calls.append({documentPath, textPath});
        if (!failure.isEmpty())
            throw Error(failure);
        const auto found = documents.constFind(documentPath);
        if (found == documents.constEnd())
            throw UnreadableDocument(documentPath, QStringLiteral("not a known document"));
        QFile out(textPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error(QStringLiteral("Cannot write %1: %2").arg(textPath, out.errorString()));
        for (const QString& line : *found)
            out.write(line.toUtf8() + '\n');
    }
};

class FakeExcelServer : public ExcelServer {
public:
    // A sheet: its name and its cells' texts by upper-case address ("C17").
    struct Sheet {
        QString name;
        QHash<QString, QString> cells;
    };
    // The sheets of each known workbook, by host path; any other path is an
    // unreadable document.
    QHash<QString, QList<Sheet>> workbooks;
    // Every path openWorkbook() was given, in order.
    QStringList opened;

    void openWorkbook(const QString& hostPath) override {
        opened.append(hostPath);
        open_ = workbooks.constFind(hostPath);
        if (open_ == workbooks.constEnd())
            throw UnreadableDocument(hostPath, QStringLiteral("not a known workbook"));
    }
    QStringList worksheetNames() const override {
        QStringList names;
        for (const Sheet& sheet : *open_)
            names.append(sheet.name);
        return names;
    }
    QString cellText(int sheet, const QString& address) override {
        return (*open_)[sheet].cells.value(address.toUpper());
    }
    void closeWorkbook() override { open_ = workbooks.constEnd(); }

private:
    QHash<QString, QList<Sheet>>::const_iterator open_ = workbooks.constEnd();
};

class FakePowerPointServer : public PowerPointServer {
public:
    // The slides of each known presentation, by host path; any other path is an
    // unreadable document.
    QHash<QString, QList<SlideText>> presentations;
    // Every path openPresentation() was given, and every outline file written.
    QStringList opened;
    QStringList saved;

    void openPresentation(const QString& hostPath) override {
        opened.append(hostPath);
        open_ = presentations.constFind(hostPath);
        if (open_ == presentations.constEnd())
            throw UnreadableDocument(hostPath, QStringLiteral("not a known presentation"));
    }
    void saveOutline(const QString& rtfPath) override {
        saved.append(rtfPath);
        writeOutlineFile(*open_, rtfPath);
    }
    void closePresentation() override { open_ = presentations.constEnd(); }

private:
    QHash<QString, QList<SlideText>>::const_iterator open_ = presentations.constEnd();
};

class FakeMailServer : public MailServer {
public:
    // The messages of each folder, item 1 first.
    QList<MailItem> inbox;
    QList<MailItem> sent;
    // Items that read as damaged (UnreadableDocument).
    QList<std::pair<MailFolder, int>> damaged;
    // Every item() call, in order.
    QList<std::pair<MailFolder, int>> reads;

    int itemCount(MailFolder folder) override { return int(messages(folder).size()); }
    MailItem item(MailFolder folder, int number) override {
        reads.append({folder, number});
        if (number < 1 || number > itemCount(folder))
            throw Error(QStringLiteral("There is no message %1").arg(number));
        if (damaged.contains(std::pair{folder, number}))
            throw UnreadableDocument(QStringLiteral("message %1").arg(number), QStringLiteral("damaged"));
        return messages(folder)[number - 1];
    }

private:
    const QList<MailItem>& messages(MailFolder folder) const { return folder == MailFolder::Inbox ? inbox : sent; }
};

}  // namespace kv
