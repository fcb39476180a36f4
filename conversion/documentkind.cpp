/*
 * Classifies a document by its lower-cased ending; isConvertedKind expects the strings
 * documentKind returns.
 */
#include "conversion/documentkind.h"

namespace kv {

QString documentKind(const QString& nameOrPath) {
    const QString lower = nameOrPath.toLower();
    if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".xhtml")))
        return QStringLiteral("htm");
    // No dot is looked for: "x.xlsx" gives "lsx".
    return lower.right(3);
}

bool isConvertedKind(const QString& kind) {
    return kind == QLatin1String("doc") || kind == QLatin1String("htm") ||
           kind == QLatin1String("rtf") || kind == QLatin1String("pdf");
}

}  // namespace kv
