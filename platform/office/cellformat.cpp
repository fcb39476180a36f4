// Number formats: a code is split into sections, a section into tokens, and
// the tokens of the chosen section are rendered either as a date and time or
// as a number (fixed, scientific or fraction).
#include "platform/office/cellformat.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <vector>

namespace kv::office {
namespace {

// One token stands for one character or one matched run of the code (a whole quoted string is one
// literal), and the renderers below switch on the kind; a date part keeps its letters so the run's
// length can choose the shown form.
enum class Kind {
    Literal,   // text shown as it is
    Digit,     // 0, # or ?
    Point,     // decimal point
    Comma,     // thousands separator or scaling by a thousand
    Percent,
    Exponent,  // E+ or E-
    Slash,     // fraction bar
    DatePart,  // y, m, d, h, s, AM/PM, A/P, [h], [m], [s]
    General,
    TextValue, // @
};

// `text` stays empty for Point, Comma, Percent, Slash, General and TextValue, whose output comes
// from the kind alone.
struct Token {
    Kind kind;
    QString text;  // the literal, the digit character, the date part, or the exponent's sign
};

// Any op other than the five tested falls to equality; the bracket pattern in parseSection yields
// only these six, so `[=5]` tests v == 5.
struct Condition {
    QString op;
    double operand = 0;
    bool holds(double v) const {
        if (op == u"<") return v < operand;
        if (op == u"<=") return v <= operand;
        if (op == u">") return v > operand;
        if (op == u">=") return v >= operand;
        if (op == u"<>") return v != operand;
        return v == operand;
    }
};

// `isDate` is set by any date part and sends the whole section to formatDate whatever else it
// holds; for other sections `hasNumber` chooses between placeholder rendering and literal text.
struct Section {
    std::vector<Token> tokens;
    std::optional<Condition> condition;
    bool isDate = false;
    bool hasNumber = false;  // any digit placeholder or General
};

// Splits at each semicolon outside double quotes and brackets, so `0.0;"x;y"` gives `0.0` and
// `"x;y"`; the pieces keep their quotes and escapes for parseSection.
QStringList splitSections(const QString& code) {
    QStringList sections;
    QString current;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // An escaped character is copied with its backslash and stepped over, so an escaped quote,
        // bracket or semicolon changes no state and never splits; a lone backslash at the end is
        // copied as it is.
        if (c == u'\\' && !quoted && i + 1 < code.size()) {
            current += c;
            current += code[++i];
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'[' && !quoted)
            bracket = true;
        else if (c == u']' && !quoted)
            bracket = false;
        // The bracket flag is updated before this test, so a semicolon inside `[...]` stays in the
        // section; an unclosed bracket keeps every later semicolon.
        if (c == u';' && !quoted && !bracket) {
            sections.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece is always appended: an empty code gives one empty section, and `0;` gives `0`
    // and an empty second section.
    sections.append(current);
    return sections;
}

Section parseSection(QString code) {
    // Codes that stand for the system's long date and time formats.
    if (code.contains(QLatin1String("[$-F800]"), Qt::CaseInsensitive))
        code = QStringLiteral("dddd, mmmm d, yyyy");
    else if (code.contains(QLatin1String("[$-F400]"), Qt::CaseInsensitive))
        code = QStringLiteral("h:mm:ss AM/PM");

    // Walks the section once; a match longer than one character leaves `i` on its last character
    // because the loop adds one more.
    Section section;
    auto literal = [&](const QString& text) { section.tokens.push_back({Kind::Literal, text}); };
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        const QChar lower = c.toLower();
        if (c == u'"') {
            // An unclosed quote takes the rest of the section as literal and ends the loop.
            const qsizetype end = code.indexOf(u'"', i + 1);
            literal(code.mid(i + 1, (end < 0 ? n : end) - i - 1));
            i = end < 0 ? n : end;
        } else if (c == u'\\') {
            if (i + 1 < n)
                literal(code.mid(++i, 1));
        } else if (c == u'_') {
            // The character after `_` is skipped, not shown; a `_` at the very end moves `i` past
            // `n`, which only ends the loop.
            literal(QStringLiteral(" "));  // the width of the next character
            ++i;
        } else if (c == u'*') {
            // A fill repeats its character to the column's width; shown once.
            if (i + 1 < n)
                literal(code.mid(++i, 1));
        } else if (c == u'[') {
            // A bracket group is read whole; without a closing bracket it runs to the end of the
            // section.
            const qsizetype end = code.indexOf(u']', i + 1);
            const QString inside = code.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end;
            // Matches `[h]`, `[mm]`, `[SS]` and the like in any case; the token keeps its brackets
            // in lowercase, so `[HH]` becomes `[hh]`.
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            // `[<=100]` gives op `<=` and operand 100; a later condition in the same section
            // replaces an earlier one.
            static const QRegularExpression condition(QStringLiteral("^(<=|>=|<>|<|>|=)\\s*(-?[0-9.]+)$"));
            if (elapsed.match(inside).hasMatch()) {
                section.tokens.push_back({Kind::DatePart, u'[' + inside.toLower() + u']'});
                section.isDate = true;
            } else if (const auto m = condition.match(inside); m.hasMatch()) {
                section.condition = Condition{m.captured(1), m.captured(2).toDouble()};
            } else if (inside.startsWith(u'$')) {
                // `[$USD-409]` adds the literal `USD`; `[$-409]` adds an empty literal.
                literal(inside.mid(1).section(u'-', 0, 0));  // currency symbol, then a locale id
            }  // colours and other modifiers change no text
        } else if (code.mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            section.tokens.push_back({Kind::General, {}});
            section.hasNumber = true;
            i += 6;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            // Only 0, # and ? are placeholders; digits 1 to 9 reach the last branch as literals,
            // which formatFraction reads as a fixed denominator.
            section.tokens.push_back({Kind::Digit, QString(c)});
            section.hasNumber = true;
        } else if (c == u'.') {
            section.tokens.push_back({Kind::Point, {}});
        } else if (c == u',') {
            section.tokens.push_back({Kind::Comma, {}});
        } else if (c == u'%') {
            section.tokens.push_back({Kind::Percent, {}});
        } else if (lower == u'e' && i + 1 < n && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            section.tokens.push_back({Kind::Exponent, code.mid(++i, 1)});
        } else if (c == u'/' && !section.tokens.empty() && section.tokens.back().kind == Kind::Digit) {
            section.tokens.push_back({Kind::Slash, {}});
        } else if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // The token keeps the letters as written, so formatDate can echo their case.
            section.tokens.push_back({Kind::DatePart, code.mid(i, 5)});
            section.isDate = true;
            i += 4;
        } else if (code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            section.tokens.push_back({Kind::DatePart, code.mid(i, 3)});
            section.isDate = true;
            i += 2;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's') {
            qsizetype end = i;
            while (end < n && code[end].toLower() == lower)
                ++end;
            section.tokens.push_back({Kind::DatePart, QString(end - i, lower)});
            section.isDate = true;
            i = end - 1;
        } else if (c == u'@') {
            section.tokens.push_back({Kind::TextValue, {}});
        } else {
            // Spaces, dashes, colons, other letters and slashes not after a placeholder are each
            // kept as a one-character literal.
            literal(QString(c));
        }
    }
    return section;
}

// Joins the literal tokens only, for a section without placeholders: a zero section `"-"` yields
// `-`.
QString literalsOf(const Section& section) {
    QString text;
    for (const Token& t : section.tokens)
        if (t.kind == Kind::Literal)
            text += t.text;
    return text;
}

// ---- dates and times ----

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                "August", "September", "October", "November", "December"};
// Indexed by Qt's dayOfWeek minus one, Monday being 1.
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Plain fields, so the 1900 system can show its day 0 and 29 February 1900, neither of which QDate
// holds as a valid date.
struct CivilDate {
    int year = 0, month = 0, day = 0, weekday = 0;  // weekday 1 = Monday
};

