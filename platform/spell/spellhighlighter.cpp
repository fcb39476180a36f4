#include "platform/spell/spellhighlighter.h"

#include "platform/spell/spellchecker.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace kv {

namespace {

// Whether a run of text between white space names a file or an address
// ("c:\docs\a.txt", "notes.txt", "www.example.org", "ann@example.org"),
// whose parts are no words of the language.
bool namesAFileOrAddress(QStringView token) {
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token[i];
        if (c == u'\\' || c == u'/' || c == u'@')
            return true;
        // A drive or a scheme ("c:", "mailto:"), not a colon after a word.
        if (c == u':' && i + 1 < token.size())
            return true;
        if (c == u'.' && i > 0 && i + 1 < token.size() && token[i - 1].isLetterOrNumber() &&
            token[i + 1].isLetterOrNumber())
            return true;
    }
    return false;
}

// For each character of `text`, whether it lies in such a run.
QList<bool> inFileNamesOrAddresses(const QString& text) {
    QList<bool> skipped(text.size(), false);
    qsizetype start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if (end > start && namesAFileOrAddress(QStringView(text).mid(start, end - start)))
            std::fill(skipped.begin() + start, skipped.begin() + end, true);
        start = end;
    }
    return skipped;
}

}  // namespace

QList<std::pair<int, int>> checkableWords(const QString& text) {
    QList<std::pair<int, int>> words;
    const QList<bool> skipped = inFileNamesOrAddresses(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = int(finder.position());
        if ((finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) && !skipped[start]) {
            const QStringView word = QStringView(text).mid(start, end - start);
            bool letters = false, digits = false;
            for (QChar c : word) {
                letters = letters || c.isLetter();
                digits = digits || c.isDigit();
            }
            if (letters && !digits)
                words.append({start, end - start});
        }
        start = end;
    }
    return words;
}

SpellHighlighter::SpellHighlighter(QTextDocument* document, const SpellChecker& checker)
    : QSyntaxHighlighter(document), checker_(checker) {}

void SpellHighlighter::highlightBlock(const QString& text) {
    if (!checker_.active())
        return;
    QTextCharFormat unknown;
    unknown.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    unknown.setUnderlineColor(Qt::red);
    for (const auto& [start, length] : checkableWords(text)) {
        if (!checker_.isCorrect(text.mid(start, length)))
            setFormat(start, length, unknown);
    }
}

}  // namespace kv
