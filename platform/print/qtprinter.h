// Printing through Qt's QPrinter: on the user's default printer (the
// application's Printer), or into a PDF file (tests, and a page image of what
// the printer would get). Both lay out and paint the same way.
#pragma once

#include "platform/core/printer.h"

class QPrinter;

namespace kv {

class QtPrinterBase : public Printer {
public:
    void printLines(const QString& jobTitle, const QStringList& lines) override;
    void printDocument(const QString& jobTitle, const QTextDocument& document) override;

protected:
    // Points `printer` at its output; throws kv::Error when there is none.
    virtual void prepare(QPrinter& printer) const = 0;
};

// The default printer of the print system (CUPS) at the moment of printing.
class SystemPrinter : public QtPrinterBase {
protected:
    void prepare(QPrinter& printer) const override;
};

// A PDF file at a host path, replaced by every job.
class PdfFilePrinter : public QtPrinterBase {
public:
    explicit PdfFilePrinter(QString hostPath) : path_(std::move(hostPath)) {}

protected:
    void prepare(QPrinter& printer) const override;

private:
    QString path_;
};

}  // namespace kv
