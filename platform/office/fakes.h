// Test doubles of the Office servers, for the tests of the modules that use
// them: each answers from what the test put in and records the calls it gets.
#pragma once

#include "platform/office/officeerror.h"
#include "platform/office/wordserver.h"

#include <QFile>
#include <QHash>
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

}  // namespace kv
