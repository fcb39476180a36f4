/*
 * Finds which documents hold every query word and which found documents are marked. For the
 * intersection, the first posting list is cut into candidate numbers, each further list becomes a
 * set of its space-separated pieces, and the candidates are filtered against each set in turn,
 * keeping the first list's order. For the marking, kindList turns the checked entries into one
 * padded lower-case text plus a mail flag. markedForKinds then tests a file's extension against
 * that text, or falls back to the "OL-" mail rule.
 */
#include "query/queryrules.h"

#include "platform/core/text.h"

#include <QSet>

#include <vector>

namespace kv {
namespace {

// Numbers of a candidate list: runs of characters of code 33 or more; codes 1
// to 32 end a number and code 0 is passed over.
std::vector<QString> candidateNumbers(const QString& list) {
    std::vector<QString> numbers;
    QString number;
    for (QChar c : list) {
        if (c.unicode() == 0)
            continue;
        if (c.unicode() > 32) {
            number += c;
        } else if (!number.isEmpty()) {
            // std::exchange hands over the finished number and leaves it empty, so runs of several
            // separators add no empty numbers.
            numbers.push_back(std::exchange(number, QString()));
        }
    }
    // A number that runs to the end of the list, with no separator after it, is still taken.
    if (!number.isEmpty())
        numbers.push_back(number);
    return numbers;
}

// The numbers of a further list as a probe for whole numbers: a number is in
// it when it stands between two spaces of " " + list + " ".
QSet<QStringView> probeNumbers(const QString& list) {
    QSet<QStringView> numbers;
    // The views point into lists[i], which outlives the probe for the whole loop iteration.
    for (QStringView piece : QStringView(list).split(u' ', Qt::SkipEmptyParts))
        numbers.insert(piece);
    return numbers;
}

}  // namespace

QStringList intersectPostingLists(const QStringList& lists) {
    if (lists.isEmpty())
        return {};
    if (lists.size() == 1)
        return (squeezeSpaces(lists.first() + u' ').trimmed() + u' ').split(u' ', Qt::SkipEmptyParts);
    std::vector<QString> candidates = candidateNumbers(lists.first());
    for (qsizetype i = 1; i < lists.size(); ++i) {
        const QSet<QStringView> probe = probeNumbers(lists[i]);
        QSet<QStringView> kept;
        std::vector<QString> next;
        for (const QString& number : candidates) {
            // `kept` makes a number repeated in the first list come only once: " 5  9  5 " against
            // " 9  5 " gives 5, 9.
            if (probe.contains(number) && !kept.contains(number)) {
                kept.insert(number);
                next.push_back(number);
            }
        }
        // Each further list only narrows the candidates; once they are empty, they stay empty.
        candidates = std::move(next);
    }
    QStringList result;
    result.reserve(qsizetype(candidates.size()));
    for (QString& number : candidates)
        result.append(std::move(number));
    return result;
}

KindList kindList(const QStringList& checkedEntries) {
    KindList kinds;
    QString text;
    for (const QString& entry : checkedEntries)
        text += entry + u' ';
    text = text.toLower();
    // The test runs before the blanking, on lowered text, so the entry "Mail" sets the flag.
    kinds.mail = text.contains(QLatin1String("mail"));
    for (QChar& c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            c = u' ';
    // For {"doc", "htm"} this gives " doc htm ". Since the test is a substring match, a kind "t"
    // also matches.
    kinds.text = u' ' + text;
    return kinds;
}

QString kindOfFile(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last folder separator belongs to a folder. In "c:\my.docs\readme" the dot
    // is at 5 and the backslash at 10, so there is no kind.
    const qsizetype folder = std::max(fileName.lastIndexOf(u'\\'), fileName.lastIndexOf(u':'));
    if (dot < 0 || dot < folder)
        return {};
    // "report.html" gives "htm"; "draft.t" gives just "t".
    return fileName.mid(dot + 1, 3);
}

bool markedForKinds(const QString& fileName, const KindList& kinds) {
    const QString kind = kindOfFile(fileName);
    if (!kind.isEmpty() && kinds.text.contains(kind))
        return true;
    // The "OL-" test is case sensitive, so "ol-notes.rtf" is not mail.
    return kinds.mail && fileName.contains(QLatin1String("OL-"));
}

}  // namespace kv
