/*
 * Tests the font reading and code-to-text mapping declared in fonts.h, mostly as tables of named
 * cases whose name goes into every failure message. Mapped checks map parsing alone by building
 * one font from a map text and calling MapCodes. ReadFonts writes a one-page PDF to a temporary
 * folder, opens it and hands the page's /Resources value to ReadResources, so later tests inspect
 * the fonts a real document yields. The tests cover map lines, font choice by name, resource
 * references and limits, glyph names, encodings without a map, and glyph widths.
 */
#include "fonts.h"

#include "glyphs.h"

#include "document.h"
#include "test_pdf.h"

#include <gtest/gtest.h>

namespace pagelift {
namespace {

using testing::PagesPdf;
using testing::TempFolder;
using testing::TestPdf;

// The single font is always named "/F1", so the default `font` selects it; a different `font`
// tests what MapCodes does when the state names no listed font.
std::string Mapped(const std::string& cmap, const std::string& shown, const std::string& font = "/F1") {
    FontEntry entry;
    entry.name = "/F1";
    entry.map = ReadCharMap(cmap);
    TextState state;
    state.fontName = font;
    return MapCodes(state, {entry}, shown);
}

// Code-space prefixes: with kOneByte every byte is a code, with kTwoByte every byte pair is one;
// cases without either show how codes are read when the map gives no code space.
const std::string kOneByte = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
const std::string kTwoByte = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";

// Worked cases: in "offset in a range", "\0!" is code 0x0021, one past 0x0020, so the text is
// 0x0041 + 1, "B". In "first range wins", "@" and "B" fall in the second line as 0x0030 + 0 and +
// 2, while "A" keeps the earlier "a". When no code maps at all (a last line with no line feed),
// the bytes come out raw.
TEST(MapCodes, MapsCodesThroughTheMap) {
    struct Case {
        std::string name, cmap, shown, text;
    } cases[] = {
        {"two-byte range", "beginbfrange\n<0041> <0041> <0061>\n", std::string("\0A", 2), "a"},
        {"offset in a range", "<0020> <0022> <0041>\n", std::string("\0!", 2), "B"},
        {"no code space: codes are two bytes, unmapped stays raw", "<0041> <0041> <0061>\n", "AB", "AB"},
        {"one-byte code space", kOneByte + "<41> <0061>\n<42> <0062>\n", "ABBA", "abba"},
        {"two-byte code space", kTwoByte + "<0041> <0062>\n", std::string("\0A\0A", 4), "bb"},
        {"unmapped code is dropped", kOneByte + "<41> <0061>\n", "AZA", "aa"},
        {"odd last byte has a zero low byte", "<4100> <0078>\n", "A", "x"},
        {"ligature destination", kOneByte + "<0C> <00660069>\n", "\x0c" "nd", "fi"},
        {"range of ligatures grows the last unit", kOneByte + "<01> <02> <00660069>\n", "\x01\x02", "fifj"},
        {"array destination", kOneByte + "<01> <03> [<0048> <0069> <00210021>]\n", "\x01\x02\x03", "Hi!!"},
        {"surrogate pair", kOneByte + "<01> <D83DDE00>\n", "\x01", "\xF0\x9F\x98\x80"},
        {"non-ASCII becomes UTF-8", kOneByte + "<01> <00E9>\n", "\x01", "\xC3\xA9"},
        {"CR LF lines", kOneByte + "<41> <0061>\r\n", "A", "a"},
        {"first range wins", kOneByte + "<41> <0061>\n<40> <42> <0030>\n", "@AB", "0a2"},
        {"last line needs a line feed", kOneByte + "<41> <0061>", "A", "A"},
        {"code-space lines map nothing; a NUL is no text", kOneByte, std::string("\0", 1), ""},
    };
    // Each case builds its own map, so no case depends on another.
    for (const Case& c : cases) EXPECT_EQ(Mapped(c.cmap, c.shown), c.text) << c.name;
}

// "/f1" differs from "/F1" only in case and so selects it; "/F2" and "F1" (no slash) select
// nothing, and "A" goes through Windows-1252 unchanged.
TEST(MapCodes, SelectsTheFontByNameWithoutRegardToCase) {
    const std::string cmap = kOneByte + "<41> <0061>\n";
    EXPECT_EQ(Mapped(cmap, "A", "/f1"), "a");
    EXPECT_EQ(Mapped(cmap, "A", "/F2"), "A");
    EXPECT_EQ(Mapped(cmap, "A", "F1"), "A");
}

// Bundles the opened document with the page record that ReadFonts fills, so the fonts are
// inspected while the document is still held.
struct PageFonts {
    PdfDocument doc;
    PageRecord page;
};

// Opens a one-page document whose objects 6 and on are `extra`, and reads the
// fonts of its page.
std::unique_ptr<PageFonts> ReadFonts(const std::string& resources, const std::vector<std::string>& extra) {
    TestPdf pdf = PagesPdf({"BT ET"});
    // objects[3] is object 4, the page that LoadObject reads below; only its /Resources value
    // changes per test.
    pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /Resources " + resources + " /Contents 5 0 R >>";
    // Each extra object gets the next number after 5, so callers' "6 0 R", "7 0 R"… name them in
    // order.
    for (const std::string& object : extra) pdf.Add(object);
    TempFolder folder;
    auto result = std::make_unique<PageFonts>();
    // EXPECT rather than ASSERT because gtest's ASSERT macros return from the function, which a
    // function returning a value cannot do.
    EXPECT_TRUE(OpenDocument(result->doc, folder.Write("in.pdf", pdf.Build())));
    PdfObject pageObject = LoadObject(result->doc, 4);
    // LookupKey gives the offset of the value inside pageObject.dict; ReadResources takes that
    // text and offset as a pair.
    auto at = LookupKey(pageObject, "/Resources");
    EXPECT_TRUE(at);
    ReadResources(result->doc, pageObject.dict, *at, result->page.fonts, result->page.xobjects);
    return result;
}

// A one-byte map sending "A" to "a", used as the /ToUnicode stream of mapped fonts.
const std::string kMap = TestPdf::Stream(kOneByte + "<41> <0061>\n");

// Fonts keep dictionary order; only the font with /ToUnicode has ranges, and a font without one
// still gets an entry.
TEST(LoadFonts, ReadsNamesNumbersAndMaps) {
    auto fonts = ReadFonts("<< /Font << /R7 6 0 R /TT2 7 0 R >> >>",
                           {"<< /Type /Font /ToUnicode 8 0 R >>", "<< /Type /Font >>", kMap});
    const auto& f = fonts->page.fonts;
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].name, "/R7");
    EXPECT_EQ(f[0].objectNumber, 6);
    EXPECT_TRUE(f[0].HasRanges());
    EXPECT_EQ(f[1].name, "/TT2");
    EXPECT_FALSE(f[1].HasRanges());
}