// Turns a whole serial day into a calendar date for either date system, or nullopt for a negative
// serial or a year past 9999.
std::optional<CivilDate> civilDate(qint64 serialDay, bool date1904) {
    if (date1904) {
        // In the 1904 system serial 0 is 1 January 1904 and each serial adds one day.
        const QDate d = QDate(1904, 1, 1).addDays(serialDay);
        if (!d.isValid() || d.year() > 9999 || serialDay < 0)
            return std::nullopt;
        return CivilDate{d.year(), d.month(), d.day(), d.dayOfWeek()};
    }
    // Serial 0 shows as 0 January 1900, with weekday 6, a Saturday.
    if (serialDay == 0)
        return CivilDate{1900, 1, 0, 6};
    if (serialDay == 60)  // the leap day 1900 never had, kept for compatibility
        return CivilDate{1900, 2, 29, 3};
    if (serialDay < 0)
        return std::nullopt;
    // Serials 1 to 59 count from 31 December 1899 (1 is 1 January 1900, 59 is 28 February); from
    // 61 the base moves back a day to absorb serial 60, so 61 is 1 March 1900.
    const QDate d = serialDay < 60 ? QDate(1899, 12, 31).addDays(serialDay) : QDate(1899, 12, 30).addDays(serialDay);
    if (!d.isValid() || d.year() > 9999)
        return std::nullopt;
    return CivilDate{d.year(), d.month(), d.day(), d.dayOfWeek()};
}

