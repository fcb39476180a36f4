#include "conversion/tfmpdfconvertor.h"

#include "conversion/tfmconv1.h"
#include "index/tfmdoindexing.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/office/officeerror.h"
#include "platform/pdf/pdfforlibrary.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"

#include <QFile>
#include <QFileInfo>

#include <pagelift.h>

namespace kv {
namespace {

bool pagelift(const QString& inputHost, const QString& outputHost) {
    return PAGELIFT(QFile::encodeName(inputHost).constData(),
                    QFile::encodeName(outputHost).constData()) != 0;
}

}  // namespace

TfmPDFConvertor::TfmPDFConvertor(Modules& modules) : Module("TfmPDFConvertor"), m_(modules) {}

void TfmPDFConvertor::btnGetBaseDir() {
    fldBaseDir = workingFolderOn(m_.greetings().baseFolder);
}

void TfmPDFConvertor::bconvert() {
    FileSystem& fs = m_.fs();
    const QString document = fldInfile;
    fldOutFile = m_.conv1().copyNames.pathIn(fldBaseDir, document);
    if (fs.exists(fldOutFile))
        fs.removeFile(fldOutFile);
    if (!convert(fs.toHost(document), fs.toHost(fldOutFile)))
        m_.doIndexing().countUnreadable(document);
}

bool TfmPDFConvertor::convert(const QString& documentHost, const QString& copyHost) {
    // A document gone from disk goes to the library like any other; it fails
    // and writes nothing.
    if (!QFileInfo(documentHost).isFile())
        return pagelift(documentHost, copyHost);
    try {
        PdfForLibrary pdf(documentHost);
        if (!pdf.needsRewrite() && pagelift(documentHost, copyHost)) {
            pdf.finishText(copyHost);
            return true;
        }
        // A document the library refused although its version and encryption
        // suit it (a damaged or stream-based cross-reference that libqpdf
        // repairs or reads) gets the rewritten copy too.
        if (!pagelift(pdf.rewrite(), copyHost))
            return false;
        pdf.finishText(copyHost);
        return true;
    } catch (const UnreadableDocument&) {
        // Needs a password, or libqpdf cannot read it: no copy; the caller
        // counts the document.
        return false;
    }
}

}  // namespace kv
