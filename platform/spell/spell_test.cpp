/*
 * Tests dictionary lookup, spell checking, word splitting and live highlighting. Most tests write
 * small .aff/.dic pairs into a temporary directory and point findDictionary() or SpellChecker at
 * it, so results do not depend on installed dictionaries. checkableWords() gives the (start,
 * length) spans that get checked. SpellHighlighter is driven over a QTextDocument to confirm that
 * it marks only unknown words.
 */
#include "platform/spell/spellchecker.h"
#include "platform/spell/spellhighlighter.h"
#include "platform/testing/qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The ASSERT_TRUE returns only from this helper, so on a failed open nothing is written and the
// calling test carries on. The file is closed when `f` goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A dictionary of a few words in the given encoding.
void writeDictionary(const QDir& dir, const QString& name, const QByteArray& aff, const QByteArray& dic) {
    write(dir.filePath(name + ".aff"), aff);
    write(dir.filePath(name + ".dic"), dic);
}

// "de_DE" and "de" resolve to de_AT because it sorts before de_CH. "pt_BR" finds a dictionary
// named by the language alone. "fr_FR" has only a .dic file, so it falls through to en_US.
TEST(FindDictionary, TakesTheLocaleThenItsLanguageThenAmericanEnglish) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    for (const char* name : {"de_AT", "de_CH", "en_US", "pt"})
        writeDictionary(dir, name, "SET UTF-8\n", "1\nx\n");
    write(dir.filePath("fr_FR.dic"), "1\nx\n");  // no .aff beside it: unusable
    const struct {
        const char* locale;
        const char* dictionary;
    } cases[] = {
        {"de_CH", "de_CH"},        // the locale's own
        {"de-CH", "de_CH"},        // written with a hyphen
        {"de_CH.UTF-8", "de_CH"},  // with the code set of a POSIX locale name
        {"de_DE", "de_AT"},        // another country of the language, first by name
        {"de", "de_AT"},           // the language alone
        {"pt_BR", "pt"},           // a dictionary named by the language alone
        {"fr_FR", "en_US"},        // half a dictionary is none
        {"C", "en_US"},            // no language at all
        {"", "en_US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findDictionary(tmp.path(), c.locale), c.dictionary) << c.locale;

    // With only en_US.aff left, the last fallback is incomplete too, and the lookup returns an
    // empty name.
    QFile::remove(dir.filePath("en_US.dic"));
    EXPECT_EQ(findDictionary(tmp.path(), "fr_FR"), "");
}

// The TRY line lists the characters tried when building suggestions. Words arrive as QString and
// are checked in the dictionary's Latin-1. A word that Latin-1 cannot encode is passed as correct
// instead of being flagged.
TEST(SpellChecker, ChecksAndSuggestsInTheDictionarysEncoding) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    // "café" and "naïve" written in Latin-1, as older dictionaries are.
    writeDictionary(dir, "fr_FR", "SET ISO8859-1\nTRY eaicnfv\xe9\xef\n",
                    "3\ncaf\xe9\nna\xefve\nhello\n");
    SpellChecker checker("fr_FR", tmp.path());
    ASSERT_TRUE(checker.active());
    EXPECT_EQ(checker.dictionary(), "fr_FR");
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("caf\u00e9")));
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("na\u00efve")));
    EXPECT_FALSE(checker.isCorrect("cafe"));
    EXPECT_FALSE(checker.isCorrect("helo"));
    EXPECT_TRUE(checker.suggestions("cafe").contains(QStringLiteral("caf\u00e9")));
    EXPECT_TRUE(checker.suggestions("helo").contains("hello"));
    // A word Latin-1 cannot write is no word of this dictionary's to judge.
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("\u0436\u0443\u043a")));
}

// Without any dictionary the checker is inactive, so every word is accepted and no suggestions are
// offered.
TEST(SpellChecker, WithoutADictionaryEveryWordPasses) {
    QTemporaryDir tmp;
    SpellChecker checker("de_DE", tmp.path());
    EXPECT_FALSE(checker.active());
    EXPECT_EQ(checker.dictionary(), "");
    EXPECT_TRUE(checker.isCorrect("Rechtschreibfeeler"));
    EXPECT_TRUE(checker.suggestions("Rechtschreibfeeler").isEmpty());
}

// This test depends on the system's dictionary directory and skips when en_US is absent. The
// locale "C" names no language, which falls back to en_US.
TEST(SpellChecker, UsesTheInstalledAmericanDictionary) {
    if (!QFile::exists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    SpellChecker checker("C");
    EXPECT_EQ(checker.dictionary(), "en_US");
    EXPECT_TRUE(checker.isCorrect("spelling"));
    EXPECT_TRUE(checker.isCorrect("don't"));
    EXPECT_FALSE(checker.isCorrect("speling"));
    EXPECT_TRUE(checker.suggestions("speling").contains("spelling"));
}

// Inner apostrophes stay inside a word and hyphens split words. Any token containing digits is
// dropped whole, as are paths, dotted file names and web or mail addresses. A period or colon
// followed by a space still ends an ordinary word.
TEST(CheckableWords, LettersMakeWordsDigitsAndPunctuationDoNot) {
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"The cat sat.", {"The", "cat", "sat"}},
        {"don't re-read", {"don't", "re", "read"}},
        {"3rd of 12 ducks, [0042]", {"of", "ducks"}},
        {"  ", {}},
        {"c:\\docs\\whales.txt notes.txt at www.example.org or ann@example.org: see",
         {"at", "or", "see"}},
        {"It ended. Note: then", {"It", "ended", "Note", "then"}},
        {"na\u00efve caf\u00e9", {QStringLiteral("na\u00efve"), QStringLiteral("caf\u00e9")}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList words;
        for (const auto& [start, length] : checkableWords(text))
            words << text.mid(start, length);
        EXPECT_EQ(words, c.words) << c.text;
    }
}

// "brwon" starts at offset 10 because "the quick " is ten characters, and it is five long. The
// underline is read from the block layout's formats. Comparing toHtml() before and after shows
// that the document's own character formats are untouched.
TEST(SpellHighlighter, UnderlinesUnknownWordsWithoutChangingTheText) {
    QTemporaryDir tmp;
    writeDictionary(QDir(tmp.path()), "en_US", "SET UTF-8\n", "3\nthe\nquick\nfox\n");
    SpellChecker checker("en_US", tmp.path());
    QTextDocument document("the quick brwon fox");
    const QString html = document.toHtml();
    SpellHighlighter highlighter(&document, checker);
    highlighter.rehighlight();

    QList<std::pair<int, int>> underlined;
    for (const QTextLayout::FormatRange& r : document.firstBlock().layout()->formats()) {
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            underlined.append({r.start, r.length});
    }
    EXPECT_EQ(underlined, (QList<std::pair<int, int>>{{10, 5}}));
    EXPECT_EQ(document.toHtml(), html);
}

}  // namespace
}  // namespace kv
