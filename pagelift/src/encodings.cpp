// Single-byte encodings and what embedded font programs say about their codes.
// Font programs are read only as far as text needs: the clear-text head of a
// Type 1 program, and the cmap and post tables of a TrueType program. Every
// read is checked against the program's length.
#include "encodings.h"

#include "glyphs.h"
#include "syntax.h"

#include <array>
#include <map>

namespace pagelift {
namespace {

// Code points of 0x80..0xFF; 0 where the encoding has no character.
constexpr std::array<uint16_t, 32> kWinAnsi80 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points of codes 0x80..0xFF in the MacRoman encoding, indexed by code minus 0x80; 0 where
// the encoding has no character.
constexpr std::array<uint16_t, 128> kMacRoman80 = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0,      0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The standard encoding above 0xA0, as (code, code point) pairs.
constexpr std::pair<uint8_t, uint16_t> kStandardHigh[] = {
    {0xA1, 0x00A1}, {0xA2, 0x00A2}, {0xA3, 0x00A3}, {0xA4, 0x2044}, {0xA5, 0x00A5}, {0xA6, 0x0192},
    {0xA7, 0x00A7}, {0xA8, 0x00A4}, {0xA9, 0x0027}, {0xAA, 0x201C}, {0xAB, 0x00AB}, {0xAC, 0x2039},
    {0xAD, 0x203A}, {0xAE, 0xFB01}, {0xAF, 0xFB02}, {0xB1, 0x2013}, {0xB2, 0x2020}, {0xB3, 0x2021},
    {0xB4, 0x00B7}, {0xB6, 0x00B6}, {0xB7, 0x2022}, {0xB8, 0x201A}, {0xB9, 0x201E}, {0xBA, 0x201D},
    {0xBB, 0x00BB}, {0xBC, 0x2026}, {0xBD, 0x2030}, {0xBF, 0x00BF}, {0xC1, 0x0060}, {0xC2, 0x00B4},
    {0xC3, 0x02C6}, {0xC4, 0x02DC}, {0xC5, 0x00AF}, {0xC6, 0x02D8}, {0xC7, 0x02D9}, {0xC8, 0x00A8},
    {0xCA, 0x02DA}, {0xCB, 0x00B8}, {0xCD, 0x02DD}, {0xCE, 0x02DB}, {0xCF, 0x02C7}, {0xD0, 0x2014},
    {0xE1, 0x00C6}, {0xE3, 0x00AA}, {0xE8, 0x0141}, {0xE9, 0x00D8}, {0xEA, 0x0152}, {0xEB, 0x00BA},
    {0xF1, 0x00E6}, {0xF5, 0x0131}, {0xF8, 0x0142}, {0xF9, 0x00F8}, {0xFA, 0x0153}, {0xFB, 0x00DF},
};

// The 258 glyph names that post tables of format 2 refer to by index.
constexpr std::string_view kMacGlyphNames =
    ".notdef .null nonmarkingreturn space exclam quotedbl numbersign dollar percent ampersand quotesingle "
    "parenleft parenright asterisk plus comma hyphen period slash zero one two three four five six seven "
    "eight nine colon semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V "
    "W X Y Z bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i j k l m n o "
    "p q r s t u v w x y z braceleft bar braceright asciitilde Adieresis Aring Ccedilla Eacute Ntilde "
    "Odieresis Udieresis aacute agrave acircumflex adieresis atilde aring ccedilla eacute egrave "
    "ecircumflex edieresis iacute igrave icircumflex idieresis ntilde oacute ograve ocircumflex odieresis "
    "otilde uacute ugrave ucircumflex udieresis dagger degree cent sterling section bullet paragraph "
    "germandbls registered copyright trademark acute dieresis notequal AE Oslash infinity plusminus "
    "lessequal greaterequal yen mu partialdiff summation product pi integral ordfeminine ordmasculine Omega "
    "ae oslash questiondown exclamdown logicalnot radical florin approxequal Delta guillemotleft "
    "guillemotright ellipsis nonbreakingspace Agrave Atilde Otilde OE oe endash emdash quotedblleft "
    "quotedblright quoteleft quoteright divide lozenge ydieresis Ydieresis fraction currency guilsinglleft "
    "guilsinglright fi fl daggerdbl periodcentered quotesinglbase quotedblbase perthousand Acircumflex "
    "Ecircumflex Aacute Edieresis Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex apple "
    "Ograve Uacute Ucircumflex Ugrave dotlessi circumflex tilde macron breve dotaccent ring cedilla "
    "hungarumlaut ogonek caron Lslash lslash Scaron scaron Zcaron zcaron brokenbar Eth eth Yacute yacute "
    "Thorn thorn minus multiply onesuperior twosuperior threesuperior onehalf onequarter threequarters "
    "franc Gbreve gbreve Idotaccent Scedilla scedilla Cacute cacute Ccaron ccaron dcroat";

// Walks the space-separated list, skipping one space per step, so index 3 starts after the third
// space and gives "space". An index past the last name gives empty.
std::string_view MacGlyphName(size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = kMacGlyphNames.find(' ', start);
        if (start == std::string_view::npos) return {};
        ++start;
    }
    size_t end = kMacGlyphNames.find(' ', start);
    return kMacGlyphNames.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Big-endian reads that give 0 past the end.
struct Reader {
    std::string_view data;
    // Reading past the end gives 0, so U16 and U32 near the end read missing bytes as zeros rather
    // than failing.
    uint32_t U8(size_t at) const { return at < data.size() ? static_cast<unsigned char>(data[at]) : 0; }
    uint32_t U16(size_t at) const { return (U8(at) << 8) | U8(at + 1); }
    uint32_t U32(size_t at) const { return (U16(at) << 16) | U16(at + 2); }
    // Checking at <= size first lets n be compared with size - at, so at + n is never computed and
    // cannot wrap.
    bool Has(size_t at, size_t n) const { return at <= data.size() && n <= data.size() - at; }
};

// A subtable gives at most this many codes, so hostile ranges stay cheap.
constexpr size_t kMaxCodes = size_t{1} << 17;

// code -> glyph of one cmap subtable (formats 0, 4, 6 and 12), read whole into
// a map; codes above `maxCode` are left out.
std::map<uint32_t, uint32_t> ReadSubtable(const Reader& r, size_t at, uint32_t maxCode) {
    // Each case bounds its reads with Has or with the zero-past-the-end reads of Reader.
    std::map<uint32_t, uint32_t> glyphs;
    size_t work = 0;
    // The format number is the subtable's first two bytes.
    switch (r.U16(at)) {
    case 0:
        // Format 0 is 256 one-byte glyph numbers starting 6 bytes in; glyph 0 means no glyph and
        // is left out.
        for (uint32_t c = 0; c < 256 && c <= maxCode && r.Has(at + 6 + c, 1); ++c)
            if (uint32_t g = r.U8(at + 6 + c)) glyphs[c] = g;
        break;
    case 4: {
        // The value at +6 is twice the segment count. The four arrays follow from +14, with two
        // padding bytes after the end codes, so for 3 segments ends sit at +14, starts at +22,
        // deltas at +28 and range offsets at +34.
        const uint32_t segments = r.U16(at + 6) / 2;
        const size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                     offsets = deltas + 2 * segments;
        // All four arrays must fit, or no codes are read.
        if (!r.Has(at, offsets + 2 * segments - at)) break;
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t end = r.U16(ends + 2 * s), start = r.U16(starts + 2 * s);
            const uint32_t delta = r.U16(deltas + 2 * s), offset = r.U16(offsets + 2 * s);
            // work counts codes over all segments, so wide ranges stop once kMaxCodes codes have
            // been tried.
            for (uint32_t c = start; c <= end && c <= maxCode && ++work < kMaxCodes; ++c) {
                uint32_t g;
                if (offset == 0) {
                    // Without a range offset the delta is added modulo 65536: code 0x41 with delta
                    // 0xFFE3 gives glyph 0x24.
                    g = (c + delta) & 0xFFFF;
                } else {
                    // A nonzero range offset counts in bytes from this segment's own offset slot,
                    // then two bytes per code from start.
                    size_t where = offsets + 2 * s + offset + 2 * (c - start);
                    if (!r.Has(where, 2)) break;
                    g = r.U16(where);
                    // A zero glyph from the array stays 0; others get the delta added as well.
                    if (g) g = (g + delta) & 0xFFFF;
                }
                // emplace keeps the glyph of the first segment that gives a code.
                if (g) glyphs.emplace(c, g);
            }
        }
        break;
    }
    case 6: {
        // Format 6 gives `count` two-byte glyphs for the codes first, first + 1 and on.
        const uint32_t first = r.U16(at + 6), count = r.U16(at + 8);
        for (uint32_t i = 0; i < count && first + i <= maxCode && r.Has(at + 10 + 2 * i, 2); ++i)
            if (uint32_t g = r.U16(at + 10 + 2 * i)) glyphs[first + i] = g;
        break;
    }
    case 12: {
        // Format 12 holds 12-byte groups of first code, last code and first glyph after a 16-byte
        // header.
        const uint32_t groups = r.U32(at + 12);
        // The group position is computed in size_t, so 12 times a large index does not wrap.
        for (uint32_t i = 0; i < groups && work < kMaxCodes && r.Has(at + 16 + 12 * size_t{i}, 12); ++i) {
            const size_t group = at + 16 + 12 * size_t{i};
            const uint32_t first = r.U32(group), last = r.U32(group + 4), glyph = r.U32(group + 8);
            for (uint32_t c = first; c <= last && c <= maxCode && ++work < kMaxCodes; ++c)
                glyphs.emplace(c, glyph + (c - first));
        }
        break;
    }
    default: break;
    }
    return glyphs;
}

// Glyph names of a post table of format 2, by glyph.
std::vector<std::string> PostNames(const Reader& r, size_t at, size_t length) {
    std::vector<std::string> names;
    // Only version 2.0 names glyphs by index, and the whole table must lie in the program.
    if (r.U32(at) != 0x00020000 || !r.Has(at, length)) return names;
    // The glyph count sits at +32, after the 32-byte header, and the index array follows at +34.
    const uint32_t count = r.U16(at + 32);
    const size_t indexes = at + 34;
    if (!r.Has(indexes, 2 * size_t{count})) return names;
    std::vector<std::string_view> custom;
    // After the indexes come length-prefixed strings: a length byte, then that many bytes; reading
    // stops at the first one that passes the table's end.
    for (size_t p = indexes + 2 * size_t{count}; p < at + length;) {
        const size_t n = r.U8(p);
        if (!r.Has(p + 1, n) || p + 1 + n > at + length) break;
        custom.push_back(r.data.substr(p + 1, n));
        p += 1 + n;
    }
    names.resize(count);
    for (uint32_t g = 0; g < count; ++g) {
        const uint32_t index = r.U16(indexes + 2 * g);
        // Indexes below 258 name standard glyphs; higher ones pick the custom strings in order, so
        // 260 is the third. An index past the custom list leaves the name empty.
        if (index < 258)
            names[g] = std::string(MacGlyphName(index));
        else if (index - 258 < custom.size())
            names[g] = std::string(custom[index - 258]);
    }
    return names;
}


// The first 229 standard strings of compact (CFF) font programs, by string
// number; the ligatures ff, ffi and ffl follow at 266 to 268.
constexpr std::string_view kCffStandardStrings =
    ".notdef space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft "
    "parenright asterisk plus comma hyphen period slash zero one two three four five six seven eight "
    "nine colon semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V "
    "W X Y Z bracketleft backslash bracketright asciicircum underscore quoteleft a b c d e f g h i j "
    "k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde exclamdown cent sterling "
    "fraction yen florin section currency quotesingle quotedblleft guillemotleft guilsinglleft "
    "guilsinglright fi fl endash dagger daggerdbl periodcentered paragraph bullet quotesinglbase "
    "quotedblbase quotedblright guillemotright ellipsis perthousand questiondown grave acute "
    "circumflex tilde macron breve dotaccent dieresis ring cedilla hungarumlaut ogonek caron emdash "
    "AE ordfeminine Lslash Oslash OE ordmasculine ae dotlessi lslash oslash oe germandbls "
    "onesuperior logicalnot mu trademark Eth onehalf plusminus Thorn onequarter divide brokenbar "
    "degree thorn threequarters twosuperior registered minus eth multiply threesuperior copyright "
    "Aacute Acircumflex Adieresis Agrave Aring Atilde Ccedilla Eacute Ecircumflex Edieresis Egrave "
    "Iacute Icircumflex Idieresis Igrave Ntilde Oacute Ocircumflex Odieresis Ograve Otilde Scaron "
    "Uacute Ucircumflex Udieresis Ugrave Yacute Ydieresis Zcaron aacute acircumflex adieresis agrave "
    "aring atilde ccedilla eacute ecircumflex edieresis egrave iacute icircumflex idieresis igrave "
    "ntilde oacute ocircumflex odieresis ograve otilde scaron uacute ucircumflex udieresis ugrave "
    "yacute ydieresis zcaron";

std::string_view CffStandardString(uint32_t sid) {
    // The three ligatures are answered first because the list holds only the lower string numbers;
    // other numbers from 229 up give empty.
    if (sid == 266) return "ff";
    if (sid == 267) return "ffi";
    if (sid == 268) return "ffl";
    if (sid >= 229) return {};
    size_t start = 0;
    for (uint32_t i = 0; i < sid; ++i) start = kCffStandardStrings.find(' ', start) + 1;
    size_t end = kCffStandardStrings.find(' ', start);
    return kCffStandardStrings.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// An INDEX of a compact font program: its items' offsets, read at `at`;
// `end` receives where the INDEX ends. Empty when it does not fit.
std::vector<std::pair<size_t, size_t>> CffIndex(const Reader& r, size_t at, size_t& end) {
    // An INDEX is a two-byte count, a one-byte offset size and count + 1 offsets, then the data.
    std::vector<std::pair<size_t, size_t>> items;
    const uint32_t count = r.U16(at);
    end = at + 2;
    // An empty INDEX is only its two count bytes.
    if (count == 0) return items;
    const uint32_t offSize = r.U8(at + 2);
    if (offSize < 1 || offSize > 4 || !r.Has(at + 3, (size_t{count} + 1) * offSize)) return items;
    auto offset = [&](uint32_t i) {
        size_t v = 0;
        for (uint32_t k = 0; k < offSize; ++k) v = (v << 8) | r.U8(at + 3 + size_t{i} * offSize + k);
        return v;
    };
    // Offsets count from 1, so `data` is one byte before the data. For count 1, offset size 1 and
    // offsets 1 and 5, the item is the four bytes from at + 5, and the INDEX ends at at + 9.
    const size_t data = at + 3 + (size_t{count} + 1) * offSize - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t a = offset(i), b = offset(i + 1);
        // Offsets must start at 1 or more, never decrease, and each item must fit; any failure
        // empties the whole list, and `end` then stays just past the count.
        if (a < 1 || b < a || !r.Has(data + a, b - a)) return {};
        items.emplace_back(data + a, b - a);
    }
    // The last offset marks where the INDEX ends, so the next structure starts there.
    end = data + offset(count);
    return items;
}

// The charset, encoding and CharStrings offsets of a Top DICT; -1 where it
// gives none; `cid` is set for CID-keyed programs.
void CffTopDict(const Reader& r, size_t at, size_t length, int64_t& charset, int64_t& encoding,
                int64_t& charStrings, bool& cid) {
    // Operands pile up until an operator byte; the operator takes the last one as its value and
    // the pile is cleared.
    std::vector<int64_t> operands;
    for (size_t p = at; p < at + length;) {
        const uint32_t b = r.U8(p);
        if (b <= 21) {
            uint32_t op = b;
            ++p;
            // 12 starts a two-byte operator, numbered here as 1200 plus its second byte.
            if (b == 12) op = 1200 + r.U8(p++);
            const int64_t value = operands.empty() ? 0 : operands.back();
            // 15 is the charset, 16 the encoding, 17 the CharStrings and 12 30 marks a CID-keyed
            // program.
            if (op == 15) charset = value;
            if (op == 16) encoding = value;
            if (op == 17) charStrings = value;
            if (op == 1230) cid = true;
            operands.clear();
        } else if (b == 28) {
            // 28 is a 16-bit signed operand and 29 a 32-bit one, each read after the marker byte.
            operands.push_back(static_cast<int16_t>(r.U16(p + 1)));
            p += 3;
        } else if (b == 29) {
            operands.push_back(static_cast<int32_t>(r.U32(p + 1)));
            p += 5;
        } else if (b == 30) {
            // A real number: nibbles up to an 0xF one; its value is not needed.
            for (++p; p < at + length; ++p)
                if ((r.U8(p) & 0x0F) == 0x0F || (r.U8(p) >> 4) == 0x0F) break;
            // Steps past the byte that holds the 0xF nibble.
            ++p;
            operands.push_back(0);
        } else if (b >= 32 && b <= 246) {
            // One-byte operands 32..246 stand for -107..107.
            operands.push_back(static_cast<int64_t>(b) - 139);
            ++p;
        } else if (b >= 247 && b <= 250) {
            // 247..250 with the next byte give 108..1131; 247 followed by 0 gives 108.
            operands.push_back((static_cast<int64_t>(b) - 247) * 256 + r.U8(p + 1) + 108);
            p += 2;
        } else if (b >= 251 && b <= 254) {
            // 251..254 with the next byte give -108..-1131.
            operands.push_back(-(static_cast<int64_t>(b) - 251) * 256 - r.U8(p + 1) - 108);
            p += 2;
        } else {
            // Any other byte is skipped as one byte.
            ++p;
        }
        // Clearing past 48 operands keeps a dictionary without operators from growing the pile
        // without end.
        if (operands.size() > 48) operands.clear();
    }
}

}  // namespace