// Zero-pads to at least `width` digits: padded(7, 2) is `07`; a wider number is not cut.
QString padded(qint64 number, int width) {
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

// The value is rounded to the shown precision of seconds, split into a day number and milliseconds
// of the day, and each token is then printed in order.
QString formatDate(double value, const Section& section, bool date1904) {
    const auto& tokens = section.tokens;
    // Digits of a second after the seconds decide the rounding.
    int fractionDigits = 0;
    // For each point, the placeholders right after it count fraction-of-second digits; the largest
    // count, capped at three because time is kept in milliseconds, sets the rounding.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Point)
            continue;
        int digits = 0;
        for (size_t j = i + 1; j < tokens.size() && tokens[j].kind == Kind::Digit; ++j)
            ++digits;
        fractionDigits = std::max(fractionDigits, std::min(digits, 3));
    }
    // With `ss.0`, one digit gives a unit of 100 ms, so 12345.67 ms rounds to 12300 ms.
    const double unit = std::pow(10.0, 3 - fractionDigits);  // milliseconds per shown step
    // This bound, about 8200 years, and the finiteness test come before any arithmetic, keeping
    // the millisecond count well inside qint64.
    if (!std::isfinite(value) || std::abs(value) > 3e6)
        return QStringLiteral("#######");
    const qint64 ms = qint64(std::llround(value * 86400000.0 / unit) * unit);
    // Floor division, so `msOfDay` stays between 0 and 86399999 even for a negative count.
    const qint64 day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const qint64 msOfDay = ms - day * 86400000;
    // Year, day and month-name tokens count as needing a calendar date; when one is present and
    // the serial has none, the overflow mark is shown.
    bool needsDate = false;
    for (const Token& t : tokens)
        if (t.kind == Kind::DatePart && (t.text[0] == u'y' || t.text[0] == u'd' || t.text.startsWith(u"mmm")))
            needsDate = true;
    const std::optional<CivilDate> date = civilDate(day, date1904);
    // A negative value always shows the overflow mark, in either date system.
    if (value < 0 || (needsDate && !date))
        return QStringLiteral("#######");

    // One AM/PM or A/P token anywhere puts every hour token on the 12-hour clock; letter runs and
    // bracketed tokens never have a slash as second character.
    bool twelveHour = false;
    for (const Token& t : tokens)
        if (t.kind == Kind::DatePart && (t.text.size() >= 3 && t.text[1] == u'/'))
            twelveHour = true;
    // Taken after rounding, so 0.999999999 days at whole seconds rolls into the next day with hour
    // 0.
    const qint64 hour = msOfDay / 3600000;
    const qint64 minute = msOfDay / 60000 % 60;
    const qint64 second = msOfDay / 1000 % 60;

    // A run of m means minutes after hours or before seconds, months elsewhere.
    auto isMinute = [&](size_t at) {
        // Only the nearest date part before and the nearest one after are looked at: `h:mm` and
        // `mm:ss` give minutes, while in `m/d/yyyy` the next part is `d`, so the run is a month.
        for (size_t j = at; j-- > 0;) {
            if (tokens[j].kind != Kind::DatePart)
                continue;
            if (tokens[j].text[0] == u'h' || tokens[j].text == u"[h]")
                return true;
            break;
        }
        for (size_t j = at + 1; j < tokens.size(); ++j) {
            if (tokens[j].kind != Kind::DatePart)
                continue;
            return tokens[j].text[0] == u's' || tokens[j].text == u"[s]";
        }
        return false;
    };

    QString out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // The fraction comes from the rounded milliseconds, padded to three and then with zeros:
        // at 70 ms, `.00` shows `.07`. The placeholders are consumed here and print nothing else.
        if (t.kind == Kind::Point && i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Digit) {
            int digits = 0;
            while (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Digit) {
                ++digits;
                ++i;
            }
            const QString fraction = padded(msOfDay % 1000, 3) + QStringLiteral("000");
            out += u'.' + fraction.left(digits);
            continue;
        }
        // A placeholder outside a seconds fraction prints its own symbol; exponent, fraction bar,
        // General and @ print nothing.
        if (t.kind != Kind::DatePart) {
            if (t.kind == Kind::Literal || t.kind == Kind::Digit)
                out += t.text;
            else if (t.kind == Kind::Point)
                out += u'.';
            else if (t.kind == Kind::Comma)
                out += u',';
            else if (t.kind == Kind::Percent)
                out += u'%';
            continue;
        }
        const QString& p = t.text;
        // For years, one or two letters give two digits and more give four; for days, 1 plain, 2
        // padded, 3 short name, 4 or more full name; months match days up to 4, and 5 or more give
        // the name's first letter.
        const int width = int(p.size());
        // Elapsed parts count from serial 0 without the calendar, padded to the count of letters
        // inside the brackets: 1.5 days shows 36 under `[h]` and 2160 under `[mm]`.
        if (p == u"[h]" || p == u"[hh]")
            out += padded(day * 24 + hour, width - 2);
        else if (p.startsWith(u"[m"))
            out += padded((day * 24 + hour) * 60 + minute, width - 2);
        else if (p.startsWith(u"[s"))
            out += padded(((day * 24 + hour) * 60 + minute) * 60 + second, width - 2);
        else if (p[0] == u'y')
            out += width <= 2 ? padded(date->year % 100, 2) : padded(date->year, 4);
        else if (p[0] == u'd')
            out += width == 1   ? QString::number(date->day)
                   : width == 2 ? padded(date->day, 2)
                   : width == 3 ? QString::fromLatin1(kDays[date->weekday - 1]).left(3)
                                : QString::fromLatin1(kDays[date->weekday - 1]);
        else if (p[0] == u'm' && width <= 2 && isMinute(i))
            out += padded(minute, width);
        else if (p[0] == u'm')
            out += width == 1   ? QString::number(date->month)
                   : width == 2 ? padded(date->month, 2)
                   : width == 3 ? QString::fromLatin1(kMonths[date->month - 1]).left(3)
                   : width == 4 ? QString::fromLatin1(kMonths[date->month - 1])
                                : QString::fromLatin1(kMonths[date->month - 1]).left(1);
        else if (p[0] == u'h') {
            // On the 12-hour clock 0 and 12 both show as 12, so 13:05 under `h:mm AM/PM` shows
            // `1:05 PM`; padding never exceeds two digits.
            qint64 h = hour;
            if (twelveHour)
                h = hour % 12 == 0 ? 12 : hour % 12;
            out += padded(h, std::min(width, 2));
        } else if (p[0] == u's')
            out += padded(second, std::min(width, 2));
        else if (p.size() == 5)  // AM/PM, in the letter case written
            out += hour < 12 ? p.left(2) : p.mid(3, 2);
        else  // A/P
            out += hour < 12 ? p.left(1) : p.mid(2, 1);
    }
    return out;
}

