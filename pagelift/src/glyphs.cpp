// The glyph names that text fonts use: letters and digits, ASCII punctuation,
// Latin-1 letters and signs, typographic quotes and dashes, the standard
// ligatures, the Greek letters of TeX's fonts, and the uniXXXX / uXXXX forms.
#include "glyphs.h"

#include "syntax.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pagelift {
namespace {

// One glyph name and the Unicode code point it stands for, as stored in the sorted table below.
struct Named {
    std::string_view name;
    uint32_t code;
};

// Sorted by name for a binary search.
constexpr Named kNames[] = {
    {"AE", 0xC6}, {"Aacute", 0xC1}, {"Acircumflex", 0xC2}, {"Adieresis", 0xC4}, {"Agrave", 0xC0},
    {"Aring", 0xC5}, {"Atilde", 0xC3}, {"Cacute", 0x106}, {"Ccaron", 0x10C}, {"Ccedilla", 0xC7},
    {"Delta", 0x394}, {"Eacute", 0xC9}, {"Ecircumflex", 0xCA}, {"Edieresis", 0xCB}, {"Egrave", 0xC8},
    {"Eth", 0xD0}, {"Euro", 0x20AC}, {"Gamma", 0x393}, {"Gbreve", 0x11E}, {"Iacute", 0xCD},
    {"Icircumflex", 0xCE}, {"Idieresis", 0xCF}, {"Idotaccent", 0x130}, {"Igrave", 0xCC},
    {"Lambda", 0x39B}, {"Lslash", 0x141}, {"Ntilde", 0xD1}, {"OE", 0x152}, {"Oacute", 0xD3},
    {"Ocircumflex", 0xD4}, {"Odieresis", 0xD6}, {"Ograve", 0xD2}, {"Omega", 0x3A9}, {"Oslash", 0xD8},
    {"Otilde", 0xD5}, {"Phi", 0x3A6}, {"Pi", 0x3A0}, {"Psi", 0x3A8}, {"Scaron", 0x160},
    {"Scedilla", 0x15E}, {"Sigma", 0x3A3}, {"Theta", 0x398}, {"Thorn", 0xDE}, {"Uacute", 0xDA},
    {"Ucircumflex", 0xDB}, {"Udieresis", 0xDC}, {"Ugrave", 0xD9}, {"Upsilon", 0x3A5}, {"Xi", 0x39E},
    {"Yacute", 0xDD}, {"Ydieresis", 0x178}, {"Zcaron", 0x17D}, {"aacute", 0xE1}, {"acircumflex", 0xE2},
    {"acute", 0xB4}, {"adieresis", 0xE4}, {"ae", 0xE6}, {"agrave", 0xE0}, {"alpha", 0x3B1},
    {"ampersand", 0x26}, {"approxequal", 0x2248}, {"aring", 0xE5}, {"asciicircum", 0x5E},
    {"asciitilde", 0x7E}, {"asterisk", 0x2A}, {"at", 0x40}, {"atilde", 0xE3}, {"backslash", 0x5C},
    {"bar", 0x7C}, {"beta", 0x3B2}, {"braceleft", 0x7B}, {"braceright", 0x7D}, {"bracketleft", 0x5B},
    {"bracketright", 0x5D}, {"breve", 0x2D8}, {"brokenbar", 0xA6}, {"bullet", 0x2022},
    {"cacute", 0x107}, {"caron", 0x2C7}, {"ccaron", 0x10D}, {"ccedilla", 0xE7}, {"cedilla", 0xB8},
    {"cent", 0xA2}, {"chi", 0x3C7}, {"circumflex", 0x2C6}, {"colon", 0x3A}, {"comma", 0x2C},
    {"copyright", 0xA9}, {"currency", 0xA4}, {"dagger", 0x2020}, {"daggerdbl", 0x2021},
    {"dcroat", 0x111}, {"degree", 0xB0}, {"delta", 0x3B4}, {"dieresis", 0xA8}, {"divide", 0xF7},
    {"dollar", 0x24}, {"dotaccent", 0x2D9}, {"dotlessi", 0x131}, {"dotlessj", 0x237}, {"eacute", 0xE9},
    {"ecircumflex", 0xEA}, {"edieresis", 0xEB}, {"egrave", 0xE8}, {"eight", 0x38}, {"ellipsis", 0x2026},
    {"emdash", 0x2014}, {"endash", 0x2013}, {"epsilon", 0x3B5}, {"equal", 0x3D}, {"eta", 0x3B7},
    {"eth", 0xF0}, {"exclam", 0x21}, {"exclamdown", 0xA1}, {"five", 0x35}, {"florin", 0x192},
    {"four", 0x34}, {"fraction", 0x2044}, {"franc", 0x20A3}, {"gamma", 0x3B3}, {"gbreve", 0x11F},
    {"germandbls", 0xDF}, {"grave", 0x60}, {"greater", 0x3E}, {"greaterequal", 0x2265},
    {"guillemotleft", 0xAB}, {"guillemotright", 0xBB}, {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A}, {"hungarumlaut", 0x2DD}, {"hyphen", 0x2D}, {"iacute", 0xED},
    {"icircumflex", 0xEE}, {"idieresis", 0xEF}, {"igrave", 0xEC}, {"infinity", 0x221E},
    {"integral", 0x222B}, {"iota", 0x3B9}, {"kappa", 0x3BA}, {"lambda", 0x3BB}, {"less", 0x3C},
    {"lessequal", 0x2264}, {"logicalnot", 0xAC}, {"lozenge", 0x25CA}, {"lslash", 0x142},
    {"macron", 0xAF}, {"minus", 0x2212}, {"mu", 0xB5}, {"multiply", 0xD7}, {"nbspace", 0xA0},
    {"nine", 0x39}, {"nonbreakingspace", 0xA0}, {"notequal", 0x2260}, {"ntilde", 0xF1}, {"nu", 0x3BD},
    {"numbersign", 0x23}, {"oacute", 0xF3}, {"ocircumflex", 0xF4}, {"odieresis", 0xF6}, {"oe", 0x153},
    {"ogonek", 0x2DB}, {"ograve", 0xF2}, {"omega", 0x3C9}, {"one", 0x31}, {"onehalf", 0xBD},
    {"onequarter", 0xBC}, {"onesuperior", 0xB9}, {"ordfeminine", 0xAA}, {"ordmasculine", 0xBA},
    {"oslash", 0xF8}, {"otilde", 0xF5}, {"paragraph", 0xB6}, {"parenleft", 0x28}, {"parenright", 0x29},
    {"partialdiff", 0x2202}, {"percent", 0x25}, {"period", 0x2E}, {"periodcentered", 0xB7},
    {"perthousand", 0x2030}, {"phi", 0x3C6}, {"pi", 0x3C0}, {"plus", 0x2B}, {"plusminus", 0xB1},
    {"product", 0x220F}, {"psi", 0x3C8}, {"question", 0x3F}, {"questiondown", 0xBF}, {"quotedbl", 0x22},
    {"quotedblbase", 0x201E}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"quoteleft", 0x2018}, {"quoteright", 0x2019}, {"quotesinglbase", 0x201A}, {"quotesingle", 0x27},
    {"radical", 0x221A}, {"registered", 0xAE}, {"rho", 0x3C1}, {"ring", 0x2DA}, {"scaron", 0x161},
    {"scedilla", 0x15F}, {"section", 0xA7}, {"semicolon", 0x3B}, {"seven", 0x37}, {"sigma", 0x3C3},
    {"six", 0x36}, {"slash", 0x2F}, {"space", 0x20}, {"sterling", 0xA3}, {"summation", 0x2211},
    {"tau", 0x3C4}, {"theta", 0x3B8}, {"thorn", 0xFE}, {"three", 0x33}, {"threequarters", 0xBE},
    {"threesuperior", 0xB3}, {"tilde", 0x2DC}, {"trademark", 0x2122}, {"two", 0x32},
    {"twosuperior", 0xB2}, {"uacute", 0xFA}, {"ucircumflex", 0xFB}, {"udieresis", 0xFC},
    {"ugrave", 0xF9}, {"underscore", 0x5F}, {"upsilon", 0x3C5}, {"visiblespace", 0x2423}, {"xi", 0x3BE},
    {"yacute", 0xFD}, {"ydieresis", 0xFF}, {"yen", 0xA5}, {"zcaron", 0x17E}, {"zero", 0x30},
    {"zeta", 0x3B6},
};

