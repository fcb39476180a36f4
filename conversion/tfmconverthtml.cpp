#include "conversion/tfmconverthtml.h"

#include "conversion/documentkind.h"
#include "conversion/tfmconv1.h"
#include "platform/core/text.h"
#include "platform/fs/dosfs.h"
#include "platform/text/linebreaker.h"
#include "shell/modules.h"

namespace kv {
namespace {

const int kBoxWidth = 504;

// Outside a tag only these are kept. Letters beyond ASCII are kept too:
// dropping them would index "Zürich" as "zrich"; spaces beyond ASCII become
// spaces (see stripHtmlLines).
bool kept(QChar c) {
    const char16_t u = c.unicode();
    if (u < 128)
        return u == u' ' || u == u',' || u == u'.' || (u >= u'0' && u <= u'9') ||
               (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return c.isLetter();
}

}  // namespace

const int TfmConvertHTML::columns = wrapColumns(kBoxWidth);

QStringList stripHtmlLines(const QStringList& displayed, int columns) {
    QStringList outputs;
    bool inside = false;  // carries over from one line to the next
    for (const QString& line : displayed) {
        QString out;
        for (const QChar c : line) {
            if (c == u'<') {
                inside = true;
            } else if (c == u'>') {
                inside = false;
                out += u' ';
            } else if (!inside && kept(c)) {
                out += c;
            } else if (!inside && c.unicode() >= 128 && c.isSpace()) {
                out += u' ';  // a no-break space is a space, as its entity becomes one
            }
        }
        if (out.size() > 3)
            outputs.append(out);
    }
    QString text = outputs.join(u'\n');
    text.replace(QLatin1String("8600"), QLatin1String(" "))
        .replace(QLatin1String("8226"), QLatin1String(" "))
        .replace(QLatin1String("nbsp"), QLatin1String(" "));
    text = squeezeSpaces(text);
    QStringList final;
    for (const QString& shown : wrapLines(text.split(u'\n'), columns))
        if (!shown.isEmpty() && shown != QLatin1String(" "))
            final.append(shown);
    return final;
}

TfmConvertHTML::TfmConvertHTML(Modules& modules) : Module("TfmConvertHTML"), m_(modules) {}

void TfmConvertHTML::btnLoadHTML() {
    memHTML.clear();
    memFinal.clear();
    FileSystem& fs = m_.fs();
    // Pages named .html, .xhtml or in capitals (PAGE.HTM) are pages too.
    if (documentKind(fldFile) == QLatin1String("htm") && fs.isFile(fldFile))
        memHTML = wrapLines(fs.readLines(fldFile), columns);
}

void TfmConvertHTML::btnStripHTML() {
    if (memHTML.isEmpty())
        return;
    memFinal = stripHtmlLines(memHTML, columns);
    FileSystem& fs = m_.fs();
    if (!fs.isDir(fldQORA))
        fs.createFolder(fldQORA);
    const QString copy = m_.conv1().copyNames.pathIn(fldQORA, fldFile);
    fs.writeText(copy, memFinal.isEmpty() ? QString() : memFinal.join(u'\n') + u'\n');
}

}  // namespace kv
