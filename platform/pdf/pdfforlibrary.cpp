#include "platform/pdf/pdfforlibrary.h"

#include "platform/office/officeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QPDFWriter.hh>

namespace kv {
namespace {

QString reasonOf(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

bool isUtf8(const QByteArray& bytes) {
    // Stateless: a sequence cut off at the end counts as invalid.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8(bytes);
    return !utf8.hasError();
}

}  // namespace

PdfForLibrary::PdfForLibrary(const QString& hostPath) : document_(hostPath) {
    pdf_ = std::make_unique<QPDF>();
    // Damaged files are repaired where libqpdf can; its notes about that are
    // of no use to the user.
    pdf_->setSuppressWarnings(true);
    try {
        // An empty password opens documents encrypted only against printing
        // or copying; any other encryption fails here.
        pdf_->processFile(QFile::encodeName(hostPath).constData(), "");
        version_ = QString::fromStdString(pdf_->getPDFVersion());
        encrypted_ = pdf_->isEncrypted();
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            throw UnreadableDocument(hostPath, QStringLiteral("the PDF document needs a password"));
        throw UnreadableDocument(hostPath, reasonOf(e));
    } catch (const std::exception& e) {
        throw UnreadableDocument(hostPath, reasonOf(e));
    }
}

PdfForLibrary::~PdfForLibrary() = default;

bool PdfForLibrary::needsRewrite() const {
    if (encrypted_)
        return true;
    const qsizetype dot = version_.indexOf(u'.');
    bool majorOk = false, minorOk = false;
    const int major = version_.left(dot).toInt(&majorOk);
    const int minor = dot < 0 ? 0 : version_.mid(dot + 1).toInt(&minorOk);
    if (!majorOk || (dot >= 0 && !minorOk))
        return true;  // a header the library would not take either
    return major > 1 || (major == 1 && minor > 4);
}

QString PdfForLibrary::path() const {
    return copy_.isEmpty() ? document_ : copy_;
}

QString PdfForLibrary::rewrite() {
    if (!copy_.isEmpty())
        return copy_;
    // mkdtemp: a folder of its own, readable by the user alone, so nobody can
    // put or swap a file where the copy goes.
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvane-pdf-XXXXXX"));
    if (!folder_->isValid())
        throw Error(QStringLiteral("No temporary folder for a PDF copy in %1: %2")
                        .arg(QDir::tempPath(), folder_->errorString()));
    const QString target = folder_->filePath(QStringLiteral("document.pdf"));
    try {
        QPDFWriter writer(*pdf_, QFile::encodeName(target).constData());
        writer.setPreserveEncryption(false);
        writer.setObjectStreamMode(qpdf_o_disable);  // and with them the cross-reference streams
        writer.forcePDFVersion("1.4");
        writer.write();
    } catch (const QPDFSystemError& e) {
        throw Error(QStringLiteral("The temporary copy %1 cannot be written: %2").arg(target, reasonOf(e)));
    } catch (const std::exception& e) {
        // Objects found damaged only now, as they are read for the copy.
        throw UnreadableDocument(document_, reasonOf(e));
    }
    copy_ = target;
    return copy_;
}

void PdfForLibrary::finishText(const QString& textHostPath) const {
    QFile in(textHostPath);
    if (!in.open(QIODevice::ReadOnly))
        return;  // the library wrote no text
    const QByteArray text = in.readAll();
    in.close();
    QByteArray finished = utf8ByLine(text);
    if (!copy_.isEmpty())
        finished = replaceReportFacts(finished, QFile::encodeName(document_), encrypted_,
                                      version_.toLatin1(), QFileInfo(document_).size());
    if (finished == text)
        return;
    QSaveFile out(textHostPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(finished) != finished.size() || !out.commit())
        throw Error(QStringLiteral("%1 cannot be written: %2").arg(textHostPath, out.errorString()));
}

QByteArray utf8ByLine(const QByteArray& text) {
    if (isUtf8(text))
        return text;
    QStringDecoder ansi("Windows-1252");
    if (!ansi.isValid())
        throw Error(QStringLiteral("No Windows-1252 decoder on this system"));
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        end = end < 0 ? text.size() : end + 1;
        const QByteArray line = text.sliced(pos, end - pos);
        out += isUtf8(line) ? line : QString(ansi(line)).toUtf8();
        pos = end;
    }
    return out;
}

QByteArray replaceReportFacts(const QByteArray& text, const QByteArray& fileName, bool encrypted,
                              const QByteArray& version, qint64 fileSize) {
    // The report's lines, as the library writes them; it ends with the page count.
    static constexpr int reportLines = 20;
    static const QByteArray fileKey("filename     : ");
    static const QByteArray encryptKey("encrypt      : ");
    static const QByteArray versionKey("version      : ");
    static const QByteArray sizeKey("filesize     : ");
    static const QByteArray lastKey("page count   :");
    if (!text.startsWith(fileKey))
        return text;
    QByteArray out;
    qsizetype pos = 0;
    for (int n = 0; n < reportLines; ++n) {
        const qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            break;
        const qsizetype eol = end > pos && text[end - 1] == '\r' ? 2 : 1;
        QByteArray line = text.mid(pos, end + 1 - eol - pos);
        if (line.startsWith(fileKey))
            line = fileKey + fileName;
        else if (line.startsWith(encryptKey))
            line = encryptKey + (encrypted ? "Yes" : "No");
        else if (line.startsWith(versionKey))
            line = versionKey + version;
        else if (line.startsWith(sizeKey))
            line = sizeKey + QByteArray::number(fileSize);
        out += line + text.mid(end + 1 - eol, eol);
        pos = end + 1;
        if (line.startsWith(lastKey))
            return out + text.mid(pos);
    }
    return text;  // no whole report: leave the text alone
}

}  // namespace kv
