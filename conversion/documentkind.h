// A document's kind, which decides whether it is converted into a text copy
// and by which converter.
#pragma once

#include <QString>

namespace kv {

// The last three characters of a name or path in lower case ("doc", "pdf",
// "txt"), except that ".html" and ".xhtml" pages are "htm" like ".htm" ones.
QString documentKind(const QString& nameOrPath);

// Whether documents of `kind` are converted into a text copy: "doc", "htm",
// "rtf" and "pdf".
bool isConvertedKind(const QString& kind);

}  // namespace kv