// ---- numbers ----

// What each integer placeholder shows of `digits`: the leftmost takes any
// digits beyond the placeholders' count; with `grouping` the whole number,
// separated by commas, goes to the leftmost.
std::vector<QString> integerPlaces(const QString& digits, const std::vector<QChar>& holders, bool grouping) {
    const qsizetype count = qsizetype(holders.size());
    std::vector<QString> places(holders.size());
    if (count == 0)
        return places;
    // With grouping, all digits and their commas go to the first placeholder and the rest print
    // empty: `#,##0` shows 1234567 as `1,234,567` and zero, passed as no digits, as `0`.
    if (grouping) {
        // Zeros pad the number up to the first 0 placeholder.
        qsizetype zeros = 0;
        // `zeros` counts the placeholders from the first 0 to the end, the fewest digits shown:
        // `#,#00` pads 5 to `05`.
        for (qsizetype k = 0; k < count && zeros == 0; ++k)
            if (holders[k] == u'0')
                zeros = count - k;
        QString full = digits;
        while (full.size() < zeros)
            full.prepend(u'0');
        // A comma goes in every three digits from the right, never at the front.
        for (qsizetype k = full.size() - 3; k > 0; k -= 3)
            full.insert(k, u',');
        places[0] = full;
        return places;
    }
    // `extra` aligns digits to the right end. With `00` on 12345, extra is 3, so the first place
    // shows `1234` and the second `5`; with `#00` on 7 the places are empty, `0` and `7`.
    const qsizetype extra = digits.size() - count;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype at = k + extra;
        if (k == 0 && extra > 0)
            places[0] += digits.left(extra);
        // A place with no digit shows a zero under 0, a space under ? and nothing under #.
        if (at >= 0)
            places[k] += digits[at];
        else if (holders[k] == u'0')
            places[k] += u'0';
        else if (holders[k] == u'?')
            places[k] += u' ';
    }
    return places;
}

// What each decimal placeholder shows: # drops trailing zeros, ? turns them into spaces.
std::vector<QString> fractionPlaces(const QString& digits, const std::vector<QChar>& holders) {
    qsizetype significant = digits.size();
    while (significant > 0 && digits[significant - 1] == u'0')
        --significant;
    std::vector<QString> places(holders.size());
    for (qsizetype k = 0; k < qsizetype(holders.size()); ++k) {
        // Positions up to the last non-zero digit always show; a zero after it shows only under a
        // 0 placeholder.
        if (k < significant || holders[k] == u'0')
            places[k] = digits[k];
        else if (holders[k] == u'?')
            places[k] = u' ';
    }
    return places;
}