BaseEncoding BaseEncodingNamed(std::string_view name) {
    if (name == "WinAnsiEncoding") return BaseEncoding::kWinAnsi;
    if (name == "MacRomanEncoding") return BaseEncoding::kMacRoman;
    if (name == "StandardEncoding") return BaseEncoding::kStandard;
    return BaseEncoding::kNone;
}

uint32_t EncodedCodePoint(BaseEncoding encoding, unsigned char code) {
    // Control codes and DEL give no character in every encoding.
    if (code < 0x20 || code == 0x7F) return 0;
    switch (encoding) {
    case BaseEncoding::kMacRoman:
        return code < 0x80 ? code : kMacRoman80[code - 0x80];
    case BaseEncoding::kStandard:
        // In the standard encoding 0x27 and 0x60 are the curly quote marks, not the apostrophe and
        // grave.
        if (code == 0x27) return 0x2019;
        if (code == 0x60) return 0x2018;
        if (code < 0x80) return code;
        // A code missing from the pairs gives 0.
        for (auto [c, point] : kStandardHigh)
            if (c == code) return point;
        return 0;
    case BaseEncoding::kWinAnsi:
    case BaseEncoding::kNone:
        // Without a named base the WinAnsi table is used; below 0x80 and from 0xA0 up a code is
        // its own code point, and only 0x80..0x9F go through the table.
        if (code < 0x80 || code >= 0xA0) return code;
        return kWinAnsi80[code - 0x80];
    }
    return 0;
}

