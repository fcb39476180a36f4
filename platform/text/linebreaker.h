// The line breaker: re-breaks long lines at word boundaries into lines of at
// most a fixed number of characters, as a word-wrapping text box of a given
// width shows them.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// The characters per line of a word-wrapping box `pixels` wide in the small
// proportional font the converters' boxes use: 80 for the 460-pixel box, 55
// for the 320-pixel box of small screens.
int wrapColumns(int pixels);

// The displayed lines of `line` in a box `columns` characters wide. A line
// breaks after the spaces that end a word, so the spaces stay at the end of
// the line before the break; a word wider than the box is broken inside it.
// An empty line gives one empty line. REQUIRES: columns > 0.
QStringList wrapLine(QStringView line, int columns);

// wrapLine() of every line, in order.
QStringList wrapLines(const QStringList& lines, int columns);

}  // namespace kv
