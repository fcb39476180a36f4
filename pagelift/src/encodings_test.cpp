// Base encodings, text conversion, and the encodings read from embedded font
// programs, each program built byte by byte in the test.
#include "encodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pagelift {
namespace {

using Bytes = std::string;

void U16(Bytes& b, uint32_t v) {
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
}

void U32(Bytes& b, uint32_t v) {
    U16(b, v >> 16);
    U16(b, v & 0xFFFF);
}

TEST(EncodedCodePoint, ReadsTheNamedBaseEncodingElseWindows1252) {
    struct Case {
        BaseEncoding encoding;
        unsigned char code;
        uint32_t point;
    } cases[] = {
        {BaseEncoding::kNone, 0x93, 0x201C},      // Windows-1252 quotes
        {BaseEncoding::kNone, 0xE9, 0xE9},
        {BaseEncoding::kNone, 0x81, 0},           // undefined in Windows-1252
        {BaseEncoding::kWinAnsi, 0x80, 0x20AC},
        {BaseEncoding::kMacRoman, 0x8E, 0xE9},    // é
        {BaseEncoding::kMacRoman, 0xD5, 0x2019},
        {BaseEncoding::kStandard, 0x27, 0x2019},  // quoteright
        {BaseEncoding::kStandard, 0xAE, 0xFB01},  // fi
        {BaseEncoding::kStandard, 0xE9, 0xD8},    // Oslash
        {BaseEncoding::kStandard, 0x80, 0},
        {BaseEncoding::kWinAnsi, 0x0C, 0},        // control codes are no characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodedCodePoint(c.encoding, c.code), c.point) << static_cast<int>(c.encoding) << " " << int{c.code};
    EXPECT_EQ(BaseEncodingNamed("MacRomanEncoding"), BaseEncoding::kMacRoman);
    EXPECT_EQ(BaseEncodingNamed("Identity-H"), BaseEncoding::kNone);
}

TEST(ToUtf8, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
    EXPECT_EQ(ToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ToUtf8("caf\xE9 \x93q\x94"), "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
    EXPECT_EQ(ToUtf8("a\nb\tc"), "a b c");
    EXPECT_EQ(ToUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");  // an encoded surrogate is no UTF-8
    EXPECT_EQ(Utf16BeToUtf8(std::string("\0A\0\xE9\xD8\x3D\xDE\x00\xD8\x00", 10)),
              "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(Type1Encoding, ReadsTheEncodingArrayOfTheClearText) {
    const std::string program =
        "%!PS-AdobeFont-1.0: CMR10\n/FontName /CMR10 def\n/Encoding 256 array\n"
        "0 1 255 {1 index exch /.notdef put} for\ndup 12 /fi put\ndup 34 /quotedblright put\n"
        "dup 65 /A put dup 300 /B put\nreadonly def\ncurrentfile eexec\ndup 66 /encrypted put";
    bool standard = true;
    auto names = Type1Encoding(program, standard);
    ASSERT_TRUE(names);
    EXPECT_FALSE(standard);
    EXPECT_EQ((*names)[12], "fi");
    EXPECT_EQ((*names)[34], "quotedblright");
    EXPECT_EQ((*names)[65], "A");
    EXPECT_EQ((*names)[66], "");  // only the clear text counts

    EXPECT_FALSE(Type1Encoding("/Encoding StandardEncoding def\ncurrentfile eexec", standard));
    EXPECT_TRUE(standard);
    EXPECT_FALSE(Type1Encoding("no encoding here", standard));
    EXPECT_FALSE(standard);
}

// A compact font program of five glyphs: .notdef, fi, A, ffi and eacute (a
// string of its own), coded 12, 65, 14 and 0xE9; without `ownEncoding` it
// uses the standard encoding instead.
Bytes CompactProgram(bool ownEncoding) {
    auto index = [](const std::vector<Bytes>& items) {
        Bytes b;
        U16(b, static_cast<uint32_t>(items.size()));
        if (items.empty()) return b;
        b += '\x01';
        size_t offset = 1;
        b += static_cast<char>(offset);
        for (const Bytes& item : items) b += static_cast<char>(offset += item.size());
        for (const Bytes& item : items) b += item;
        return b;
    };
    auto number = [](uint32_t v) {
        Bytes b(1, '\x1D');
        U32(b, v);
        return b;
    };
    const Bytes header("\x01\x00\x04\x01", 4);
    const Bytes names = index({"F"});
    const Bytes strings = index({"eacute"});
    const Bytes subrs = index({});
    const Bytes charStrings = index({"\x0E", "\x0E", "\x0E", "\x0E", "\x0E"});
    Bytes charset(1, '\0');
    for (uint32_t sid : {109u, 34u, 267u, 391u}) U16(charset, sid);
    const Bytes encoding("\x00\x04\x0C\x41\x0E\xE9", 6);
    const size_t topSize = 2 + 1 + 2 + 18;
    const size_t charStringsAt = header.size() + names.size() + topSize + strings.size() + subrs.size();
    const size_t charsetAt = charStringsAt + charStrings.size();
    const size_t encodingAt = ownEncoding ? charsetAt + charset.size() : 0;
    const Bytes top = index({number(static_cast<uint32_t>(charsetAt)) + "\x0F" +
                             number(static_cast<uint32_t>(encodingAt)) + "\x10" +
                             number(static_cast<uint32_t>(charStringsAt)) + "\x11"});
    return header + names + top + strings + subrs + charStrings + charset + encoding;
}

TEST(CompactEncoding, NamesCodesThroughEncodingAndCharset) {
    bool standard = true;
    auto names = CompactEncoding(CompactProgram(true), standard);
    ASSERT_TRUE(names);
    EXPECT_FALSE(standard);
    EXPECT_EQ((*names)[12], "fi");
    EXPECT_EQ((*names)[65], "A");
    EXPECT_EQ((*names)[14], "ffi");
    EXPECT_EQ((*names)[0xE9], "eacute");
    EXPECT_EQ((*names)[66], "");

    EXPECT_FALSE(CompactEncoding(CompactProgram(false), standard));
    EXPECT_TRUE(standard);
    Bytes cut = CompactProgram(true);
    for (size_t size = 0; size < cut.size(); ++size) CompactEncoding(cut.substr(0, size), standard);
}

// A TrueType program with a symbol cmap (format 6: 0xF041 to 0xF043 to
// glyphs 5, 6, 4), a Unicode cmap (format 4: 'a' to glyph 5) and a post
// table naming glyph 6 "fi" and glyph 4 by the Macintosh name of 'A'.
Bytes TrueTypeProgram() {
    Bytes symbol;
    U16(symbol, 6);
    U16(symbol, 16);
    U16(symbol, 0);
    U16(symbol, 0xF041);
    U16(symbol, 3);
    for (uint32_t g : {5u, 6u, 4u}) U16(symbol, g);
    Bytes unicode;
    U16(unicode, 4);
    U16(unicode, 32);
    U16(unicode, 0);
    U16(unicode, 4);  // two segments
    U16(unicode, 0);
    U16(unicode, 0);
    U16(unicode, 0);
    U16(unicode, 0x61);  // ends
    U16(unicode, 0xFFFF);
    U16(unicode, 0);
    U16(unicode, 0x61);  // starts
    U16(unicode, 0xFFFF);
    U16(unicode, (5 - 0x61) & 0xFFFF);  // deltas
    U16(unicode, 1);
    U16(unicode, 0);  // range offsets
    U16(unicode, 0);
    Bytes cmap;
    U16(cmap, 0);
    U16(cmap, 2);
    U16(cmap, 3);
    U16(cmap, 0);
    U32(cmap, 20);
    U16(cmap, 3);
    U16(cmap, 1);
    U32(cmap, 20 + static_cast<uint32_t>(symbol.size()));
    cmap += symbol + unicode;
    Bytes post;
    U32(post, 0x00020000);
    post += Bytes(28, '\0');
    U16(post, 7);
    for (uint32_t index : {0u, 0u, 0u, 0u, 36u, 68u, 258u}) U16(post, index);
    post += "\x02" "fi";

    Bytes font;
    U32(font, 0x00010000);
    U16(font, 2);
    font += Bytes(6, '\0');
    const uint32_t cmapAt = 12 + 32;
    font += "cmap";
    U32(font, 0);
    U32(font, cmapAt);
    U32(font, static_cast<uint32_t>(cmap.size()));
    font += "post";
    U32(font, 0);
    U32(font, cmapAt + static_cast<uint32_t>(cmap.size()));
    U32(font, static_cast<uint32_t>(post.size()));
    return font + cmap + post;
}

TEST(TrueTypeCodes, GoesFromCodesToGlyphsToText) {
    auto text = TrueTypeCodes(TrueTypeProgram());
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)['A'], "a");   // through the Unicode cmap
    EXPECT_EQ((*text)['B'], "fi");  // through a name of its own in the post table
    EXPECT_EQ((*text)['C'], "A");   // through a Macintosh name in the post table
    EXPECT_EQ((*text)['D'], "");
    EXPECT_FALSE(TrueTypeCodes("not a font"));
    const Bytes program = TrueTypeProgram();
    for (size_t size = 0; size < program.size(); ++size) TrueTypeCodes(program.substr(0, size));
}

}  // namespace
}  // namespace pagelift
