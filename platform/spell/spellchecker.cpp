/*
 * Finds a Hunspell dictionary for a locale, loads it, and answers spelling questions through it,
 * converting words between UTF-8 and the dictionary's own encoding. findDictionary picks the name
 * the constructor loads. isCorrect and suggestions both pass the word through encode, and
 * suggestions bring each answer back through decode. isCorrect remembers each answer in known_, so
 * a word seen again costs no Hunspell call. Without a dictionary hunspell_ stays null and every
 * word counts as correct.
 */
#include "platform/spell/spellchecker.h"

#include <QDir>
#include <QFile>

#include <hunspell.hxx>
#include <iconv.h>

namespace kv {
namespace {

bool hasDictionary(const QDir& folder, const QString& name) {
    return folder.exists(name + QStringLiteral(".aff")) && folder.exists(name + QStringLiteral(".dic"));
}

// Converts between two encodings through iconv; false when a character cannot
// be converted or an encoding is unknown.
bool convert(const QByteArray& from, const QByteArray& to, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == iconv_t(-1))
        return false;
    // The buffer allows four bytes per input byte plus four. If a conversion would need more,
    // iconv stops with an error and the whole conversion counts as failed.
    std::string result(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = result.data();
    size_t dstLeft = result.size();
    // Success needs both no error and every input byte consumed, so an invalid or unconvertible
    // sequence fails the whole word rather than giving part of it.
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && srcLeft == 0;
    iconv_close(cd);
    if (!ok)
        return false;
    // dstLeft is the unused end of the buffer; cutting it off leaves exactly the converted bytes.
    result.resize(result.size() - dstLeft);
    *out = std::move(result);
    return true;
}

bool isUtf8(const QByteArray& encoding) {
    return encoding.compare("UTF-8", Qt::CaseInsensitive) == 0 || encoding.compare("UTF8", Qt::CaseInsensitive) == 0;
}

}  // namespace

QString findDictionary(const QString& folder, const QString& localeName) {
    const QDir dir(folder);
    QString name = localeName;
    name.replace(u'-', u'_');
    // With the replace above, "de-DE.UTF-8" becomes "de_DE".
    name = name.section(u'.', 0, 0);  // "de_DE.UTF-8"
    if (!name.isEmpty() && hasDictionary(dir, name))
        return name;
    const QString language = name.section(u'_', 0, 0);
    // A one-letter language and the "C" locale have no language dictionaries to fall back on, so
    // they go straight to en_US.
    if (language.size() >= 2 && language != u"C") {
        QStringList sameLanguage = dir.entryList({language + QStringLiteral("_*.dic")}, QDir::Files, QDir::Name);
        // The bare language dictionary ("de") is tried before the regional ones, which follow in
        // name order ("de_AT" before "de_DE").
        sameLanguage.prepend(language + QStringLiteral(".dic"));
        for (const QString& dic : sameLanguage) {
            // chopped(4) drops ".dic"; the candidate still needs its .aff beside it.
            const QString candidate = dic.chopped(4);
            if (hasDictionary(dir, candidate))
                return candidate;
        }
    }
    return hasDictionary(dir, QStringLiteral("en_US")) ? QStringLiteral("en_US") : QString();
}

SpellChecker::SpellChecker(const QString& localeName, const QString& folder) {
    const QString name = findDictionary(folder, localeName);
    if (name.isEmpty())
        return;
    const QDir dir(folder);
    const QByteArray aff = QFile::encodeName(dir.filePath(name + QStringLiteral(".aff")));
    const QByteArray dic = QFile::encodeName(dir.filePath(name + QStringLiteral(".dic")));
    hunspell_ = std::make_unique<Hunspell>(aff.constData(), dic.constData());
    // encode and decode compare against this name on every call.
    encoding_ = QByteArray::fromStdString(hunspell_->get_dict_encoding());
    dictionary_ = name;
}

SpellChecker::~SpellChecker() = default;

bool SpellChecker::encode(const QString& word, std::string* out) const {
    const std::string utf8 = word.toStdString();
    if (isUtf8(encoding_)) {
        *out = utf8;
        return true;
    }
    return convert("UTF-8", encoding_, utf8, out);
}

QString SpellChecker::decode(const std::string& text) const {
    std::string utf8;
    // A suggestion that cannot be converted is read as UTF-8 as it stands rather than dropped.
    if (isUtf8(encoding_) || !convert(encoding_, "UTF-8", text, &utf8))
        return QString::fromStdString(text);
    return QString::fromStdString(utf8);
}

bool SpellChecker::isCorrect(const QString& word) const {
    if (!hunspell_)
        return true;
    const auto known = known_.constFind(word);
    if (known != known_.cend())
        return *known;
    std::string encoded;
    // A word the dictionary's encoding cannot hold counts as correct, so it is never underlined.
    const bool correct = !encode(word, &encoded) || hunspell_->spell(encoded);
    // Cached under the word as given, so a later call skips the encoding as well.
    known_.insert(word, correct);
    return correct;
}

QStringList SpellChecker::suggestions(const QString& word) const {
    QStringList list;
    std::string encoded;
    if (!hunspell_ || !encode(word, &encoded))
        return list;
    for (const std::string& s : hunspell_->suggest(encoded))
        list << decode(s);
    return list;
}

}  // namespace kv
