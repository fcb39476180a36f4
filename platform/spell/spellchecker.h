// Spell checking with Hunspell and the dictionary of the user's language.
//
// A dictionary is a pair NAME.aff and NAME.dic in a folder (Debian installs
// them in /usr/share/hunspell). The checker takes the one named after the
// user's locale ("de_DE"), else one of the same language ("de_AT"), else
// "en_US"; with none of these installed it is inactive and finds every word
// correct.
#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

class Hunspell;

namespace kv {

// The name of the dictionary in `folder` for the locale `localeName` ("de_DE",
// "de-DE" or "de"), by the rule above; "" when there is none.
QString findDictionary(const QString& folder, const QString& localeName);

class SpellChecker {
public:
    static constexpr const char* kDictionaryFolder = "/usr/share/hunspell";

    explicit SpellChecker(const QString& localeName = QLocale::system().name(),
                          const QString& folder = QString::fromLatin1(kDictionaryFolder));
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool active() const { return hunspell_ != nullptr; }
    // The dictionary in use ("en_US"); "" when inactive.
    const QString& dictionary() const { return dictionary_; }

    // Whether the dictionary knows the word (true when inactive, and for a
    // word the dictionary's encoding cannot write).
    bool isCorrect(const QString& word) const;
    // The dictionary's suggestions for a word, best first; none when inactive.
    QStringList suggestions(const QString& word) const;

private:
    // The word in the dictionary's encoding; false when it cannot be written.
    bool encode(const QString& word, std::string* out) const;
    QString decode(const std::string& text) const;

    QString dictionary_;
    QByteArray encoding_;  // the dictionary's, as its SET line names it ("UTF-8", "ISO8859-1")
    std::unique_ptr<Hunspell> hunspell_;
    mutable QHash<QString, bool> known_;  // answers already given; a page repeats its words
};

}  // namespace kv