// `value` (not negative) with `decimals` decimals, rounded half away from zero
// on its 15-digit decimal form, as spreadsheets round (1.005 gives 1.01).
QString fixedDecimal(double value, int decimals) {
    // Fourteen decimals in e-notation give fifteen significant digits, absorbing binary error:
    // 1.005 prints as 1.00500000000000e+00 though the double lies slightly below it.
    const QString e = QString::number(value, 'e', 14);  // d.dddddddddddddde+XX
    const qsizetype at = e.indexOf(u'e');
    std::string digits = (e.left(1) + e.mid(2, at - 2)).toStdString();
    // For 1.005 this gives digits `100500000000000` and pointAt 1; 0.001 (e-03) gives pointAt -2.
    int pointAt = e.mid(at + 1).toInt() + 1;  // how many digits stand before the point
    // Leading zeros bring pointAt to 0: 0.001 becomes `00100…` with the point before all of them.
    if (pointAt < 0) {
        digits = std::string(size_t(-pointAt), '0') + digits;
        pointAt = 0;
    }
    // For 1.005 with two decimals keep is 3 and the next digit, 5, rounds `100` up to `101`,
    // giving `1.01`; 1e20 with no decimals pads 15 digits out to 21.
    const size_t keep = size_t(pointAt + decimals);
    if (digits.size() < keep) {
        digits.append(keep - digits.size(), '0');
    } else if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int k = int(keep) - 1;
            // Nines carry leftwards; when all are nines a 1 is prepended and the point moves
            // right: 9.996 with two decimals turns `999` into `1000`, that is `10.00`.
            while (k >= 0 && digits[size_t(k)] == '9')
                digits[size_t(k--)] = '0';
            if (k >= 0) {
                ++digits[size_t(k)];
            } else {
                digits = "1" + digits;
                ++pointAt;
            }
        }
    }
    std::string intPart = digits.substr(0, size_t(pointAt));
    const std::string fracPart = digits.substr(size_t(pointAt));
    // An integer part that is empty or all zeros becomes `0`, so 0.5 with one decimal gives `0.5`.
    const size_t firstDigit = intPart.find_first_not_of('0');
    intPart = firstDigit == std::string::npos ? std::string("0") : intPart.substr(firstDigit);
    return QString::fromStdString(decimals > 0 ? intPart + "." + fracPart : intPart);
}

