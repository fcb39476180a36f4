// The small text rules of the research screen: reference numbers (0-based
// line numbers written with at least four digits) and the entries and found
// lines that carry them ("0012 [cat]", "[0012] the line's text").
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// A line number padded on the left with zeros to four digits; longer numbers
// are written as they are (7 gives "0007", 12345 gives "12345").
QString pad4(int number);

// Whether the text is a reference number: not empty, and every character one
// of the digits 0 to 9.
bool isDigitsOnly(const QString& text);

// The text in front of the first "[" (the whole text when it has none),
// trimmed of spaces: "0012 [cat]" gives "0012".
QString partBeforeBracket(const QString& entry);

// The text that follows the first `a` (the text from its start when it holds
// no `a`) and ends before the first `b` after that point; empty when no `b`
// follows. textBetween("[0012] x", '[', ']') gives "0012".
QString textBetween(const QString& text, QChar a, QChar b);

// The text after the first "]" of a found line, trimmed; the whole line,
// trimmed, when it has no "]".
QString textAfterBracket(const QString& foundLine);

// The white-space delimited word of `line` around `column` (a memo's
// double-click selection): "[0031]" for a click inside "[0031] text".
// Returns its start and length through the out parameters; length 0 when the
// column stands on white space or outside the line.
void wordAround(const QString& line, int column, int* start, int* length);

// Lines ("0012 [cat]" or "[0012] text") as the sorted unique list holds them,
// then put in the order of their reference numbers where the numbers differ in
// width: in a text of 10,000 lines or more "9996" sorts after "99941" as text.
// Lines of one number keep their sorted order; lines without a number come
// first. Lines whose numbers all have four digits stay in sorted order.
QStringList sortedInReferenceOrder(const QStringList& lines);

}  // namespace kv
