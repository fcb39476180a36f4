// The PowerPoint server: sniffs the presentation, reads its slides with the
// reader for its format, and writes the outline as Rich Text.
#include "platform/office/powerpointserver.h"

#include "platform/office/officeerror.h"
#include "platform/office/sniff.h"
#include "platform/office/slidereaders.h"

#include <QFileInfo>
#include <QSaveFile>

namespace kv {
namespace {

// Rich Text for one paragraph's characters: the three special characters
// escaped, tabs and line breaks as control words, anything beyond ASCII as
// \uN with "?" for readers that know no Unicode.
QByteArray rtfEscaped(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u < 0x20) {
            // Every other control character, carriage return included, is dropped, so
            // "ctl\x01gone" gives "ctlgone".
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

}  // namespace

QByteArray outlineRtf(const QList<SlideText>& slides) {
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\n";
    for (const SlideText& slide : slides) {
        // A slide's titles come before its bodies; a slide with neither writes nothing.
        for (const QString& title : slide.titles)
            rtf += "\\pard\\plain\\f0\\fs32\\b " + rtfEscaped(title) + "\\par\n";
        for (const QString& body : slide.bodies)
            rtf += "\\pard\\plain\\f0\\fs24 " + rtfEscaped(body) + "\\par\n";
    }
    rtf += "}\n";
    return rtf;
}

void writeOutlineFile(const QList<SlideText>& slides, const QString& rtfPath) {
    QSaveFile out(rtfPath);
    // QSaveFile replaces rtfPath only on commit, so a failed write leaves any existing file
    // untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(outlineRtf(slides)) < 0 || !out.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(rtfPath, out.errorString()));
}

void RealPowerPointServer::openPresentation(const QString& hostPath) {
    // Closing first means a failed open leaves no presentation open.
    closePresentation();
    if (!QFileInfo(hostPath).isFile())
        throw UnreadableDocument(hostPath, QStringLiteral("the file does not exist"));
    // The format comes from the file's content, not its extension.
    switch (sniffDocument(hostPath)) {
    case DocumentFormat::PowerPointBinary:
        slides_ = office::binaryPresentationSlides(hostPath);
        break;
    case DocumentFormat::PresentationPackage: {
        office::ZipPackage package(hostPath);
        slides_ = office::presentationPackageSlides(package);
        break;
    }
    case DocumentFormat::OpenDocumentSlides: {
        office::ZipPackage package(hostPath);
        slides_ = office::openDocumentSlides(package);
        break;
    }
    case DocumentFormat::Empty:
        throw UnreadableDocument(hostPath, QStringLiteral("the file is empty"));
    case DocumentFormat::EncryptedPackage:
        throw UnreadableDocument(hostPath, QStringLiteral("the presentation is password-protected"));
    default:
        throw UnreadableDocument(hostPath, QStringLiteral("not a presentation"));
    }
    // The flag is set only after slides_ is filled, so any throw above leaves nothing open.
    open_ = true;
}

void RealPowerPointServer::saveOutline(const QString& rtfPath) {
    // slides() throws when nothing is open, so no file is written then.
    writeOutlineFile(slides(), rtfPath);
}

void RealPowerPointServer::closePresentation() {
    open_ = false;
    slides_.clear();
}

const QList<SlideText>& RealPowerPointServer::slides() const {
    if (!open_)
        throw Error(QStringLiteral("No presentation is open"));
    return slides_;
}

}  // namespace kv
