// Printing on the user's default printer, as the modules see it. The
// application prints with QPrinter (platform/print); tests use RecordingPrinter
// to observe the jobs.
#pragma once

#include "platform/core/error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextDocument>

namespace kv {

class Printer {
public:
    virtual ~Printer() = default;
    // Prints plain lines, one a paragraph (a line longer than the page is
    // wrapped, never cut), as one job named `jobTitle`. Throws kv::Error when
    // there is no printer or the job fails.
    virtual void printLines(const QString& jobTitle, const QStringList& lines) = 0;
    // Prints a rich-text document with its formatting; errors as printLines().
    virtual void printDocument(const QString& jobTitle, const QTextDocument& document) = 0;
};

class RecordingPrinter : public Printer {
public:
    struct Job {
        QString title;
        QStringList lines;  // a document's plain text, a paragraph a line
        bool operator==(const Job&) const = default;
    };

    void printLines(const QString& jobTitle, const QStringList& lines) override {
        check();
        jobs.append({jobTitle, lines});
    }
    void printDocument(const QString& jobTitle, const QTextDocument& document) override {
        check();
        jobs.append({jobTitle, document.toPlainText().split(u'\n')});
    }

    QList<Job> jobs;
    // Set to make every job fail as on a machine without a printer.
    QString failure;

private:
    void check() const {
        if (!failure.isEmpty())
            throw Error(failure);
    }
};

}  // namespace kv