std::optional<std::vector<std::string>> Type1Encoding(std::string_view program, bool& standard) {
    standard = false;
    // The encoding sits in the clear-text part, before the encrypted one.
    size_t clear = program.find("eexec");
    if (clear != std::string_view::npos) program = program.substr(0, clear);
    size_t at = program.find("/Encoding");
    if (at == std::string_view::npos) return std::nullopt;
    at += 9;
    size_t p = SkipWhite(program, at);
    // StandardEncoding is reported through `standard`, with no names.
    if (StartsWith(program.substr(p), "StandardEncoding")) {
        standard = true;
        return std::nullopt;
    }
    std::vector<std::string> names(256);
    bool any = false;
    // "dup CODE /NAME put" entries up to the "def" that ends the array.
    auto word = [&](size_t& q) {
        q = SkipWhite(program, q);
        size_t end = q;
        // A delimiter may start a word, so "/name" keeps its slash, but a delimiter later in a
        // word ends it.
        while (end < program.size() && !IsWhite(static_cast<unsigned char>(program[end])) &&
               (end == q || !IsDelimiter(static_cast<unsigned char>(program[end]))))
            ++end;
        std::string_view w = program.substr(q, end - q);
        q = end;
        return w;
    };
    for (size_t q = p; q < program.size();) {
        std::string_view w = word(q);
        // A word is empty only at the end of the text, where this step ends the loop.
        if (w.empty()) {
            ++q;
            continue;
        }
        // def or readonly closes the array.
        if (w == "def" || w == "readonly") break;
        if (w != "dup") continue;
        size_t r = q;
        int32_t code;
        // An entry reads as dup, a code, a name and put; anything else is passed over word by
        // word.
        if (!ReadInt(program, r, code)) continue;
        std::string_view name = word(r);
        std::string_view put = word(r);
        if (put != "put" || name.size() < 2 || name[0] != '/') continue;
        // q moves past the entry only when it was whole, so a broken one is scanned again from
        // just after dup.
        q = r;
        // A code outside 0..255 is consumed but not stored.
        if (code < 0 || code > 255) continue;
        names[static_cast<size_t>(code)] = std::string(name.substr(1));
        any = true;
    }
    // An /Encoding with no entries is treated as none.
    if (!any) return std::nullopt;
    return names;
}