// Renders a non-negative value as an optional whole number and a numerator over a denominator,
// built from the numbers themselves rather than the placeholders' widths; the section must hold a
// fraction bar, as the caller checks.
QString formatFraction(double value, const Section& section) {
    const auto& tokens = section.tokens;
    size_t slash = 0;
    while (tokens[slash].kind != Kind::Slash)
        ++slash;
    // Numerator placeholders sit right before the bar; any placeholders
    // before those, apart by a literal, hold the whole number.
    size_t numeratorStart = slash;
    // In `# ?/?` the numerator starts at the `?` before the bar and the `#` before the space makes
    // hasWhole true; `?/?` alone has no whole part and puts the whole value into the fraction.
    while (numeratorStart > 0 && tokens[numeratorStart - 1].kind == Kind::Digit)
        --numeratorStart;
    bool hasWhole = false;
    for (size_t i = 0; i < numeratorStart; ++i)
        hasWhole = hasWhole || tokens[i].kind == Kind::Digit;
    int denominatorDigits = 0;
    QString fixedDenominator;
    size_t end = slash + 1;
    // Placeholders after the bar count denominator digits, while literal digits, like the `8` of
    // `?/8` or the `1` and `6` of `?/16`, build a fixed denominator.
    for (; end < tokens.size(); ++end) {
        if (tokens[end].kind == Kind::Digit)
            ++denominatorDigits;
        else if (tokens[end].kind == Kind::Literal && tokens[end].text.size() == 1 && tokens[end].text[0].isDigit())
            fixedDenominator += tokens[end].text;
        else
            break;
    }
    const double whole = hasWhole ? std::floor(value) : 0;
    const double rest = value - whole;
    qint64 numerator = 0;
    qint64 denominator = 1;
    if (!fixedDenominator.isEmpty()) {
        denominator = std::max<qint64>(1, fixedDenominator.toLongLong());
        // 0.3 under `?/8` rounds 2.4 to 2, giving 2/8, not reduced.
        numerator = std::llround(rest * double(denominator));
    } else {
        // Every denominator up to 9, 99, 999 or 9999 (by placeholder count, clamped to 1 to 4) is
        // tried; a candidate wins only by beating the best error by over 1e-12, so ties keep the
        // smallest denominator: 0.75 under `?/?` gives 3/4.
        const qint64 limit = qint64(std::pow(10.0, std::clamp(denominatorDigits, 1, 4))) - 1;
        double best = 2;
        for (qint64 d = 1; d <= limit; ++d) {
            const qint64 num = std::llround(rest * double(d));
            const double error = std::abs(rest - double(num) / double(d));
            if (error < best - 1e-12) {
                best = error;
                numerator = num;
                denominator = d;
            }
        }
    }
    qint64 wholeNumber = qint64(whole);
    // A fraction that rounds to one carries into the whole part: 2.99 under `# ?/?` finds 1/1 and
    // shows 3.
    if (hasWhole && numerator == denominator) {
        ++wholeNumber;
        numerator = 0;
    }
    QString prefix;
    // The prefix holds only the literals before the first other token; a literal between whole
    // part and numerator is replaced by the single space added below.
    for (size_t i = 0; i < numeratorStart && tokens[i].kind == Kind::Literal; ++i)
        prefix += tokens[i].text;
    QString suffix;
    for (size_t i = end; i < tokens.size(); ++i)
        if (tokens[i].kind == Kind::Literal)
            suffix += tokens[i].text;
    QString body;
    // The whole number shows when non-zero or when no fraction remains; the fraction shows when
    // non-zero or when there is no whole part. Under `# ?/?`, 0.5 gives `1/2` and 0 gives `0`;
    // `?/?` shows 0 as `0/1`.
    if (hasWhole && (wholeNumber != 0 || numerator == 0))
        body = QString::number(wholeNumber);
    if (numerator != 0 || !hasWhole)
        body += (body.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("%1/%2").arg(numerator).arg(denominator);
    return prefix + body + suffix;
}

// Renders a non-negative value through placeholders: the value is scaled, turned into integer and
// decimal digit strings by fixedDecimal, and these are dealt out to the placeholders in one pass
// over the tokens.
QString formatPlainNumber(double value, const Section& section) {
    const auto& tokens = section.tokens;
    for (const Token& t : tokens)
        if (t.kind == Kind::Slash)
            return formatFraction(value, section);

    // Where the point and the exponent are, which commas group, which scale.
    size_t point = tokens.size();
    size_t exponent = tokens.size();
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Only the first point before any exponent counts; the output loop prints no other point.
        if (tokens[i].kind == Kind::Point && point == tokens.size() && exponent == tokens.size())
            point = i;
        if (tokens[i].kind == Kind::Exponent && exponent == tokens.size())
            exponent = i;
    }
    const size_t mantissaEnd = std::min(exponent, tokens.size());
    bool grouping = false;
    int scale = 0;
    // A comma between integer placeholders groups thousands; any other comma
    // of the mantissa divides by a thousand.
    for (size_t i = 0; i < mantissaEnd; ++i) {
        if (tokens[i].kind != Kind::Comma)
            continue;
        // In `#,##0` the comma has placeholders after it before the point, so it groups; each
        // comma of `0.0,,` has none, so 1234567 is divided by a million and shows 1.2.
        bool digitFollows = false;
        for (size_t j = i + 1; j < std::min(point, mantissaEnd); ++j)
            if (tokens[j].kind == Kind::Digit)
                digitFollows = true;
        if (digitFollows)
            grouping = true;
        else
            ++scale;
    }
    std::vector<QChar> intHolders;
    std::vector<QChar> fracHolders;
    std::vector<QChar> expHolders;
    // Placeholders before both point and exponent are integer places, those between point and
    // exponent are decimal places, and the rest only set the exponent's width.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Digit)
            continue;
        (i < point && i < exponent ? intHolders : i < exponent ? fracHolders : expHolders).push_back(tokens[i].text[0]);
    }
    // Each % multiplies by 100, so `0%%` multiplies by 10000.
    for (const Token& t : tokens)
        if (t.kind == Kind::Percent)
            value *= 100;
    value /= std::pow(1000.0, scale);

    qint64 exp = 0;
    // Zero keeps exponent 0. With a # among the integer placeholders the exponent is a multiple of
    // their count: `##0.0E+0` shows 12345 as 12.3E+3. Otherwise the first digit fills all of them:
    // `0.00E+00` shows 12345 as 1.23E+04.
    if (exponent < tokens.size() && value != 0) {
        const int intCount = std::max<int>(1, int(intHolders.size()));
        bool engineering = false;
        for (QChar h : intHolders)
            engineering = engineering || h == u'#';
        exp = qint64(std::floor(std::log10(value)));
        exp = engineering ? qint64(std::floor(double(exp) / intCount)) * intCount : exp - (intCount - 1);
        value /= std::pow(10.0, double(exp));
        // Rounding may carry the mantissa into one more digit.
        const double rounded = std::round(value * std::pow(10.0, double(fracHolders.size()))) /
                               std::pow(10.0, double(fracHolders.size()));
        // Under `0.00E+00`, 9.999 rounds to 10.00, so the mantissa becomes 0.9999 with exponent 1,
        // which fixedDecimal prints as 1.00, giving 1.00E+01.
        if (!engineering && rounded >= std::pow(10.0, intCount)) {
            value /= 10;
            ++exp;
        }
    }

    const QString fixed = fixedDecimal(value, int(fracHolders.size()));
    const qsizetype dot = fixed.indexOf(u'.');
    QString intDigits = dot < 0 ? fixed : fixed.left(dot);
    const QString fracDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    if (intDigits == u"0")
        intDigits.clear();  // a zero shows only where a 0 placeholder asks for it
    const std::vector<QString> intPlaces = integerPlaces(intDigits, intHolders, grouping);
    const std::vector<QString> fracPlaces = fractionPlaces(fracDigits, fracHolders);

    QString out;
    size_t intIndex = 0;
    size_t fracIndex = 0;
    // Placeholders take their prepared strings in order; grouping commas are already inside the
    // first integer place, and exponent placeholders print nothing because the exponent token
    // prints the padded exponent.
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Kind::Digit:
            if (i < point && i < exponent)
                out += intPlaces[intIndex++];
            else if (i < exponent)
                out += fracPlaces[fracIndex++];
            break;
        case Kind::Point:
            if (i == point)
                out += u'.';
            break;
        case Kind::Exponent: {
            out += u'E';
            // A minus shows for a negative exponent under E+ or E-, a plus only under E+: `0E-0`
            // shows 1000 as 1E3.
            out += exp < 0 ? QStringLiteral("-") : t.text == u"+" ? QStringLiteral("+") : QString();
            out += padded(std::abs(exp), std::max<int>(1, int(expHolders.size())));
            break;
        }
        case Kind::Literal:
            out += t.text;
            break;
        case Kind::Percent:
            out += u'%';
            break;
        default:
            break;
        }
    }
    return out;
}

}  // namespace

