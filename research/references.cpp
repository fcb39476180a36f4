#include "research/references.h"

namespace kv {

QString pad4(int number) {
    return QStringLiteral("%1").arg(number, 4, 10, QChar(u'0'));
}

bool isDigitsOnly(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString partBeforeBracket(const QString& entry) {
    const qsizetype at = entry.indexOf(u'[');
    return (at < 0 ? entry : entry.left(at)).trimmed();
}

QString textBetween(const QString& text, QChar a, QChar b) {
    const qsizetype at = text.indexOf(a);
    const qsizetype from = at < 0 ? 0 : at + 1;
    const qsizetype end = text.indexOf(b, from);
    return end < 0 ? QString() : text.mid(from, end - from);
}

QString textAfterBracket(const QString& foundLine) {
    const qsizetype at = foundLine.indexOf(u']');
    return foundLine.mid(at + 1).trimmed();
}

void wordAround(const QString& line, int column, int* start, int* length) {
    *start = column;
    *length = 0;
    if (column < 0 || column >= line.size() || line[column].isSpace())
        return;
    int from = column;
    while (from > 0 && !line[from - 1].isSpace())
        --from;
    int to = column;
    while (to < line.size() && !line[to].isSpace())
        ++to;
    *start = from;
    *length = to - from;
}

}  // namespace kv
