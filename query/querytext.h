// How a query's text becomes words: the query processor's lookup words and the
// document browser's search items. Both take letters beyond ASCII as parts of
// words, as the word index does, so that "café" is looked up as "café".
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Whether a character beyond ASCII belongs to a word of a query: a letter, a
// combining mark (an accent typed apart from its letter) or a digit. Other
// characters beyond ASCII (dashes, typographic quotes, symbols) separate words.
bool isWordCharacterBeyondAscii(char32_t c);

// The query processor's words of a query text, in the order they occur,
// repeats kept: A to Z are lowered (other letters keep their case), the words
// are the runs of letters, digits, "!", "+", ".", "?", "@" and word characters
// beyond ASCII; everything else separates. "The Millipede's e-mail, 3.5 kg!"
// gives the, millipede, s, e, mail, 3.5, kg!.
QStringList queryWords(const QString& text);

// The document browser's search items for a query, as the sorted unique lines
// of: the query in lower case as typed; each word of it (runs of letters and
// digits) followed by one space, except a last word that ends the query;
// one space for a query that begins with a separator; and an empty line.
// "Apple pie" gives "", "apple ", "apple pie", "pie".
QStringList browseSearchItems(const QString& query);

}  // namespace kv