std::optional<std::vector<std::string>> CompactEncoding(std::string_view program, bool& standard) {
    standard = false;
    const Reader r{program};
    // Byte 0 must be 1; byte 2 gives where the first INDEX starts.
    if (r.U8(0) != 1) return std::nullopt;
    size_t end = 0;
    // The names INDEX is read only to find where the Top DICT INDEX begins.
    CffIndex(r, r.U8(2), end);  // names
    const auto top = CffIndex(r, end, end);
    const auto strings = CffIndex(r, end, end);
    if (top.empty()) return std::nullopt;
    // charset and encoding start at 0, the values used when the Top DICT gives none; CharStrings
    // has no default and must be given.
    int64_t charsetAt = 0, encodingAt = 0, charStringsAt = -1;
    bool cid = false;
    CffTopDict(r, top[0].first, top[0].second, charsetAt, encodingAt, charStringsAt, cid);
    if (cid || charStringsAt <= 0) return std::nullopt;
    if (encodingAt == 0) {
        standard = true;
        return std::nullopt;
    }
    // Encoding 1 and negative offsets give no names.
    if (encodingAt == 1 || encodingAt < 0) return std::nullopt;
    size_t ignored;
    // The number of CharStrings is the glyph count.
    const size_t glyphs = CffIndex(r, static_cast<size_t>(charStringsAt), ignored).size();
    if (glyphs == 0) return std::nullopt;

    // glyph -> string number through the charset (0: the first 229 strings
    // in order; the expert charsets name no text glyphs here).
    std::vector<uint32_t> sid(glyphs, 0);
    if (charsetAt == 0) {
        for (size_t g = 0; g < glyphs && g < 229; ++g) sid[g] = static_cast<uint32_t>(g);
    } else if (charsetAt > 2) {
        size_t p = static_cast<size_t>(charsetAt);
        const uint32_t format = r.U8(p++);
        // Glyph 0 is not listed in the charset, so g starts at 1.
        for (size_t g = 1; g < glyphs && r.Has(p, 2);) {
            if (format == 0) {
                sid[g++] = r.U16(p);
                p += 2;
                continue;
            }
            if (format != 1 && format != 2) break;
            uint32_t first = r.U16(p);
            // A range has a one-byte count of glyphs after the first in format 1 and a two-byte
            // one in format 2; first 100 with count 2 gives string numbers 100, 101 and 102.
            uint32_t left = format == 1 ? r.U8(p + 2) : r.U16(p + 2);
            p += format == 1 ? 3 : 4;
            for (uint32_t k = 0; k <= left && g < glyphs; ++k) sid[g++] = first + k;
        }
    }
    // Numbers below 391 are standard strings; from 391 they index the string INDEX, so 391 is its
    // first item.
    auto name = [&](uint32_t s) -> std::string {
        if (s < 391) return std::string(CffStandardString(s));
        if (s - 391 < strings.size()) return std::string(program.substr(strings[s - 391].first, strings[s - 391].second));
        return {};
    };

    std::vector<std::string> names(256);
    size_t p = static_cast<size_t>(encodingAt);
    const uint32_t format = r.U8(p++);
    // The low seven bits give the format; the top bit says supplements follow.
    if ((format & 0x7F) == 0) {
        const uint32_t codes = r.U8(p++);
        // Format 0 gives one code per glyph, starting at glyph 1.
        for (uint32_t i = 0; i < codes && i + 1 < glyphs; ++i) names[r.U8(p + i)] = name(sid[i + 1]);
        p += codes;
    } else if ((format & 0x7F) == 1) {
        const uint32_t ranges = r.U8(p++);
        size_t g = 1;
        for (uint32_t i = 0; i < ranges; ++i, p += 2) {
            const uint32_t first = r.U8(p), left = r.U8(p + 1);
            // Format 1 gives consecutive codes to consecutive glyphs, range by range.
            for (uint32_t k = 0; k <= left && g < glyphs && first + k < 256; ++k) names[first + k] = name(sid[g++]);
        }
    } else {
        return std::nullopt;
    }
    if (format & 0x80) {
        const uint32_t supplements = r.U8(p++);
        // Each supplement is a code and a string number, replacing that code's name.
        for (uint32_t i = 0; i < supplements; ++i, p += 3) names[r.U8(p)] = name(r.U16(p + 1));
    }
    return names;
}

