#include "query/querytext.h"

#include "platform/core/sortedlist.h"
#include "platform/core/text.h"

namespace kv {
namespace {

bool isAsciiLetterOrDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// The text with every character that `keep` refuses turned into one space
// (a pair of surrogates is one character).
template <typename Keep>
QString separatorsToSpaces(const QString& text, Keep keep) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (!keep(c))
            result.append(u' ');
        else if (pair)
            result.append(QStringView(text).mid(i, 2));
        else
            result.append(text[i]);
        if (pair)
            ++i;
    }
    return result;
}

}  // namespace

bool isWordCharacterBeyondAscii(char32_t c) {
    return c >= 128 && (QChar::isLetterOrNumber(c) || QChar::isMark(c));
}

QStringList queryWords(const QString& text) {
    QString lowered = text;
    for (QChar& c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    const QString spaced = separatorsToSpaces(lowered, [](char32_t c) {
        return isAsciiLetterOrDigit(c) || c == U' ' || c == U'!' || c == U'+' || c == U'.' ||
               c == U'?' || c == U'@' || isWordCharacterBeyondAscii(c);
    });
    return spaced.split(u' ', Qt::SkipEmptyParts);
}

QStringList browseSearchItems(const QString& query) {
    SortedUniqueList items;
    const QString lowered = query.toLower();
    items.add(lowered);
    const QString words = squeezeSpaces(separatorsToSpaces(lowered, [](char32_t c) {
        return isAsciiLetterOrDigit(c) || isWordCharacterBeyondAscii(c);
    }));
    // A space ends a word, even an empty one: a text that begins with a
    // space gives an item of one space.
    QString word;
    for (QChar c : words) {
        if (c == u' ') {
            items.add(word + u' ');
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        items.add(word);
    items.add(QString());
    return items.lines();
}

}  // namespace kv
