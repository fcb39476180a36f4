#include "query/wordcase.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace kv {
namespace {

// Every letter with case lies below this code.
constexpr char32_t kLastCased = 0x1FFFF;

using Groups = QHash<char32_t, QList<char32_t>>;

// The letters related by any case mapping, gathered into groups once: a
// character's group is every character that one mapping or a chain of them
// leads to or from (so final sigma, sigma and capital sigma are one group).
const Groups& caseGroups() {
    static const Groups groups = [] {
        // Union-find over the characters that some mapping touches.
        QHash<char32_t, char32_t> parent;
        auto find = [&parent](char32_t c) {
            if (!parent.contains(c)) {
                parent.insert(c, c);
                return c;
            }
            char32_t root = c;
            while (parent.value(root) != root)
                root = parent.value(root);
            while (c != root)
                c = std::exchange(parent[c], root);
            return root;
        };
        for (char32_t c = 0; c <= kLastCased; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            for (char32_t m : {QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c),
                               QChar::toCaseFolded(c)}) {
                if (m == c)
                    continue;
                const char32_t a = find(c), b = find(m);
                if (a != b)
                    parent[std::max(a, b)] = std::min(a, b);
            }
        }
        Groups byRoot;
        for (char32_t c : parent.keys())
            byRoot[find(c)].append(c);
        Groups result;
        for (QList<char32_t> members : std::as_const(byRoot)) {
            std::sort(members.begin(), members.end());
            for (char32_t m : std::as_const(members))
                result.insert(m, members);
        }
        return result;
    }();
    return groups;
}

QList<char32_t> codePoints(const QString& text) {
    QList<char32_t> result;
    result.reserve(text.size());
    for (uint c : text.toUcs4())
        result.append(char32_t(c));
    return result;
}

}  // namespace

QList<char32_t> caseVariants(char32_t c) {
    if (c < 128)
        return {c};
    const Groups& groups = caseGroups();
    const auto it = groups.constFind(c);
    if (it == groups.cend())
        return {c};
    QList<char32_t> variants;
    for (char32_t v : *it)
        if (v < U'A' || v > U'Z')
            variants.append(v);
    return variants;
}

SpellingPrefixes spellingPrefixes(const QString& word, int limit) {
    SpellingPrefixes result;
    QList<QString> prefixes{QString()};
    result.whole = true;
    for (char32_t c : codePoints(word)) {
        const QList<char32_t> variants = caseVariants(c);
        if (prefixes.size() * variants.size() > limit) {
            result.whole = false;
            break;
        }
        QList<QString> longer;
        longer.reserve(prefixes.size() * variants.size());
        for (const QString& p : std::as_const(prefixes))
            for (char32_t v : variants)
                longer.append(p + QString::fromUcs4(&v, 1));
        prefixes = std::move(longer);
    }
    // Character code order, which is the order of the keys: UTF-16 puts
    // surrogates before U+E000 to U+FFFF, so compare code points.
    std::sort(prefixes.begin(), prefixes.end(), [](const QString& a, const QString& b) {
        return codePoints(a) < codePoints(b);
    });
    prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
    result.prefixes = prefixes;
    return result;
}

bool isSpellingOf(const QString& stored, const QString& word) {
    const QList<char32_t> s = codePoints(stored), w = codePoints(word);
    if (s.size() != w.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i] != w[i] && (w[i] < 128 || !caseVariants(w[i]).contains(s[i])))
            return false;
    return true;
}

bool hasBeyondAscii(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 128; });
}

}  // namespace kv
