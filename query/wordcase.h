// The spellings of a query word that the word index may hold. The indexer
// lowers A to Z but keeps other letters in the case it met first in a document
// ("ÉtÉ", "été" and "Été" may be three keys), so a word with letters beyond
// ASCII is looked up under every spelling that differs from it only in the
// case of those letters. The keys are exact and ordered by character code, so
// the spellings are found by walking the keys that begin with a few prefixes.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

// The characters that are the same letter as `c` but for case, `c` included:
// the closure of the simple lower, upper, title and folded case mappings,
// without the capitals A to Z (which the index never holds). Only `c` for a
// character without case. Sorted by code.
QList<char32_t> caseVariants(char32_t c);

// The texts a spelling of `word` begins with: every combination of the case
// variants of word's leading characters, taken for as long as at most `limit`
// combinations result (ASCII characters stand for themselves). `whole` when
// the prefixes are whole spellings. Sorted by character code, each once.
struct SpellingPrefixes {
    QStringList prefixes;
    bool whole = false;
};
SpellingPrefixes spellingPrefixes(const QString& word, int limit);

// Whether `stored` is a spelling of `word`: the same characters but that each
// character beyond ASCII may be any of its case variants.
bool isSpellingOf(const QString& stored, const QString& word);

// Whether the text holds a character beyond ASCII.
bool hasBeyondAscii(const QString& text);

}  // namespace kv
