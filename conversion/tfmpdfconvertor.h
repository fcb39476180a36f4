// The binding to the PDF library: names the text copy of a PDF document,
// clears the old one and has pagelift write the new one. Documents the
// library would refuse only for their version or for an encryption that opens
// without a password reach it as a rewritten temporary copy.
#pragma once

#include "platform/core/module.h"

namespace kv {

class Modules;

class TfmPDFConvertor : public Module {
    Q_OBJECT
public:
    explicit TfmPDFConvertor(Modules& modules);

    QString fldInfile;   // input: the PDF document
    QString fldOutFile;  // the text copy, as bconvert computes it
    QString fldBaseDir;  // the working folder

    // Sets fldBaseDir from the base folder's drive.
    void btnGetBaseDir();
    // Converts fldInfile into its text copy in fldBaseDir. A document that
    // gives no copy (it needs a password, or neither libqpdf nor the library
    // can read it) is counted as unreadable in the status window.
    void bconvert();

private:
    // Whether the library wrote the copy at `copyHost`.
    bool convert(const QString& documentHost, const QString& copyHost);

    Modules& m_;
};

}  // namespace kv
