#include "platform/print/qtprinter.h"

#include "platform/core/error.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace kv {
namespace {

// Printed texts use a plain 10-point face, whatever the screen's font is.
constexpr qreal kLinesPointSize = 10;

// Page margins, left to the printer so the text fills the area inside them.
constexpr qreal kMarginMm = 20;

void print(QPrinter& printer, const QTextDocument& document) {
    // A copy laid out on the printer's pages: QTextDocument::print would
    // otherwise do that itself and add page numbers that are not the text's.
    printer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    std::unique_ptr<QTextDocument> pages(document.clone());
    // The document keeps its own small margin: without it a line that moves to
    // the next page would also be painted, clipped, at the foot of the page before.
    pages->documentLayout()->setPaintDevice(&printer);
    pages->setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
    // print() reports nothing; the printer's state tells whether the job went through.
    pages->print(&printer);
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw Error(QStringLiteral("The printer %1 could not print \"%2\".")
                        .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                : printer.outputFileName(),
                             printer.docName()));
}

}  // namespace

void QtPrinterBase::printLines(const QString& jobTitle, const QStringList& lines) {
    QTextDocument document;
    QFont font = document.defaultFont();
    font.setPointSizeF(kLinesPointSize);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(lines[i]);
    }
    printDocument(jobTitle, document);
}

void QtPrinterBase::printDocument(const QString& jobTitle, const QTextDocument& document) {
    QPrinter printer(QPrinter::HighResolution);
    prepare(printer);
    printer.setDocName(jobTitle);
    print(printer, document);
}

void SystemPrinter::prepare(QPrinter& printer) const {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw Error(QStringLiteral("There is no printer to print on: no default printer is set up."));
    printer.setPrinterName(info.printerName());
    printer.setOutputFormat(QPrinter::NativeFormat);
}

void PdfFilePrinter::prepare(QPrinter& printer) const {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
}

}  // namespace kv
