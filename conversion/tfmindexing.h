// The conversion and indexing phase of an indexing run: every document on the
// conversion list is converted (or kept as it is) and then indexed under its
// own file number.
#pragma once

#include "platform/core/module.h"
#include "platform/store/table.h"

#include <QStringList>

namespace kv {

class Modules;

// One line of the conversion list, "[17]*c:\docs\report.doc$": the number
// between the first "[" and the first "]" after it, the path between the
// first "*" and the final "$" (a "$" inside the path belongs to it), and the
// kind, the three characters before the final "$" in lower case ("htm" for
// ".html" and ".xhtml" pages, see documentKind).
struct ConversionLine {
    QString number;
    QString path;
    QString kind;
    static ConversionLine parse(const QString& line);
};

class TfmIndexing : public Module {
    Q_OBJECT
public:
    explicit TfmIndexing(Modules& modules);

    QStringList mem2BIndexed;       // input: the conversion list
    QStringList memConvertedFiles;  // "[n]*copy$" of the converted documents
    QStringList memRawFiles;        // lines of the documents indexed in place
    QString fldConversionDirectory;
    QString fldFilesConverted = QStringLiteral("0");
    QString fldFilesNotConverted = QStringLiteral("0");
    Table tFiles{"Files"};

    void btnDoConversions();
    void btnIndexConvertedFiles();
    void btnIndexRawFiles();

private:
    Modules& m_;
    // Re-broken copies of long documents indexed in place, by conversion
    // list line: their words are indexed under the document's number too.
    QHash<QString, QString> longCopies_;
};

}  // namespace kv
