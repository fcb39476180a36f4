// The fallback cleaner for Rich Text the reader could not render: simple line
// rules over the raw file keep the text that stands between paragraph marks
// and closing braces and drop lines of control words.
#pragma once

#include "platform/core/module.h"

#include <QStringList>

namespace kv {

class Modules;

// The cleaned lines of raw Rich Text lines, without the two closing lines:
// "\pard", "\par", "}" and "\tab" (in that order, exact case) become line
// breaks, each result is trimmed of spaces and control characters, results
// that begin with "{" go, and of the lines that remain those that contain
// "{\" or begin with "\" go too.
QStringList cleanRtfLines(const QStringList& raw);

class TfmRTFConvertor : public Module {
    Q_OBJECT
public:
    explicit TfmRTFConvertor(Modules& modules);

    QString fldInputFile;        // input: the Rich Text file
    QStringList memInputRTF;     // the raw file, one line per line
    QStringList memFinalText;    // output

    // Loads fldInputFile's lines into memInputRTF; kv::Error when it cannot
    // be read.
    void btnLoadRTF();
    // Fills memFinalText from memInputRTF and closes it with the time of day
    // and the number of lines it then holds.
    void btnCleanText();

private:
    Modules& m_;
};

}  // namespace kv
