#include "platform/text/linebreaker.h"

namespace kv {

int wrapColumns(int pixels) {
    return qMax(1, pixels * 80 / 460);
}

QStringList wrapLine(QStringView line, int columns) {
    QStringList out;
    qsizetype start = 0;
    while (line.size() - start > columns) {
        // The last space in the first columns + 1 characters: a break there
        // keeps the word that follows whole.
        qsizetype cut = -1;
        for (qsizetype i = start + columns; i > start; --i) {
            if (line[i] == u' ') {
                cut = i;
                break;
            }
        }
        qsizetype end;
        if (cut < 0) {
            end = start + columns;  // one word wider than the box
        } else {
            // Spaces at the break hang at the end of the line.
            end = cut;
            while (end < line.size() && line[end] == u' ')
                ++end;
        }
        out.append(line.sliced(start, end - start).toString());
        start = end;
    }
    if (start < line.size() || out.isEmpty())
        out.append(line.sliced(start).toString());
    return out;
}

QStringList wrapLines(const QStringList& lines, int columns) {
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out.append(wrapLine(line, columns));
    return out;
}

}  // namespace kv