// Ligature names whose text is the same letters as the name. They are checked before the sorted
// table, so "fi" gives the two letters "f" and "i" rather than a single ligature character.
constexpr std::pair<std::string_view, std::string_view> kLigatures[] = {
    {"ff", "ff"}, {"ffi", "ffi"}, {"ffl", "ffl"}, {"fi", "fi"}, {"fl", "fl"},
};

// Fails the build if an entry is added out of name order. The std::lower_bound search in GlyphText
// depends on this order and would otherwise miss names without any error.
static_assert(std::is_sorted(std::begin(kNames), std::end(kNames),
                             [](const Named& a, const Named& b) { return a.name < b.name; }));

}  // namespace

// Returns the UTF-8 text for a glyph name, or an empty string when the name is not recognised. It
// tries four things in order: a single ASCII letter, a ligature, a named entry, then a uniXXXX or
// uXXXX code. Only the last two steps produce characters outside ASCII.
std::string GlyphText(std::string_view name) {
    std::string out;
    // A single ASCII letter is its own text, so names like "A" or "z" need no table entries. A
    // single digit or sign is not handled here and goes on to the later steps.
    if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        out = std::string(name);
        return out;
    }
    for (const auto& [ligature, text] : kLigatures)
        if (name == ligature) return std::string(text);
    // Finds the first entry whose name is not less than `name`. That entry may be a different name
    // or the end of the table, so the equality check below is still needed.
    auto it = std::lower_bound(std::begin(kNames), std::end(kNames), name,
                               [](const Named& a, std::string_view n) { return a.name < n; });
    if (it != std::end(kNames) && it->name == name) {
        AppendUtf8(out, it->code);
        return out;
    }
    // uniXXXX (one BMP character) and uXXXX to uXXXXXX.
    std::string_view hex;
    // The "uni" form is taken only at exactly seven characters, so exactly four hex digits. Other
    // names starting with 'u' and five to seven characters long keep everything after the 'u',
    // giving four to six digits. Named glyphs such as "uacute" were already found in the table, so
    // they never get here.
    if (name.size() == 7 && StartsWith(name, "uni")) hex = name.substr(3);
    else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') hex = name.substr(1);
    // Names matching neither form leave `hex` empty and yield no text.
    if (hex.empty()) return out;
    uint32_t code = 0;
    // At most six hex digits reach this loop, so `code` stays within 0xFFFFFF and cannot overflow.
    // A character that HexValue rejects (a negative result) discards the whole name.
    for (char c : hex) {
        int v = HexValue(static_cast<unsigned char>(c));
        if (v < 0) return out;
        code = code * 16 + static_cast<uint32_t>(v);
    }
    // Rejects code 0, values past the last Unicode code point, and the surrogate range. For
    // example, "u110000" and "uD800" both yield an empty string, while "uni00E9" appends code
    // 0xE9.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return out;
    AppendUtf8(out, code);
    return out;
}

}  // namespace pagelift