std::optional<std::vector<std::string>> TrueTypeCodes(std::string_view program) {
    const Reader r{program};
    // The table count is at +4; 16-byte records of tag, checksum, offset and length start at +12.
    const uint32_t tables = r.U16(4);
    size_t cmap = 0, post = 0, postLength = 0;
    for (uint32_t i = 0; i < tables && r.Has(12 + 16 * size_t{i}, 16); ++i) {
        const size_t record = 12 + 16 * size_t{i};
        const std::string_view tag = program.substr(record, 4);
        if (tag == "cmap") cmap = r.U32(record + 8);
        if (tag == "post") {
            post = r.U32(record + 8);
            postLength = r.U32(record + 12);
        }
    }
    // Without a cmap no code can be placed.
    if (!cmap || !r.Has(cmap, 4)) return std::nullopt;

    // The subtables by platform and encoding: (3,0) symbol, (1,0) Macintosh,
    // (3,1) and (3,10) Unicode, and every (0,x) Unicode one.
    std::optional<size_t> symbol, mac, unicode;
    const uint32_t subtables = r.U16(cmap + 2);
    for (uint32_t i = 0; i < subtables && r.Has(cmap + 4 + 8 * size_t{i}, 8); ++i) {
        const size_t record = cmap + 4 + 8 * size_t{i};
        const uint32_t platform = r.U16(record), encoding = r.U16(record + 2);
        const size_t at = cmap + r.U32(record + 4);
        if (!r.Has(at, 2)) continue;
        if (platform == 3 && encoding == 0) symbol = at;
        else if (platform == 1 && encoding == 0) mac = at;
        else if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) {
            // Only the first Unicode subtable is kept.
            if (!unicode) unicode = at;
        }
    }

    // code -> glyph: a symbol cmap lists the codes at 0xF000 and up, or as
    // they are; a Macintosh cmap lists them as they are.
    std::array<uint32_t, 256> glyphOf{};
    bool anyGlyph = false;
    if (symbol) {
        // Each byte code is tried as itself and at 0xF000, 0xF100 and 0xF200, and the first one
        // present wins.
        auto glyphs = ReadSubtable(r, *symbol, 0xF2FF);
        for (uint32_t c = 0; c < 256; ++c) {
            for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
                auto it = glyphs.find(base + c);
                if (it != glyphs.end()) {
                    glyphOf[c] = it->second;
                    anyGlyph = true;
                    break;
                }
            }
        }
    } else if (mac) {
        // Only codes up to 255 are read, so each fits glyphOf.
        auto glyphs = ReadSubtable(r, *mac, 255);
        for (auto [c, g] : glyphs) {
            glyphOf[c] = g;
            anyGlyph = true;
        }
    }
    // With no glyph for any byte code there is nothing to map.
    if (!anyGlyph) return std::nullopt;

    // glyph -> text: the lowest character the Unicode cmap gives the glyph,
    // else the glyph's name in the post table.
    std::map<uint32_t, uint32_t> characterOf;
    if (unicode)
        for (auto [c, g] : ReadSubtable(r, *unicode, 0x10FFFF)) characterOf.emplace(g, c);
    std::vector<std::string> names;
    if (post) names = PostNames(r, post, postLength);

    std::vector<std::string> text(256);
    bool any = false;
    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t g = glyphOf[c];
        if (!g) continue;
        auto found = characterOf.find(g);
        // Characters below space and surrogate halves fall back to the glyph's post name.
        if (found != characterOf.end() && found->second >= 0x20 &&
            !(found->second >= 0xD800 && found->second <= 0xDFFF)) {
            AppendUtf8(text[c], found->second);
        } else if (g < names.size()) {
            text[c] = GlyphText(names[g]);
        }
        any = any || !text[c].empty();
    }
    // A program whose codes all give empty text is treated as giving none.
    if (!any) return std::nullopt;
    return text;
}

