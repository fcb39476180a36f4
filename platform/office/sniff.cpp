// Content sniffing: magic numbers first, then a look inside zip and OLE2
// containers, then a text-or-binary judgement on the first bytes.
#include "platform/office/sniff.h"

#include "platform/office/officeerror.h"
#include "platform/office/package.h"

#include <QFile>

namespace kv {
namespace {

constexpr qint64 kSniffBytes = 64 * 1024;

DocumentFormat sniffOle2(const QString& hostPath) {
    try {
        const office::Ole2File file(hostPath);
        if (file.hasStream("WordDocument"))
            return DocumentFormat::WordBinary;
        if (file.hasStream("Workbook") || file.hasStream("Book"))
            return DocumentFormat::ExcelBinary;
        if (file.hasStream("PowerPoint Document"))
            return DocumentFormat::PowerPointBinary;
        if (file.hasStream("EncryptedPackage"))
            return DocumentFormat::EncryptedPackage;
    } catch (const UnreadableDocument&) {
        // A damaged container still has OLE2's magic number: it is no text.
    }
    return DocumentFormat::OtherOle2;
}

DocumentFormat sniffZip(const QString& hostPath) {
    try {
        office::ZipPackage package(hostPath);
        if (package.contains(QStringLiteral("mimetype"))) {
            const QByteArray mime = package.read(QStringLiteral("mimetype")).trimmed();
            if (mime == "application/vnd.oasis.opendocument.text")
                return DocumentFormat::OpenDocumentText;
            if (mime == "application/vnd.oasis.opendocument.spreadsheet")
                return DocumentFormat::OpenDocumentSheet;
            if (mime == "application/vnd.oasis.opendocument.presentation")
                return DocumentFormat::OpenDocumentSlides;
        }
        if (package.contains(QStringLiteral("word/document.xml")))
            return DocumentFormat::WordPackage;
        if (package.contains(QStringLiteral("xl/workbook.xml")))
            return DocumentFormat::WorkbookPackage;
        if (package.contains(QStringLiteral("ppt/presentation.xml")))
            return DocumentFormat::PresentationPackage;
        // Packages whose main part has another name are found through their root relationship.
        const QStringList main = office::relatedParts(package, QString(), QStringLiteral("officeDocument"));
        if (!main.isEmpty()) {
            const QString part = main.first();
            if (part.startsWith(QLatin1String("word/"), Qt::CaseInsensitive))
                return DocumentFormat::WordPackage;
            if (part.startsWith(QLatin1String("xl/"), Qt::CaseInsensitive))
                return DocumentFormat::WorkbookPackage;
            if (part.startsWith(QLatin1String("ppt/"), Qt::CaseInsensitive))
                return DocumentFormat::PresentationPackage;
        }
    } catch (const UnreadableDocument&) {
        // A cut or damaged archive still starts like a zip file: it is no text.
    }
    return DocumentFormat::OtherZip;
}

bool looksLikeHtml(const QByteArray& head) {
    QByteArray start = head.left(1024).toLower();
    for (const char* marker : {"<!doctype html", "<html", "<head", "<body"})
        if (start.contains(marker))
            return true;
    return false;
}

// Text has no NUL bytes and almost no other control characters.
bool looksLikeText(const QByteArray& head) {
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true;
    qsizetype controls = 0;
    for (char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            return false;
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1A &&
            byte != 0x1B)
            ++controls;
    }
    return controls * 100 <= head.size();
}

}  // namespace

DocumentFormat sniffDocument(const QString& hostPath) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        throw UnreadableDocument(hostPath, file.errorString());
    const QByteArray head = file.read(kSniffBytes);
    file.close();
    if (head.isEmpty())
        return DocumentFormat::Empty;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return sniffOle2(hostPath);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return sniffZip(hostPath);
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.trimmed().startsWith("{\\rtf"))
        return DocumentFormat::Rtf;
    if (!looksLikeText(head))
        return DocumentFormat::Binary;
    return looksLikeHtml(text) ? DocumentFormat::Html : DocumentFormat::PlainText;
}

bool isWordProcessorFormat(DocumentFormat format) {
    return format == DocumentFormat::WordBinary || format == DocumentFormat::WordPackage ||
           format == DocumentFormat::OpenDocumentText;
}

bool isTextFormat(DocumentFormat format) {
    return format == DocumentFormat::Empty || format == DocumentFormat::PlainText ||
           format == DocumentFormat::Html || format == DocumentFormat::Rtf;
}

}  // namespace kv
