#include "conversion/tfmconv1.h"

#include "conversion/documentkind.h"
#include "conversion/tfmconverthtml.h"
#include "conversion/tfmindexing.h"
#include "conversion/tfmlargefileconvertor.h"
#include "conversion/tfmpdfconvertor.h"
#include "conversion/tfmrtfconvertor.h"
#include "index/tfmdoindexing.h"
#include "platform/core/dialogs.h"
#include "platform/core/error.h"
#include "platform/core/folders.h"
#include "platform/fs/dosfs.h"
#include "platform/office/officeerror.h"
#include "platform/office/sniff.h"
#include "platform/office/wordserver.h"
#include "platform/rtf/rtfreader.h"
#include "shell/modules.h"
#include "shell/tfmgreetings.h"
#include "tools/tfmarchiving.h"

namespace kv {

TfmConv1::TfmConv1(Modules& modules) : Module("TfmConv1"), copyNames(modules.fs()), m_(modules) {
    drive = dosDrive(m_.fs().currentDir());
}

QString TfmConv1::textCopyPath(const QString& document) {
    return copyNames.pathIn(fldWorkingDirectory, document);
}

void TfmConv1::btnSetWorkingDirectory() {
    fldWorkingDirectory = workingFolderOn(drive);
    m_.indexing().fldConversionDirectory = fldWorkingDirectory;
    if (!m_.fs().isDir(fldWorkingDirectory))
        m_.fs().createFolder(fldWorkingDirectory);
}

void TfmConv1::btnClearFields() {
    fldFilePath.clear();
    fldNewFilePath.clear();
}

void TfmConv1::btnProcessExtraction() {
    tFiles.close();
    tFiles.setDatabaseName(m_.greetings().baseFolderHost());
    memProcessedFiles = {fldFilePath};
    fldLongFileCopy.clear();
    TfmDoIndexing& status = m_.doIndexing();
    status.lblStatus = QStringLiteral("Status: Converting...");
    status.repaint();
    fldNewFilePath.clear();
    btnAnalyzeDocType();
    btnConvertFilePath();
    btnProcessText();
    btnCheckLongFiles();
}

void TfmConv1::btnAnalyzeDocType() {
    if (fldFilePath.contains(QStringLiteral(".txt")))
        fldNewFilePath = fldFilePath;
}

void TfmConv1::btnConvertFilePath() {
    btnSetWorkingDirectory();
    if (!fldNewFilePath.isEmpty())
        return;
    const QString lower = fldFilePath.toLower();
    if (lower.contains(QStringLiteral(".txt"))) {
        fldNewFilePath = fldFilePath;
    } else if (!isConvertedKind(documentKind(fldFilePath))) {
        fldNewFilePath = fldFilePath;
    } else {
        fldNewFilePath = textCopyPath(fldFilePath);
        return;
    }
    // A document indexed in place is looked at first: a word-processor file
    // under another name is converted like a Word document, and binary content
    // of no kind Korvane reads is not indexed at all.
    FileSystem& fs = m_.fs();
    if (!fs.isFile(fldFilePath))
        return;
    DocumentFormat format;
    try {
        format = sniffDocument(fs.toHost(fldFilePath));
    } catch (const UnreadableDocument&) {
        m_.doIndexing().countUnreadable(fldFilePath);
        fldNewFilePath.clear();
        return;
    }
    if (isWordProcessorFormat(format)) {
        fldNewFilePath = textCopyPath(fldFilePath);
    } else if (!isTextFormat(format)) {
        m_.doIndexing().countUnreadable(fldFilePath);
        fldNewFilePath.clear();
    }
}

bool TfmConv1::isCurrentCopy(const QString& copy, const QString& document) const {
    FileSystem& fs = m_.fs();
    if (copy.compare(document, Qt::CaseInsensitive) == 0 || !fs.isFile(document))
        return true;
    return fs.lastWriteTime(copy) >= fs.lastWriteTime(document);
}

void TfmConv1::btnProcessText() {
    TfmDoIndexing& status = m_.doIndexing();
    status.fldCurrent = QString::number(status.fldCurrent.toInt() + 1);
    status.repaint();
    FileSystem& fs = m_.fs();
    if (fldNewFilePath.isEmpty())
        return;
    // An existing copy is reused, unless its document was changed after it
    // was made: then it is made again, so the index gets the new words.
    if (fs.exists(fldNewFilePath) && isCurrentCopy(fldNewFilePath, fldFilePath))
        return;
    if (status.fldBytesProcessed == QLatin1String("No new files"))
        status.fldBytesProcessed = QStringLiteral("0");
    // The converter goes by the end of the document's name, so a folder
    // named "x.pdf" does not send the Word documents in it to the PDF library.
    const QString kind = documentKind(fldFilePath);
    if (kind == QLatin1String("rtf")) {
        btnConvertRTF();
        reBreak(fldNewFilePath);
    } else if (kind == QLatin1String("pdf")) {
        TfmPDFConvertor& pdf = m_.pdfConvertor();
        pdf.fldInfile = fldFilePath;
        pdf.fldOutFile = fldNewFilePath;
        pdf.bconvert();
        reBreak(fldNewFilePath);
    } else if (kind == QLatin1String("htm")) {
        convertHtml();
    } else {
        convertWithWord();
        reBreak(fldNewFilePath);
        btnResetWordSettings();
    }
}

void TfmConv1::convertWithWord() {
    FileSystem& fs = m_.fs();
    if (!fs.isFile(fldFilePath))
        return;
    try {
        m_.word().saveAsText(fs.toHost(fldFilePath), fs.toHost(fldNewFilePath));
    } catch (const UnreadableDocument&) {
        // A document the Word server cannot read gets no copy, like a
        // conversion that wrote nothing; it is counted for the status window.
        m_.doIndexing().countUnreadable(fldFilePath);
    }
}

void TfmConv1::convertHtml() {
    FileSystem& fs = m_.fs();
    // A page gone from disk may be a clipped page the companion program keeps
    // in its archive.
    if (!fs.isFile(fldFilePath)) {
        TfmArchiving& archive = m_.archiving();
        archive.fldExtractTargetFile = dosFileName(fldFilePath);
        archive.btnExtract();
    }
    if (!fs.isFile(fldFilePath)) {
        m_.dialogs().showMessage(
            QStringLiteral("This file is no longer avialable, not even in the archives"));
        return;
    }
    // A page that cannot be opened is counted and gets no copy, so that it
    // does not end this run and every later one.
    if (!m_.doIndexing().readableSize(fldFilePath))
        return;
    TfmConvertHTML& html = m_.convertHTML();
    html.fldFile = fldFilePath;
    html.btnLoadHTML();
    html.btnStripHTML();
}

void TfmConv1::btnConvertRTF() {
    FileSystem& fs = m_.fs();
    // A document gone from disk gets no copy, as in the other branches; one
    // that cannot be opened is counted besides.
    if (!fs.isFile(fldFilePath) || !m_.doIndexing().readableSize(fldFilePath))
        return;
    Memo1 = loadRtfFile(fs.toHost(fldFilePath)).split(u'\n');
    // Raw control words in the rendering mean the reader did not take the
    // file for Rich Text; the line cleaner makes what it can of it.
    if (Memo1.join(u'\n').contains(QLatin1String("\\par"))) {
        Memo1.clear();
        TfmRTFConvertor& cleaner = m_.rtfConvertor();
        cleaner.fldInputFile = fldFilePath;
        cleaner.btnLoadRTF();
        cleaner.btnCleanText();
        Memo1 = cleaner.memFinalText;
        cleaner.memFinalText.clear();
    }
    fs.writeText(fldNewFilePath, Memo1.join(u'\n'));
    Memo1.clear();
}

void TfmConv1::btnResetWordSettings() {
    // The Word server changes no settings of its own while it converts, so
    // there is nothing to restore after a document.
}

void TfmConv1::reBreak(const QString& path) {
    TfmLargeFileConvertor& breaker = m_.largeFileConvertor();
    breaker.fldFileName = path;
    breaker.btnConvertLargeFile();
}

void TfmConv1::btnCheckLongFiles() {
    FileSystem& fs = m_.fs();
    tFiles.open();
    const QString document = memProcessedFiles.value(0);
    TfmLargeFileConvertor& breaker = m_.largeFileConvertor();
    const QString workingName = breaker.outputPath(document);
    const bool inPlace =
        !fldNewFilePath.isEmpty() && fldNewFilePath.compare(document, Qt::CaseInsensitive) == 0;
    // A re-broken copy older than the document it was made from is made again.
    if (fs.isFile(workingName) && !(inPlace && !isCurrentCopy(workingName, document))) {
        breaker.fldFileName = workingName;
        tFiles.close();
        return;
    }
    if (!fldNewFilePath.isEmpty() && fs.isFile(fldNewFilePath)) {
        const std::optional<qint32> size = m_.doIndexing().readableSize(fldNewFilePath);
        if (size && *size > breaker.fldSizeLimit.toLongLong()) {
            breaker.fldFileName = fldNewFilePath;
            breaker.fldConvertedFile.clear();
            breaker.btnConvertLongFiles();
            if (!breaker.cbVerse && !breaker.fldConvertedFile.isEmpty()) {
                // The copy's row keeps it from being indexed as a document of
                // its own; with the copy's time "New and changed" leaves it too.
                const QString key = breaker.fldConvertedFile.toLower();
                const bool known = tFiles.findKey(key);
                if (known)
                    tFiles.edit();
                else
                    tFiles.insert();
                tFiles.setField("FileName", key);
                tFiles.setField("NeedsIndex", false);
                tFiles.setField("Modified", fs.lastWriteTime(breaker.fldConvertedFile));
                tFiles.post();
                if (inPlace)
                    fldLongFileCopy = breaker.fldConvertedFile;
            }
        }
    }
    tFiles.close();
}

}  // namespace kv
