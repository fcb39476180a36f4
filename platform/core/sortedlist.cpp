#include "platform/core/sortedlist.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kv {

SortedUniqueList::SortedUniqueList() {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

qsizetype SortedUniqueList::lowerBound(const QString& line) const {
    auto it = std::lower_bound(lines_.cbegin(), lines_.cend(), line,
                               [this](const QString& a, const QString& b) {
                                   return collator_.compare(a, b) < 0;
                               });
    return it - lines_.cbegin();
}

bool SortedUniqueList::add(const QString& line) {
    const qsizetype at = lowerBound(line);
    if (at < lines_.size() && collator_.compare(lines_[at], line) == 0)
        return false;
    lines_.insert(at, line);
    return true;
}

void SortedUniqueList::addAll(const QStringList& lines) {
    if (lines.size() < 16) {
        for (const QString& line : lines)
            add(line);
        return;
    }
    // Lines already held, then the new ones in order, each exact text once:
    // among lines that compare equal the first one stays, as with add().
    QStringList candidates = lines_;
    // A plain hash of the characters: much cheaper than QString's seeded one, and
    // the texts are the caller's own, not an attacker's.
    auto hash = [](QStringView text) {
        return std::hash<std::u16string_view>{}(std::u16string_view(text.utf16(), size_t(text.size())));
    };
    std::unordered_set<QStringView, decltype(hash)> seen(size_t(lines_.size() + lines.size()), hash);
    for (const QString& line : std::as_const(lines_))
        seen.insert(line);
    for (const QString& line : lines)
        if (seen.insert(line).second)
            candidates.append(line);
    std::vector<qsizetype> order(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i)
        order[i] = i;
    QStringList merged;
    merged.reserve(candidates.size());
    // Sort keys are much cheaper to compare than strings through the collator,
    // but the C locale's keys ignore the case setting: there the collator
    // compares strings without regard to case, and so does the sort here.
    if (collator_.locale().language() == QLocale::C) {
        // Without regard to case, two lines of ASCII compare as their lower-case
        // forms do byte by byte: those forms are made once per line, and only a
        // line beyond ASCII is compared through QString each time.
        std::vector<std::string> lowered(candidates.size());
        std::vector<char> ascii(candidates.size(), 1);
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            std::string& low = lowered[i];
            low.reserve(candidates[i].size());
            for (const QChar c : candidates[i]) {
                const char16_t u = c.unicode();
                if (u >= 128) {
                    ascii[i] = 0;
                    break;
                }
                low += char(u >= u'A' && u <= u'Z' ? u + 32 : u);
            }
        }
        auto compare = [&](qsizetype a, qsizetype b) {
            if (ascii[a] && ascii[b]) return lowered[a].compare(lowered[b]);
            return QString::compare(candidates[a], candidates[b], Qt::CaseInsensitive);
        };
        std::stable_sort(order.begin(), order.end(),
                         [&compare](qsizetype a, qsizetype b) { return compare(a, b) < 0; });
        qsizetype last = -1;
        for (qsizetype i : order) {
            if (last >= 0 && compare(last, i) == 0)
                continue;
            merged.append(candidates[i]);
            last = i;
        }
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(candidates.size());
        for (const QString& line : std::as_const(candidates))
            keys.push_back(collator_.sortKey(line));
        std::stable_sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
            return keys[a].compare(keys[b]) < 0;
        });
        qsizetype last = -1;
        for (qsizetype i : order) {
            if (last >= 0 && keys[last].compare(keys[i]) == 0)
                continue;
            merged.append(candidates[i]);
            last = i;
        }
    }
    lines_ = std::move(merged);
}

bool SortedUniqueList::contains(const QString& line) const {
    const qsizetype at = lowerBound(line);
    return at < lines_.size() && collator_.compare(lines_[at], line) == 0;
}

}  // namespace kv
