/*
 * Text helpers for reference numbers: padding, digit checks, bracket splitting, finding the word
 * under a click, and sorting lines by their leading number.
 */
#include "research/references.h"

#include "platform/core/sortedlist.h"

#include <algorithm>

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
    // With no `a`, the search for `b` starts at the beginning of the text.
    const qsizetype from = at < 0 ? 0 : at + 1;
    const qsizetype end = text.indexOf(b, from);
    return end < 0 ? QString() : text.mid(from, end - from);
}

QString textAfterBracket(const QString& foundLine) {
    // With no "]", at is -1, so mid(0) keeps the whole line.
    const qsizetype at = foundLine.indexOf(u']');
    return foundLine.mid(at + 1).trimmed();
}

void wordAround(const QString& line, int column, int* start, int* length) {
    *start = column;
    *length = 0;
    // On an early return, start stays at column and length is 0.
    if (column < 0 || column >= line.size() || line[column].isSpace())
        return;
    int from = column;
    // For "[0031] text" with column 3, from walks back to 0 and to stops at 6, giving start 0 and
    // length 6.
    while (from > 0 && !line[from - 1].isSpace())
        --from;
    int to = column;
    while (to < line.size() && !line[to].isSpace())
        ++to;
    *start = from;
    *length = to - from;
}

namespace {

// The number a line starts with, a "[" before it allowed; -1 for none.
int leadingReference(const QString& line, qsizetype* digits) {
    // A leading "[" is skipped: "[0012] x" gives 4 digits and returns 12.
    qsizetype at = line.startsWith(u'[') ? 1 : 0;
    const qsizetype from = at;
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9')
        ++at;
    *digits = at - from;
    return *digits == 0 ? -1 : line.mid(from, *digits).toInt();
}

QStringList inReferenceOrder(QStringList lines) {
    qsizetype digits = 0;
    bool wide = false;
    for (const QString& line : lines)
        if (leadingReference(line, &digits) >= 0 && digits > 4)
            wide = true;
    // When every number has four digits or fewer, the sorted order already follows the numbers.
    if (!wide)
        return lines;
    // The stable sort keeps the sorted order among lines with the same number; lines without a
    // number score -1 and come first.
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        qsizetype unused = 0;
        return leadingReference(a, &unused) < leadingReference(b, &unused);
    });
    return lines;
}

}  // namespace

QStringList sortedInReferenceOrder(const QStringList& lines) {
    // The list drops repeats and sorts the lines before they are reordered by number.
    SortedUniqueList sorted;
    sorted.addAll(lines);
    return inReferenceOrder(sorted.lines());
}

}  // namespace kv
