// The Word server: turns a word-processor document into a plain-text file.
//
// WordServer is what the conversion modules call; RealWordServer does the work
// with real converters, chosen by the document's content rather than its name:
//   Word 97-2003 binary (.doc)      the antiword program, as a child process
//   OOXML (.docx, .docm)            our reader over libzip and pugixml
//   OpenDocument text (.odt)        our reader over libzip and pugixml
//   Rich Text                       platform/rtf
//   HTML                            rendered to text (libxml2's HTML parser)
//   plain text                      UTF-8, else Windows-1252
// Anything else (another Office format, a damaged file, unknown binary content)
// is unreadable. Tests substitute FakeWordServer (platform/office/fakes.h).
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

class WordServer {
public:
    virtual ~WordServer() = default;

    // Opens the document at host path `documentPath` (never changing it) and
    // writes its text to `textPath`: UTF-8, one paragraph a line, "\n" line
    // ends, no empty lines; a table gives a line per row, its cells separated by
    // tabs. An existing file at `textPath` is replaced.
    //
    // Throws UnreadableDocument (platform/office/officeerror.h) when the
    // document is missing or cannot be read - damaged, cut, encrypted, or of no
    // format the server knows; nothing is written then, and callers go on as
    // after a conversion that wrote no copy. Throws a plain kv::Error when a
    // converter program is missing or `textPath` cannot be written.
    virtual void saveAsText(const QString& documentPath, const QString& textPath) = 0;
};

class RealWordServer : public WordServer {
public:
    // `antiword` is the converter program for Word binary documents, looked up
    // on PATH; a Word document that takes longer than `timeoutMs` to convert
    // counts as unreadable.
    explicit RealWordServer(QString antiword = QStringLiteral("antiword"), int timeoutMs = 60000);

    void saveAsText(const QString& documentPath, const QString& textPath) override;

    // The paragraphs saveAsText() writes, one a line. Throws as saveAsText() does.
    QStringList documentLines(const QString& documentPath) const;

private:
    QStringList wordBinaryLines(const QString& documentPath) const;

    QString antiword_;
    int timeoutMs_;
};

}  // namespace kv
