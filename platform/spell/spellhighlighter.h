// Underlines the words a spell checker does not know, in whatever rich-text
// box shows the document. The underline is drawn, not stored: the document's
// own formatting, and so what is saved or printed, does not change.
#pragma once

#include <QSyntaxHighlighter>
#include <QList>

namespace kv {

class SpellChecker;

// The words of a text that spell checking looks at, as {start, length}: runs
// of letters (with the apostrophes inside a word), without words that hold a
// digit and without the parts of paths, file names and addresses.
QList<std::pair<int, int>> checkableWords(const QString& text);

class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // The checker must outlive the highlighter.
    SpellHighlighter(QTextDocument* document, const SpellChecker& checker);

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker& checker_;
};

}  // namespace kv