// In the last case F3 is object 6 again, which mapped as F1, yet it gets no ranges once F2's
// DCTDecode map fails; all three entries are still listed.
TEST(LoadFonts, ResourcesByReferenceAndTheirLimits) {
    struct Case {
        std::string name, resources;
        std::vector<std::string> extra;
        size_t fonts;
        std::vector<bool> maps;
    } cases[] = {
        {"resources object", "6 0 R", {"<< /Font << /F1 7 0 R >> >>", "<< /ToUnicode 8 0 R >>", kMap}, 1, {true}},
        {"font dictionary by reference", "<< /Font 6 0 R >>", {"<< /F1 7 0 R >>", "<< /ToUnicode 8 0 R >>", kMap}, 1, {true}},
        {"key and value split by a line break", "<< /Font << /F1 6 0 R >> >>", {"<< /ToUnicode\n7 0 R >>", kMap}, 1, {false}},
        {"a map that cannot be decoded stops the later fonts",
         "<< /Font << /F1 6 0 R /F2 7 0 R /F3 6 0 R >> >>",
         {"<< /ToUnicode 8 0 R >>", "<< /ToUnicode 9 0 R >>", kMap,
          TestPdf::Stream("x", "/Filter /DCTDecode")},
         3, {true, false, false}},
    };
    for (const Case& c : cases) {
        auto fonts = ReadFonts(c.resources, c.extra);
        ASSERT_EQ(fonts->page.fonts.size(), c.fonts) << c.name;
        for (size_t i = 0; i < c.maps.size(); ++i)
            EXPECT_EQ(fonts->page.fonts[i].HasRanges(), c.maps[i]) << c.name << " font " << i;
    }
}

