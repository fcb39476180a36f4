/*
 * Strips Rich Text down to plain lines using string rules over the raw file. cleanRtfLines does
 * the cleaning; TfmRTFConvertor loads a file into memInputRTF and then ends the cleaned result
 * with two extra lines.
 */
#include "conversion/tfmrtfconvertor.h"

#include "platform/fs/dosfs.h"
#include "shell/modules.h"

#include <QLocale>
#include <QTime>

namespace kv {
namespace {

// Spaces and control characters off both ends.
QString trimmed(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Anything at or below a space counts as blank, control characters included, so an all-blank
    // line trims to empty.
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.sliced(begin, end - begin);
}

}  // namespace

QStringList cleanRtfLines(const QStringList& raw) {
    QStringList output;
    for (QString line : raw) {
        // "\pard" is replaced before "\par"; in the other order it would leave "\nd" behind.
        line.replace(QLatin1String("\\pard"), QLatin1String("\n"))
            .replace(QLatin1String("\\par"), QLatin1String("\n"))
            .replace(QLatin1String("}"), QLatin1String("\n"))
            .replace(QLatin1String("\\tab"), QLatin1String("\n"));
        line = trimmed(line);
        // The trimmed line can still hold empty pieces between breaks; the second loop drops them.
        if (!line.isEmpty() && !line.startsWith(u'{'))
            output.append(line.split(u'\n'));
    }
    QStringList final;
    for (const QString& line : std::as_const(output))
        if (!line.isEmpty() && !line.contains(QLatin1String("{\\")) && !line.startsWith(u'\\'))
            final.append(line);
    return final;
}

TfmRTFConvertor::TfmRTFConvertor(Modules& modules) : Module("TfmRTFConvertor"), m_(modules) {}

void TfmRTFConvertor::btnLoadRTF() {
    memInputRTF = m_.fs().readLines(fldInputFile);
}

void TfmRTFConvertor::btnCleanText() {
    memFinalText = cleanRtfLines(memInputRTF);
    memFinalText.append(QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat));
    // The count includes the time line just appended: 5 cleaned lines plus the time line gives
    // "6".
    memFinalText.append(QString::number(memFinalText.size()));
}

}  // namespace kv
