// Telling a document's format from its content, as the Office applications do,
// whatever its name says.
#pragma once

#include <QString>

namespace kv {

enum class DocumentFormat {
    Empty,              // a file of no bytes
    WordBinary,         // OLE2 file with a WordDocument stream (.doc)
    ExcelBinary,        // OLE2 file with a Workbook or Book stream (.xls)
    PowerPointBinary,   // OLE2 file with a PowerPoint Document stream (.ppt)
    EncryptedPackage,   // OLE2 file holding a password-protected OOXML package
    OtherOle2,          // any other OLE2 file
    WordPackage,        // OOXML word-processing package (.docx, .docm)
    WorkbookPackage,    // OOXML workbook (.xlsx, .xlsm)
    PresentationPackage,// OOXML presentation (.pptx)
    OpenDocumentText,   // .odt
    OpenDocumentSheet,  // .ods
    OpenDocumentSlides, // .odp
    OtherZip,           // any other zip archive, or a damaged one
    Rtf,                // starts with "{\rtf"
    Html,               // an HTML page
    PlainText,          // text in UTF-8, UTF-16 with a byte-order mark, or Windows-1252
    Binary,             // anything else
};

// The format of the file at `hostPath`, judged from its first bytes and, for
// zip and OLE2 files, from the parts or streams they hold. A file that cannot
// be opened throws UnreadableDocument.
DocumentFormat sniffDocument(const QString& hostPath);

// Word-processor formats the Word server converts (Word binary, OOXML, ODT).
bool isWordProcessorFormat(DocumentFormat format);

// Formats read as text as they are (plain text, HTML, RTF, and an empty file).
bool isTextFormat(DocumentFormat format);

}  // namespace kv
