// Gives the PDF library a file it can read. pagelift reads PDF 1.0 to 1.4 with
// classic cross-reference tables and refuses encrypted files; a document of a
// later version, or one encrypted only against printing or copying (its user
// password is empty), is rewritten by libqpdf into a PDF 1.4 without object or
// cross-reference streams, decrypted, in a private temporary folder.
#pragma once

#include <QString>
#include <memory>

class QPDF;
class QTemporaryDir;

namespace kv {

// One PDF document on its way to the library. Owns the rewritten copy, if any:
// the private folder holding it is removed when the object goes, whatever
// happened in between. Not copyable; one thread at a time.
class PdfForLibrary {
public:
    // Reads the document's structure with an empty password. Throws
    // kv::UnreadableDocument when the document needs a password or is no PDF
    // libqpdf can read.
    explicit PdfForLibrary(const QString& hostPath);
    ~PdfForLibrary();
    PdfForLibrary(const PdfForLibrary&) = delete;
    PdfForLibrary& operator=(const PdfForLibrary&) = delete;

    // The header's version ("1.7"), and whether the document is encrypted.
    const QString& version() const { return version_; }
    bool encrypted() const { return encrypted_; }
    // Whether the library refuses the document as it is: its version is
    // above 1.4 or it is encrypted.
    bool needsRewrite() const;

    // Writes the rewritten copy (once) and returns its host path. Throws
    // kv::UnreadableDocument when the document's objects cannot be read, and
    // kv::Error when the temporary file cannot be written.
    QString rewrite();
    // The host path to hand to the library: the copy once rewrite() has run,
    // the document itself before.
    QString path() const;
    bool rewritten() const { return !copy_.isEmpty(); }

    // After the library has written text at `textHostPath` for this document:
    // makes every line of it UTF-8, and, when the library read the rewritten
    // copy, makes the information report at its head describe the document
    // (its path, encryption, version and size) rather than the temporary
    // copy, so no temporary name reaches the index. Nothing when there is no
    // text; kv::Error when it cannot be rewritten.
    void finishText(const QString& textHostPath) const;

private:
    QString document_;
    QString version_;
    bool encrypted_ = false;
    std::unique_ptr<QPDF> pdf_;
    std::unique_ptr<QTemporaryDir> folder_;
    QString copy_;
};

// `text` with every line valid UTF-8: the library writes what a font maps as
// UTF-8 and passes other codes through as single bytes, so one file may hold
// both. A line that is not valid UTF-8 is read as Windows-1252, so one such
// line does not change how every other line of the text is read.
QByteArray utf8ByLine(const QByteArray& text);

// The information report at the head of a text written by the library, with
// the values of its "filename", "encrypt", "version" and "filesize" lines
// replaced; the rest of `text` is unchanged. A text that does not open with
// the report is returned as it is.
QByteArray replaceReportFacts(const QByteArray& text, const QByteArray& fileName, bool encrypted,
                              const QByteArray& version, qint64 fileSize);

}  // namespace kv