// 2000 names all point to object 6; only the first 1024 entries are kept.
TEST(LoadFonts, AResourceDictionaryIsReadToItsLimit) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "/F" + std::to_string(i) + " 6 0 R ";
    auto fonts = ReadFonts("<< /Font << " + many + ">> >>", {"<< /Type /Font /Subtype /Type1 >>"});
    EXPECT_EQ(fonts->page.fonts.size(), 1024u);
}

// Glyph names give text by name, by "uniXXXX" or by "uXXXXX"; a surrogate code, bad hex, an
// unknown name or an empty name give no text.
TEST(GlyphText, NamesTheCharactersOfTextFonts) {
    struct Case {
        std::string name, text;
    } cases[] = {
        {"A", "A"}, {"z", "z"}, {"zero", "0"}, {"quoteright", "\xE2\x80\x99"}, {"fi", "fi"}, {"ffl", "ffl"},
        {"eacute", "\xC3\xA9"}, {"AE", "\xC3\x86"}, {"Aacute", "\xC3\x81"}, {"zcaron", "\xC5\xBE"},
        {"endash", "\xE2\x80\x93"}, {"uni00E9", "\xC3\xA9"}, {"u1F600", "\xF0\x9F\x98\x80"},
        {"uniD800", ""}, {"uniXYZW", ""}, {"a1", ""}, {"", ""}, {"suppress", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GlyphText(c.name), c.text) << c.name;
}

// F1's /Differences puts fi and fl at 2 and 3, quoteright at 39, bogus at 40 and eacute at 41; F2
// reads its encoding by reference; F3 is plain WinAnsiEncoding.
TEST(LoadFonts, FontsWithoutAMapUseTheirDifferences) {
    auto fonts = ReadFonts("<< /Font << /F1 6 0 R /F2 7 0 R /F3 9 0 R >> >>",
                           {"<< /Type /Font /Encoding << /Differences [2 /fi /fl 39 /quoteright /bogus /eacute] >> >>",
                            "<< /Type /Font /Encoding 8 0 R >>",
                            "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [140 /fi] >>",
                            "<< /Type /Font /Encoding /WinAnsiEncoding >>"});
    const auto& f = fonts->page.fonts;
    ASSERT_EQ(f.size(), 3u);
    TextState state;
    state.fontName = "/F1";
    // Code 0x28 is /bogus, which names no character, so it falls back to the base "(".
    EXPECT_EQ(MapCodes(state, f, "\x02nd o\x03ow's \x28"), "find oflow\xE2\x80\x99s (");
    EXPECT_EQ(MapCodes(state, f, "\x29"), "\xC3\xA9");
    state.fontName = "/F2";
    // The referenced encoding's /Differences puts fi at 140 (0x8C), over the WinAnsi base.
    EXPECT_EQ(MapCodes(state, f, "\x8C" "le"), "file");
    state.fontName = "/F3";
    // Without differences 0x8C is Windows-1252 "Œ", U+0152.
    EXPECT_EQ(MapCodes(state, f, "\x8C" "le"), "\xC5\x92" "le");
}

// The embedded Type 1 program sets its own /Encoding array: 12 is fi, 34 quotedblright, 65 A, and
// every other code .notdef.
TEST(LoadFonts, CodesWithoutAMapGoThroughTheFontsEncodings) {
    const std::string type1 = TestPdf::Stream(
        "%!PS-AdobeFont-1.0: CMR10\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 12 /fi put\ndup 34 /quotedblright put\ndup 65 /A put\nreadonly def\ncurrentfile eexec\n");
    // /Missing is not in this dictionary, so that case reads Windows-1252 with no font.
    auto fonts = ReadFonts(
        "<< /Font << /Mac 6 0 R /Std 7 0 R /None 8 0 R /TeX 9 0 R /TeXDiff 10 0 R /Liga 12 0 R >> >>",
        {"<< /Type /Font /Subtype /Type1 /Encoding /MacRomanEncoding >>",                        // 6
         "<< /Type /Font /Subtype /Type1 /Encoding << /BaseEncoding /StandardEncoding "
         "/Differences [66 /bogus] >> >>",                                                        // 7
         "<< /Type /Font /Subtype /Type1 >>",                                                     // 8
         "<< /Type /Font /Subtype /Type1 /FontDescriptor 11 0 R >>",                              // 9
         "<< /Type /Font /Subtype /Type1 /FontDescriptor 11 0 R /Encoding << /Differences [65 /B] >> >>",  // 10
         "<< /Type /FontDescriptor /FontFile 13 0 R >>",                                          // 11
         "<< /Type /Font /Subtype /Type1 /ToUnicode 14 0 R >>",                                   // 12
         type1,                                                                                   // 13
         TestPdf::Stream("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                         "1 beginbfrange\n<8b> <8c> [<00660066> <00660069>]\nendbfrange\n")});  // 14
    struct Case {
        std::string font, shown, text;
    } cases[] = {
        {"/Mac", "caf\x8E", "caf\xC3\xA9"},
        {"/Std", "it\x27s \xAE" "B", "it\xE2\x80\x99s fiB"},  // an unknown glyph name falls through
        {"/None", "caf\xE9 \x93q\x94\x01", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"/TeX", "\x0Cnd \x22" "A\x22", "find \xE2\x80\x9D" "A\xE2\x80\x9D"},
        {"/TeXDiff", "\x0C" "A", "fiB"},
        {"/Missing", "\xE9\t", "\xC3\xA9 "},
        // A one-byte font whose map claims two-byte codes and covers only its ligatures.
        {"/Liga", "a source \x8Cle", "a source file"},
    };
    // Expected texts: MacRoman 0x8E is "é"; StandardEncoding has quoteright at 0x27 and fi at
    // 0xAE, and /bogus at 66 leaves "B"; /None drops 0x01; /TeX reads 0x22 as a closing quote from
    // the font program; /TeXDiff keeps fi at 12 but its /Differences turns 65 into B; a tab
    // becomes a space; /Liga keeps its plain bytes and 0x8C gives the map's "fi".
    for (const Case& c : cases) {
        TextState state;
        state.fontName = c.font;
        EXPECT_EQ(MapCodes(state, fonts->page.fonts, c.shown), c.text) << c.font;
    }
}

TEST(ReadCharMap, StaysSmallWhateverTheMapSays) {
    // Codes and destinations are kept per code, so a map of many overlapping
    // lines takes no more than one of each.
    std::string cmap = kTwoByte;
    // Every line covers all two-byte codes with a destination whose last unit is 1000 + i % 9000,
    // so the map could grow without bound if stored per line.
    for (int i = 0; i < 200000; ++i) cmap += "<0000> <FFFF> <00660066" + std::to_string(1000 + i % 9000) + ">\n";
    auto map = ReadCharMap(cmap);
    EXPECT_LT(map->Bytes(), size_t{2} << 20);
    // The first line wins: code 0x0001 is "ff" plus 0x1000 + 1, U+1001, which is E1 80 81 in
    // UTF-8.
    EXPECT_EQ(Mapped(cmap, std::string("\0\x01", 2)), "ff\xE1\x80\x81");
    // Control characters a map gives are spacing or nothing.
    EXPECT_EQ(Mapped(kOneByte + "<01> <0009>\n<02> <0001>\n<03> <0041>\n", "\x01\x02\x03"), " A");
}

// Expected widths per unit of font size, by code.
using Widths = std::vector<std::pair<uint32_t, float>>;

// A null result is expected exactly when `expected` is empty; the ASSERT returns before a null
// pointer is dereferenced.
void ExpectWidths(const std::shared_ptr<const FontWidths>& widths, const Widths& expected, const std::string& name) {
    ASSERT_EQ(widths != nullptr, !expected.empty()) << name;
    for (auto [code, width] : expected) EXPECT_FLOAT_EQ(GlyphWidth(*widths, code), width) << name << " code " << code;
}

TEST(ReadWidths, SimpleFontsFromFirstCharAndWidths) {
    struct Case {
        std::string name, dict;
        Widths widths;  // empty: the font gives none
    } cases[] = {
        {"from FirstChar on", "/Subtype /Type1 /FirstChar 65 /Widths [500 250.5]",
         {{64, 0.6f}, {65, 0.5f}, {66, 0.2505f}, {67, 0.6f}}},
        {"no FirstChar starts at 0", "/Widths [100\n200]", {{0, 0.1f}, {1, 0.2f}, {2, 0.6f}}},
        {"MissingWidth for codes not given", "/FirstChar 65 /Widths [500] /FontDescriptor << /MissingWidth 300 >>",
         {{65, 0.5f}, {66, 0.3f}, {300, 0.3f}}},
        {"an element that is no number keeps its place", "/FirstChar 65 /Widths [500 null 250]",
         {{65, 0.5f}, {66, 0.6f}, {67, 0.25f}}},
        {"Type 3 glyphs in font matrix units",
         "/Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50]", {{65, 0.5f}}},
        {"codes past 255 are dropped", "/FirstChar 254 /Widths [1000 2000 3000 4000]", {{254, 1}, {255, 2}, {256, 0.6f}}},
        {"a negative FirstChar", "/FirstChar -1 /Widths [100 200]", {{0, 0.2f}}},
        {"absurd widths are clamped", "/Widths [900000 -40]", {{0, 5}, {1, 0}}},
        {"a reference that does not load", "/Widths 99 0 R", {}},
        {"a longer key is not /Widths", "/FirstChar 65 /WidthsX [500]", {}},
        {"no widths", "/Subtype /Type1 /BaseFont /Helvetica", {}},
        {"a Type0 font whose descendant does not load",
         "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [9 0 R]", {}},
    };
    for (const Case& c : cases) {
        // An empty document loads no object, so any reference in `dict` fails.
        PdfDocument doc;
        ExpectWidths(ReadWidths(doc, "<< /Type /Font " + c.dict + " >"), c.widths, c.name);
    }
}

// F6 names object 6 again, the same font object as F1.
TEST(LoadFonts, ReadsWidthsThroughReferencesOncePerFont) {
    auto fonts = ReadFonts("<< /Font << /F1 6 0 R /F2 7 0 R /F3 8 0 R /F4 9 0 R /F5 10 0 R /F6 6 0 R >> >>",
                           {"<< /Type /Font /Subtype /TrueType /FirstChar 32 /Widths 11 0 R /FontDescriptor 12 0 R >>",
                            "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 13 0 R >>",
                            "<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [15 0 R] >>",
                            "<< /Type /Font /Subtype /Type0 /Encoding /UniJIS-UCS2-H /DescendantFonts [15 0 R] >>",
                            "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [17 0 R] >>",
                            "[278 0\n556]",                                             // 11
                            "<< /Type /FontDescriptor /MissingWidth 250 >>",            // 12
                            "[14 0 R]",                                                 // 13
                            "<< /Type /Font /Subtype /CIDFontType2 /W 16 0 R >>",       // 14
                            "<< /Type /Font /Subtype /CIDFontType0 /DW 700 >>",         // 15
                            "[1 [300 400] 10 20 800 5 [600]\n 30 [100 null 200] 40 30 9]",  // 16
                            "<< /Type /Font /Subtype /CIDFontType0 /Widths [1 2] >>"});  // 17
    const auto& f = fonts->page.fonts;
    ASSERT_EQ(f.size(), 6u);
    // FirstChar 32 with [278 0 556]: 33 has an explicit 0, while 31 and 35 fall back to the
    // descriptor's MissingWidth 250.
    ExpectWidths(f[0].widths, {{31, 0.25f}, {32, 0.278f}, {33, 0}, {34, 0.556f}, {35, 0.25f}}, "simple");
    // Without /DW the default is 1000, i.e. 1. "1 [300 400]" sets 1 and 2, "10 20 800" sets 10
    // through 20, and 31 keeps the default.
    ExpectWidths(f[1].widths,
                 {{0, 1}, {1, 0.3f}, {2, 0.4f}, {3, 1}, {5, 0.6f}, {10, 0.8f}, {20, 0.8f}, {21, 1},
                  {30, 0.1f}, {31, 1}, {32, 0.2f}, {40, 1}},  // null keeps its place; 40 30 is no range
                 "composite, default width 1000");
    // Identity-V counts as an identity encoding, and /DW 700 alone gives 0.7 for every code.
    ExpectWidths(f[2].widths, {{0, 0.7f}, {0x4E00, 0.7f}}, "only a default width");
    // UniJIS-UCS2-H is not an identity encoding, so no widths are read.
    ExpectWidths(f[3].widths, {}, "codes that are not glyph numbers");
    ExpectWidths(f[4].widths, {}, "descendant without /W or /DW");
    ASSERT_TRUE(f[1].widths);
    EXPECT_TRUE(f[1].widths->composite);
    EXPECT_FALSE(f[0].widths->composite);
    // Equal pointers show the second reference reuses the widths already read rather than reading
    // them again.
    EXPECT_EQ(f[5].widths, f[0].widths);  // one font object is read once
}

}  // namespace
}  // namespace pagelift
