#include "platform/spell/spellhighlighter.h"

#include "platform/spell/spellchecker.h"

#include <QTextBoundaryFinder>

namespace kv {

QList<std::pair<int, int>> checkableWords(const QString& text) {
    QList<std::pair<int, int>> words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = int(finder.position());
        if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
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