std::string ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Control codes and DEL become spaces.
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; C0, C1 and F5..FF give 1, which counts as
        // invalid.
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
        bool valid = n > 1 && i + n <= bytes.size();
        for (size_t k = 1; valid && k < n; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid && n == 3) {
            const unsigned char c1 = static_cast<unsigned char>(bytes[i + 1]);
            // Rejects overlong three-byte forms (E0 then below A0) and encoded surrogates (ED then
            // A0 or more).
            valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        if (valid && n == 4) {
            const unsigned char c1 = static_cast<unsigned char>(bytes[i + 1]);
            // Rejects overlong four-byte forms and those above U+10FFFF (F4 then 90 or more).
            valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (valid) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        // A byte that starts no valid sequence is read as a single-byte code: a lone E9 becomes
        // U+00E9, written C3 A9. Codes the table leaves at 0 are dropped.
        if (uint32_t point = EncodedCodePoint(BaseEncoding::kNone, c)) AppendUtf8(out, point);
        ++i;
    }
    return out;
}

std::string Utf16BeToUtf8(std::string_view bytes) {
    std::string out;
    uint32_t high = 0;
    // An odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate not followed by a low one gives U+FFFD.
            if (high) AppendUtf8(out, 0xFFFD);
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a low surrogate with
            // no high one gives U+FFFD.
            AppendUtf8(out, high ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
            high = 0;
            continue;
        }
        if (high) AppendUtf8(out, 0xFFFD);
        high = 0;
        // Units below 0x20 become spaces.
        AppendUtf8(out, unit < 0x20 ? ' ' : unit);
    }
    if (high) AppendUtf8(out, 0xFFFD);
    return out;
}

}  // namespace pagelift