// An id missing from this table, such as 23 to 36, gives an empty string, which formatNumber
// renders as General.
QString builtinNumberFormat(int id) {
    static const QHash<int, QString> formats = {
        {0, QStringLiteral("General")},
        {1, QStringLiteral("0")},
        {2, QStringLiteral("0.00")},
        {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")},
        {5, QStringLiteral("\"$\"#,##0_);\\(\"$\"#,##0\\)")},
        {6, QStringLiteral("\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)")},
        {7, QStringLiteral("\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)")},
        {8, QStringLiteral("\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)")},
        {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")},
        {11, QStringLiteral("0.00E+00")},
        {12, QStringLiteral("# ?/?")},
        {13, QStringLiteral("# ?\?/?\?")},
        {14, QStringLiteral("m/d/yyyy")},
        {15, QStringLiteral("d-mmm-yy")},
        {16, QStringLiteral("d-mmm")},
        {17, QStringLiteral("mmm-yy")},
        {18, QStringLiteral("h:mm AM/PM")},
        {19, QStringLiteral("h:mm:ss AM/PM")},
        {20, QStringLiteral("h:mm")},
        {21, QStringLiteral("h:mm:ss")},
        {22, QStringLiteral("m/d/yyyy h:mm")},
        {37, QStringLiteral("#,##0_);\\(#,##0\\)")},
        {38, QStringLiteral("#,##0_);[Red]\\(#,##0\\)")},
        {39, QStringLiteral("#,##0.00_);\\(#,##0.00\\)")},
        {40, QStringLiteral("#,##0.00_);[Red]\\(#,##0.00\\)")},
        {41, QStringLiteral("_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)")},
        {42, QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)")},
        {43, QStringLiteral("_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)")},
        {44, QStringLiteral("_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)")},
        {45, QStringLiteral("mm:ss")},
        {46, QStringLiteral("[h]:mm:ss")},
        {47, QStringLiteral("mm:ss.0")},
        {48, QStringLiteral("##0.0E+0")},
        {49, QStringLiteral("@")},
    };
    return formats.value(id);
}

// Fixed notation in about eleven characters for magnitudes from 1e-4 up to 1e11, scientific
// outside that range.
QString formatGeneral(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0");
    const double magnitude = std::abs(value);
    constexpr int kWidth = 11;
    if (magnitude >= 1e11 || magnitude < 1e-4) {
        // Scientific: the mantissa gets what the width leaves, at most five decimals.
        QString text = QString::number(value, 'E', 5);
        const qsizetype e = text.indexOf(u'E');
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        while (mantissa.contains(u'.') && (mantissa.endsWith(u'0') || mantissa.endsWith(u'.')))
            mantissa.chop(1);
        const QChar sign = exponent[0];
        exponent = exponent.mid(1);
        while (exponent.size() > 2 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        return mantissa + u'E' + sign + exponent;
    }
    // Decimals are what the width of 11 leaves after the integer digits, the point and any minus:
    // 1234.56789012 gets 6 decimals, `1234.567890`, trimmed to `1234.56789`. A magnitude below 1
    // counts its leading 0 as one digit.
    const int integerDigits = magnitude < 1 ? 1 : int(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::max(0, kWidth - integerDigits - 1 - (value < 0 ? 1 : 0));
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == u"-0" ? QStringLiteral("0") : text;
}

// Chooses one section of the code for the value, renders it as a date, as literals, as General or
// through placeholders, and adds a minus sign only where that section does not write its own.
QString formatNumber(double value, const QString& code, bool date1904) {
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return formatGeneral(value);
    std::vector<Section> sections;
    for (const QString& text : splitSections(code))
        sections.push_back(parseSection(text));
    if (sections.size() > 3)
        sections.resize(3);  // the fourth section is for text values

    // Sections with conditions are tried in order; otherwise the usual
    // positive; negative; zero choice, where only the first section shows a
    // minus sign of its own.
    const Section* chosen = nullptr;
    bool signShown = false;
    bool anyCondition = false;
    for (const Section& s : sections)
        anyCondition = anyCondition || s.condition.has_value();
    if (anyCondition) {
        // A section whose condition holds wins and ends the search; a section without a condition
        // is taken only while nothing is chosen, and a later holding condition still replaces it.
        // `[<0]"neg";[>100]"big";0.0` takes the third section for 50 and the second for 200.
        for (const Section& s : sections) {
            if (s.condition ? s.condition->holds(value) : !chosen) {
                chosen = &s;
                if (s.condition)
                    break;
            }
        }
        // When every section has a condition and none holds, the last section is used.
        if (!chosen)
            chosen = &sections.back();
        // In `[<-5]0;0`, -8 takes the first section, but its operand is negative, so it shows 8.
        signShown = chosen == &sections.front() || !chosen->condition;
        signShown = signShown && !(chosen->condition && chosen->condition->operand < 0);
    } else if (value < 0 && sections.size() >= 2) {
        // Such a section writes its own sign: built-in format 5 shows -1234 as `($1,234)`.
        chosen = &sections[1];
    } else if (value == 0 && sections.size() >= 3) {
        // Built-in format 41 shows zero through its third section as `-`.
        chosen = &sections[2];
    } else {
        // A negative value reaches here only when the code has one section, so the minus must be
        // added.
        chosen = &sections[0];
        signShown = true;
    }
    const bool negative = value < 0;
    const double magnitude = std::abs(value);

    QString text;
    // The signed value goes in, so a negative value shows the overflow mark.
    if (chosen->isDate) {
        text = formatDate(value, *chosen, date1904);
    } else if (!chosen->hasNumber) {
        // A text format ("@") shows a number as General; other sections
        // without placeholders show their literal text only.
        bool textFormat = false;
        for (const Token& t : chosen->tokens)
            textFormat = textFormat || t.kind == Kind::TextValue;
        // `@` shows 12.5 as 12.5, and a section holding only `"n/a"` shows n/a for any value.
        text = textFormat ? formatGeneral(value) : literalsOf(*chosen);
    } else {
        bool general = false;
        for (const Token& t : chosen->tokens)
            general = general || t.kind == Kind::General;
        // General receives the magnitude, and literals keep their places around it; any minus is
        // added below.
        if (general) {
            for (const Token& t : chosen->tokens)
                text += t.kind == Kind::General ? formatGeneral(magnitude) : t.kind == Kind::Literal ? t.text : QString();
        } else {
            text = formatPlainNumber(magnitude, *chosen);
        }
        // A value that rounds to nothing but zeros shows no minus sign.
        static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
        // Under `0.00`, -0.001 shows `0.00`.
        if (negative && signShown && text.contains(nonZeroDigit))
            text.prepend(u'-');
    }
    // Trimming drops the spaces of `_` and `?` at the ends: built-in format 37 renders 1234 as
    // `1,234 ` and returns `1,234`.
    return text.trimmed();
}

}  // namespace kv::office
