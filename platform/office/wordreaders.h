// Our readers of word-processing packages: the paragraphs of an OOXML (.docx)
// or OpenDocument (.odt) document in reading order - headers, body, footnotes
// and endnotes, footers - one paragraph a line, table rows as tab-separated
// cells. Internal to platform/office.
#pragma once

#include "platform/office/package.h"

#include <QStringList>

namespace kv::office {

// Both throw UnreadableDocument when a needed part is missing or malformed.
QStringList wordPackageLines(ZipPackage& package);
QStringList openDocumentTextLines(ZipPackage& package);

}  // namespace kv::office
