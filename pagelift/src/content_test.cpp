/*
 * Tests how content-stream operators become positioned text items, and how whole pages of small
 * PDFs become text. The helpers build a page whose matrix comes from a zoom (100 unless given) and
 * a rotation, run InterpretOperators on a content string, and return the items or just their
 * texts. Expected numbers are worked out in points and scaled by kScale; positions are rounded by
 * adding 0.5 before truncating, while widths are truncated. Extraction tests build PDFs with
 * PagesPdf and TestPdf, replacing or adding objects by index, and compare the lines of ExtractText
 * output, where each page opens with a dashed separator. One test calls OpenDocument and then
 * ExtractPage itself, to look at the stream cache.
 */
#include "content.h"

#include "document.h"
#include "fonts.h"

#include "test_pdf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pagelift {
namespace {

using testing::ExtractText;
using testing::Lines;
using testing::PagesPdf;
using testing::TestPdf;

// Device units per point at zoom 100: 72 points become 100 units, so a Td of 72 720 lands at x
// 100.
constexpr float kScale = 100.0f / 72.0f;

// The expected y values assume the default media box has its top at 792 points, since y 720 comes
// out 72 points below it as 100 units.
PageRecord Page(int32_t rotate = 0, int32_t zoom = 100) {
    PageRecord page;
    page.state.ctm = PageMatrix(static_cast<float>(zoom) / 72.0f, rotate, page.state.mediaBox);
    return page;
}

// Runs the operators on a fresh page at zoom 100 and returns its items in the order the strings
// were shown.
std::vector<TextItem> Items(const std::string& content) {
    PageRecord page = Page();
    InterpretOperators(page, content);
    return page.items;
}

std::vector<std::string> Texts(const std::string& content) {
    std::vector<std::string> texts;
    for (const TextItem& item : Items(content)) texts.push_back(item.text);
    return texts;
}

// With no font widths each character is estimated at 0.6 em, so "ABC" at 12 points is 3 × 0.6 × 12
// = 21.6 points, about 30 units; y is (792 − 720) × 100/72 = 100.
TEST(InterpretContent, PlacesTextInDeviceUnits) {
    auto items = Items("BT /F1 12 Tf 72 720 Td (ABC) Tj ET");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].x, 100);
    EXPECT_EQ(items[0].y, 100);
    EXPECT_EQ(items[0].height, 22);
    EXPECT_NEAR(items[0].width, 30, 1);
    EXPECT_EQ(items[0].text, "ABC");
}

TEST(PageMatrix, NormalisesRotation) {
    Rect box;
    auto same = [](const Matrix& a, const Matrix& b) {
        return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
    };
    // Rotations are taken modulo 360 with negative angles wrapped, and an angle that is not a
    // multiple of 90 acts as 0.
    EXPECT_TRUE(same(PageMatrix(1, -90, box), PageMatrix(1, 270, box)));
    EXPECT_TRUE(same(PageMatrix(1, 450, box), PageMatrix(1, 90, box)));
    EXPECT_TRUE(same(PageMatrix(1, 45, box), PageMatrix(1, 0, box)));
    // Traced with x' = a·x + c·y + e and y' = b·x + d·y + f, the box corner (10, 20) goes to (2·20
    // − 40, 2·10 − 20) = (0, 0), so the turned page starts at the device origin.
    Matrix quarter = PageMatrix(2, 90, Rect{10, 20, 300, 400});
    EXPECT_TRUE(same(quarter, Matrix{0, 2, 2, 0, -40, -20}));
}

// \101 is octal for A and \053 for +, so at most three digits are read and the 3 after them stays
// text; in a hex string an odd last digit is padded with 0, so <414> gives A then @. A backslash
// before a line break joins the lines, \q keeps only the q, and a show operator with no string
// before it, or a string never closed, gives no item.
TEST(InterpretContent, FindsTheStringOfEachShowOperator) {
    struct Case {
        std::string name, content;
        std::vector<std::string> texts;
    } cases[] = {
        {"octal escape in Tj", "BT (\\101B\\0533) Tj ET", {"AB+3"}},
        {"octal escape in TJ", "BT [(\\101B)] TJ ET", {"AB"}},
        {"other escapes; a line feed is spacing", "BT (a\\)b\\\\c\\(d\\ne\\\nf\\q) Tj ET", {"a)b\\c(d e" "fq"}},
        {"nested parentheses", "BT (a (b) c) Tj ET", {"a (b) c"}},
        {"string on the line before Tj", "BT (Hello)\nTj ET", {"Hello"}},
        {"string and operator with no space", "BT (Hi)Tj(there)' ET", {"Hi", "there"}},
        {"hex string with spaces and an odd digit", "BT <48 65 6C6C 6F> Tj <414> Tj ET", {"Hello", "A@"}},
        {"TJ array starting with a number", "BT [-250(Hi) 10 <21>] TJ ET", {"Hi", "!"}},
        {"bracket inside a TJ string", "BT [(a]b) (c)] TJ ET", {"a]b", "c"}},
        {"operator letters inside a name", "BT /Tjx (A) Tj /Tj0 /BTx (B) Tj ET", {"A", "B"}},
        {"operator letters inside a string", "BT (x Tj) Tj ET", {"x Tj"}},
        {"nothing before Tj", "Tj BT ) Tj ET", {}},
        {"unclosed string", "BT (never closed Tj", {}},
        {"escapes that stand for spacing", "BT (a\\tb\\nc\\rd\\be\\ff) Tj ET", {"a b c d e f"}},
        {"other control codes are no text", "BT (x\\000y\\001z\\177) Tj ET", {"xyz"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(c.content), c.texts) << c.name;
}

TEST(InterpretContent, InlineImageDataIsPassedOverWhole) {
    // The image data holds "(" bytes and an "EI" inside a longer word; only
    // an EI standing alone ends it.
    using namespace std::string_literals;
    // The bytes after ID hold a ( that would open a string and the letters Tj, so reading them as
    // operators would add text.
    const std::string content = "BT (before) Tj ET\nBI /W 4 /H 1 /BPC 8 /CS /G ID \x28(\x00\xFF EIx (Tj\n EI Q\n"
                                "BT (Text after the picture) Tj ET"s;
    EXPECT_EQ(Texts(content), (std::vector<std::string>{"before", "Text after the picture"}));
    // Image data with no closing EI runs to the end of the content, yet the text shown before BI
    // is kept.
    EXPECT_EQ(Texts("BT (a) Tj ET BI /W 1 ID (unended"), (std::vector<std::string>{"a"}));
}

// At 10 points a spacing of 2.5 (a quarter em) already splits while 0.5 does not, and a negative
// spacing never does; with 5 Tw the gap falls after the space, so the space stays with "a". In the
// last case 3 Tc opens a gap after N, but after the space 3 Tc and −3 Tw cancel, so the space goes
// with U. In the extracted line "y" joins "an" while the gap left by 2.809 Tc puts a space before
// "o".
TEST(InterpretContent, SpacingThatOpensAWordGapSplitsTheString) {
    struct Case {
        std::string name, content;
        std::vector<std::string> texts;
    } cases[] = {
        {"letter-spaced heading", "BT /F1 15 Tf 7.17 Tc (AG) Tj", {"A", "G"}},
        {"justified by character spacing", "BT /F1 10 Tf 3.341 Tc (yo) Tj", {"y", "o"}},
        {"a gap of about a space", "BT /F1 10 Tf 2.5 Tc (aD) Tj", {"a", "D"}},
        {"small spacing keeps the word", "BT /F1 10 Tf 0.5 Tc (word) Tj", {"word"}},
        {"negative spacing keeps the word", "BT /F1 10 Tf -0.45 Tc (Ke) Tj", {"Ke"}},
        {"word spacing after a space", "BT /F1 10 Tf 5 Tw (a b) Tj", {"a ", "b"}},
        {"word spacing undone by character spacing", "BT /F1 10 Tf 3 Tc -3 Tw (N U) Tj", {"N", " U"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(c.content), c.texts) << c.name;
    // The parts keep the gap between them, so the words come out apart.
    EXPECT_EQ(Lines(ExtractText(PagesPdf({"BT /F1 10 Tf 72 720 Td (an) Tj 2.809 Tc 6 0 Td (yo) Tj ET"}).Build(),
                                Options{0, 100, ""})),
              (std::vector<std::string>{"------------------------------------------------------------- page 1",
                                        "any o"}));
}

// Operands are gathered across line breaks until their operator, and numbers may start with a dot
// or a plus sign: .5 −.5 Td after a Tm at 72 720.5 lands at 72.5, 720, which rounds to x 101 and y
// 100.
TEST(InterpretContent, ReadsOperandsOverLineBreaks) {
    struct Case {
        std::string name, content;
        int x, y;
    } cases[] = {
        {"Td on one line", "BT 72 720 Td (A) Tj", 100, 100},
        {"Td operands on the line before", "BT 72 720\nTd (A) Tj", 100, 100},
        {"Tm split over two lines", "BT 1 0 0 1\n72 720 Tm (A) Tj", 100, 100},
        {"numbers written as .5 and +1", "BT 1 0 0 1 72 +720.5 Tm .5 -.5 Td (A) Tj", 101, 100},
        {"cm before BT", "2 0 0 2 0 0 cm BT 36 396 Td (A) Tj", 100, 1100 - 1100 + 0},
        {"q and Q restore the matrix", "q 2 0 0 2 0 0 cm Q BT 72 720 Td (A) Tj", 100, 100},
        {"q and Q inside names do nothing", "q 2 0 0 2 0 0 cm /Sq /Qx Q BT 72 720 Td (A) Tj", 100, 100},
        {"text after ET keeps the text matrix", "BT 1 0 0 1 72 720 Tm ET (A) Tj", 100, 100},
    };
    for (const Case& c : cases) {
        auto items = Items(c.content);
        ASSERT_EQ(items.size(), 1u) << c.name;
        if (c.name == "cm before BT") {
            // The page matrix is doubled: (36, 396) lands where (72, 792) would.
            EXPECT_EQ(items[0].x, 100) << c.name;
            // 792 is the top of the default box, so the doubled 396 lands on y 0.
            EXPECT_EQ(items[0].y, 0) << c.name;
            continue;
        }
        EXPECT_EQ(items[0].x, c.x) << c.name;
        EXPECT_EQ(items[0].y, c.y) << c.name;
    }
}

// Each q pushes the state, but the stack stops growing at 256 entries, so the remaining 744 q's
// add none.
TEST(InterpretContent, SavedStatesHaveADepthLimit) {
    PageRecord page = Page();
    std::string content;
    for (int i = 0; i < 1000; ++i) content += "q ";
    InterpretOperators(page, content);
    EXPECT_EQ(page.stateStack.size(), 256u);
}

TEST(InterpretContent, TjArrayAdjustmentsMoveTheNextString) {
    const float width = 3 * 0.6f * 12 * kScale;  // "Hel"
    // A TJ number is in thousandths of an em and moves the next string against the reading
    // direction: −250 at 12 points moves it 3 points right, with or without spaces around the
    // entries.
    for (const std::string& content : {std::string("BT /F1 12 Tf 72 720 Td [(Hel)-250(lo)] TJ"),
                                       std::string("BT /F1 12 Tf 72 720 Td [ (Hel) -250 (lo) ] TJ")}) {
        auto items = Items(content);
        ASSERT_EQ(items.size(), 2u) << content;
        EXPECT_EQ(items[1].x, static_cast<int>(100.5f + width + 0.25f * 12 * kScale)) << content;
    }
    // A positive 120 moves the next string back by 0.12 × 12 = 1.44 points.
    auto back = Items("BT /F1 12 Tf 72 720 Td [(Hel)120(lo)] TJ");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].x, static_cast<int>(100.5f + width - 0.12f * 12 * kScale));
    // A number before the first string moves the start itself: with no Td the text begins at 0,
    // and −500 shifts it 6 points, 8.33 units, which rounds to 8.
    auto leading = Items("BT /F1 12 Tf [-500(A)] TJ");
    ASSERT_EQ(leading.size(), 1u);
    EXPECT_EQ(leading[0].x, static_cast<int>(0.5f + 6 * kScale));
}

TEST(InterpretContent, LineOperatorsUseTheLeading) {
    auto items = Items(
        "BT /F1 10 Tf 14 TL 72 720 Td (a) Tj T* (b) Tj 0 -28 TD (c) Tj T* (d) ' (e) Tj ET");
    ASSERT_EQ(items.size(), 5u);
    std::vector<int> ys;
    for (const TextItem& item : items) ys.push_back(item.y);
    // Device y grows downwards, so each line move adds: T* moves by the leading of 14, TD 0 −28
    // moves 28 and sets the leading to 28, and the later T* and ' use it.
    const float step = 14 * kScale, twice = 28 * kScale;
    EXPECT_EQ(ys[0], 100);
    EXPECT_EQ(ys[1], static_cast<int>(100.5f + step));
    EXPECT_EQ(ys[2], static_cast<int>(100.5f + step + twice));
    EXPECT_EQ(ys[3], static_cast<int>(100.5f + step + 3 * twice));  // TD set the leading to 28; ' moves down again
    EXPECT_EQ(items[3].x, 100);                                        // to the line's start
    EXPECT_EQ(ys[4], ys[3]);                                           // and the next string follows it
    EXPECT_EQ(items[4].x, items[3].x + items[3].width);
}

TEST(InterpretContent, DoubleQuoteSetsTheSpacingAndStartsTheNextLine) {
    // In 0.5 1 (b) " the first number becomes the word spacing and the second the character
    // spacing, then the line moves down by the leading of 12 before b is shown.
    auto items = Items("BT /F1 10 Tf 12 TL 72 720 Td (a) Tj 0.5 1 (b) \" (c) Tj ET");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].text, "b");
    EXPECT_EQ(items[1].x, 100);
    EXPECT_EQ(items[1].y, static_cast<int>(100.5f + 12 * kScale));
    EXPECT_EQ(items[1].width, static_cast<int>((0.6f * 10 + 1) * kScale));  // with the new character spacing
    EXPECT_EQ(items[2].y, items[1].y);
    // c starts where b ends, 100 plus 7 points scaled and rounded, whereas the width checked above
    // is truncated.
    EXPECT_EQ(items[2].x, static_cast<int>(100.5f + (0.6f * 10 + 1) * kScale));
}

TEST(EstimateWidth, CountsCharacterAndWordSpacing) {
    // Zoom 72 gives one device unit per point, so widths equal points: each character of a 10
    // point font is 6 plus the character spacing, and a space also adds the word spacing, 6 + 1 +
    // 2 = 9.
    PageRecord page = Page(0, 72);
    TextState& st = page.state;
    st.fontSize = 10;
    EXPECT_FLOAT_EQ(EstimateWidth(st, "ab c"), 4 * 6.0f);
    st.charSpacing = 1;
    st.wordSpacing = 2;
    EXPECT_FLOAT_EQ(EstimateWidth(st, "ab c"), 3 * 7.0f + 9.0f);
    EXPECT_FLOAT_EQ(EstimateWidth(st, "\xC3\xA9t\xC3\xA9"), 3 * 7.0f);  // characters, not bytes
    // At zoom 100: a, b and c at 6 + 0.5 each and the space at 6 + 0.5 + 1 = 7.5, scaled and
    // truncated.
    auto spaced = Items("BT /F1 10 Tf 0.5 Tc 1 Tw (ab c) Tj");
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0].width, static_cast<int>((3 * 6.5f + 7.5f) * kScale));
}

TEST(TextWidth, MeasuresCodesByTheFontsWidths) {
    // Widths are in em and multiplied by the font size of 10; −1 marks a code the font does not
    // give.
    auto simple = std::make_shared<FontWidths>();
    simple->codes.assign(256, -1);
    simple->codes['A'] = 0.5f;
    simple->codes[' '] = 0.25f;
    auto missing = std::make_shared<FontWidths>(*simple);
    missing->fallback = 0.3f;
    // The composite font gives 0.5 em for code 0x20 alone and 1 em for every other code.
    auto composite = std::make_shared<FontWidths>();
    composite->composite = true;
    composite->fallback = 1;
    composite->runs = {{0x20, 0x20, 0.5f}};
    const std::string oneByte = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    struct Case {
        std::string name;
        std::shared_ptr<const FontWidths> widths;
        std::string cmap, shown, mapped;
        float charSpacing, wordSpacing, width;
    } cases[] = {
        {"codes of a simple font", simple, "", "AA", "AA", 0, 0, 10},
        {"a code the font does not give: the estimate", simple, "", "AB", "AB", 0, 0, 11},
        {"a code the font does not give: MissingWidth", missing, "", "AB", "AB", 0, 0, 8},
        {"spacing per code, word spacing for code 32", simple, "", " A ", " A ", 1, 2, 2 * 5.5f + 6},
        {"two-byte codes: no word spacing for 0x0020", composite, "", std::string("\0 \0A", 4), "", 1, 2, 6 + 11},
        {"one-byte codes of a composite font's map", composite, oneByte, "  ", "  ", 1, 2, 2 * 8.0f},
        {"by codes, not by the mapped text", simple, "", "A", "xyz", 0, 0, 5},
        {"a font without widths: the estimate of the mapped text", nullptr, "", "\x01", "fi", 0, 0, 12},
    };
    // "AB" is 5 for A plus the 6 of the estimate, or 3 with a MissingWidth of 0.3; " A " is two
    // spaces at 2.5 + 1 + 2 and A at 5 + 1; the two-byte codes are 0x0020 at 5 + 1, with no word
    // spacing, and 0x0041 at 10 + 1; with the one-byte code space each space is a single code 32,
    // so word spacing applies again, 5 + 1 + 2 each.
    for (const Case& c : cases) {
        PageRecord page = Page(0, 72);  // one device unit per point
        page.state.fontName = "/F1";
        page.state.fontSize = 10;
        page.state.charSpacing = c.charSpacing;
        page.state.wordSpacing = c.wordSpacing;
        FontEntry font;
        font.name = "/F1";
        font.widths = c.widths;
        // Only the one-byte case reads a map; without one the composite font's codes are taken two
        // bytes at a time.
        if (!c.cmap.empty()) font.map = ReadCharMap(c.cmap);
        EXPECT_FLOAT_EQ(TextWidth(page.state, {font}, c.shown, c.mapped), c.width) << c.name;
    }
}

TEST(ExtractPage, WordsAfterNarrowGlyphsKeepTheirSpace) {
    // "the" is 1390/1000 em wide in both fonts and the next word starts one
    // space (278) after it; estimated at 0.6 em a character, "the" would run
    // past that start and the words would be glued together.
    TestPdf pdf = PagesPdf({"BT /F1 12 Tf 72 720 Td (the) Tj 20.016 0 Td (debian) Tj ET\n"
                            "BT /F2 12 Tf 72 690 Td <000100020003> Tj 20.016 0 Td <000400030005000700060008> Tj ET"},
                           "/F1 6 0 R /F2 7 0 R");
    pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 97 /Widths "
            "[556 556 500 556 556 278 556 556 222 222 500 222 833 556 556 556 556 333 500 278] >>");
    pdf.Add("<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [8 0 R] "
            "/ToUnicode 9 0 R >>");
    // The descendant font gives the same widths by CID, and the ToUnicode stream after it maps
    // those CIDs to letters, so both lines should read alike.
    pdf.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /W [1 [278 556 556] 4 6 556 7 [222] 8 8 556] >>");
    pdf.Add(TestPdf::Stream("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n8 beginbfchar\n"
                            "<0001> <0074>\n<0002> <0068>\n<0003> <0065>\n<0004> <0064>\n"
                            "<0005> <0062>\n<0006> <0061>\n<0007> <0069>\n<0008> <006E>\nendbfchar\n"));
    // Both layout settings must keep the space between the words.
    for (int32_t layout : {1, 0}) {
        EXPECT_EQ(Lines(ExtractText(pdf.Build(), Options{layout, 100, ""})),
                  (std::vector<std::string>{"------------------------------------------------------------- page 1",
                                            "the debian", "the debian"}))
            << "layout " << layout;
    }
}

TEST(ExtractPage, StopsAtAPageThatCannotBeReadButNotAtABlankOne) {
    TestPdf pdf = PagesPdf({"BT 72 720 Td (one) Tj 72 -20 Td (x) Tj ET", "BT 72 720 Td (two) Tj 0 -20 Td (x) Tj ET",
                            "BT 72 720 Td (three) Tj 0 -20 Td (x) Tj ET"});
    // The second page's content is swapped for a stream with an image filter, which cannot be read
    // as operators: its separator still comes out, but nothing from that page or the third.
    TestPdf imageOnly = pdf;
    imageOnly.objects[6] = TestPdf::Stream("jpeg", "/Filter /DCTDecode");
    std::string text = ExtractText(imageOnly.Build());
    EXPECT_NE(text.find("one"), std::string::npos);
    EXPECT_NE(text.find("page 2"), std::string::npos);  // the separator was written before the stream
    EXPECT_EQ(text.find("two"), std::string::npos);
    EXPECT_EQ(text.find("three"), std::string::npos);

    // A page without /Contents is blank; the pages after it still come out.
    TestPdf blank = pdf;
    blank.objects[5] = "<< /Type /Page /Parent 2 0 R >>";
    EXPECT_EQ(Lines(ExtractText(blank.Build(), Options{0, 100, ""})),
              (std::vector<std::string>{"------------------------------------------------------------- page 1", "one",
                                        "x", "------------------------------------------------------------- page 2",
                                        "------------------------------------------------------------- page 3",
                                        "three", "x"}));
}

TEST(ExtractPage, DrawsFormsWithTheirOwnResourcesAndMatrixEachTimeTheyAreUsed) {
    TestPdf pdf = PagesPdf({""});
    std::string chain;
    // Names /C1 to /C14 point at objects 10 to 23, each form below drawing the next.
    for (int i = 1; i <= 14; ++i) chain += " /C" + std::to_string(i) + " " + std::to_string(9 + i) + " 0 R";
    pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> "
                     "/XObject << /Fm1 6 0 R /Self 8 0 R /Img 9 0 R" + chain + " >> >> >>";
    pdf.objects[4] = TestPdf::Stream(
        "BT /F1 12 Tf 72 720 Td (Page text) Tj ET /Fm1 Do q 1 0 0 1 0 -200 cm /Fm1 Do Q /Self Do /Img Do "
        "/C1 Do BT /F1 12 Tf 72 100 Td (Page end) Tj ET");
    // 6: a form with a font of its own that reads A as B, drawn 100 points lower.
    pdf.Add(TestPdf::Stream("BT /F9 12 Tf 72 720 Td (xAx) Tj ET",
                            "/Type /XObject /Subtype /Form /Matrix [1 0 0 1 0 -100] "
                            "/Resources << /Font << /F9 7 0 R >> >>"));
    pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /B] >> >>");
    // 8: a form that draws itself; 9: an image whose data looks like content.
    pdf.Add(TestPdf::Stream("BT /F1 12 Tf 72 580 Td (Once) Tj ET /Self Do",
                            "/Type /XObject /Subtype /Form /Resources << /Font << /F1 3 0 R >> "
                            "/XObject << /Self 8 0 R >> >>"));
    pdf.Add(TestPdf::Stream("BT (image) Tj ET", "/Type /XObject /Subtype /Image /Width 1 /Height 1"));
    // 10 to 23: a chain of forms, each drawing the next, with the page's resources.
    for (int i = 1; i <= 14; ++i)
        pdf.Add(TestPdf::Stream("BT /F1 12 Tf 72 " + std::to_string(400 - 20 * i) + " Td (L" + std::to_string(i) +
                                    ") Tj ET /C" + std::to_string(i + 1) + " Do",
                                "/Type /XObject /Subtype /Form"));
    // Lines come out by height, not by drawing order: Page text at 720, the first xBx at 720 − 100
    // = 620, Once at 580, the second xBx at 720 − 100 − 200 = 420, then the chain from 380 down
    // and Page end at 100. The self-drawing form yields one Once and the image adds nothing.
    std::vector<std::string> expected = {"------------------------------------------------------------- page 1",
                                         "Page text", "xBx", "Once", "xBx"};
    for (int i = 1; i <= 12; ++i) expected.push_back("L" + std::to_string(i));  // forms nest 12 deep
    expected.push_back("Page end");
    EXPECT_EQ(Lines(ExtractText(pdf.Build(), Options{0, 100, ""})), expected);
}

// Whether every byte of `text` belongs to a valid UTF-8 sequence.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size(); i += CharLength(text, i))
        if (static_cast<unsigned char>(text[i]) >= 0x80 && CharLength(text, i) == 1) return false;
    return true;
}

TEST(ExtractPage, MappedAndUnmappedFontsOnOneLineGiveUtf8) {
    // F1 turns code 01 into é through its ToUnicode map while F2 has none, so F2's octal codes
    // must still come out as the UTF-8 sequences in the expected line, next to the mapped text.
    TestPdf pdf = PagesPdf({"BT /F1 12 Tf 72 720 Td <01> Tj /F2 12 Tf ( caf\\351 \\223q\\224) Tj ET"},
                           "/F1 6 0 R /F2 3 0 R");
    pdf.Add("<< /Type /Font /Subtype /Type1 /ToUnicode 7 0 R >>");
    pdf.Add(TestPdf::Stream("1 begincodespacerange\n<00> <FF>\nendcodespacerange\n<01> <00E9>\n"));
    const std::string text = ExtractText(pdf.Build());
    EXPECT_TRUE(IsUtf8(text));
    EXPECT_EQ(Lines(text).back(), "\xC3\xA9 caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
}

TEST(ExtractPage, PagesThatShareAStreamDecodeItOnce) {
    TestPdf pdf = PagesPdf({"BT /F1 12 Tf 72 720 Td (Shared) Tj ET", ""});
    // The second page is rewritten to use the first page's content object 5.
    pdf.objects[5] = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>";
    // Unlike ExtractText, the steps run one by one: the output path is set before OpenDocument,
    // and then each page goes through ExtractPage.
    testing::TempFolder folder;
    PdfDocument doc;
    doc.outputPath = folder.File("out.txt");
    ASSERT_TRUE(OpenDocument(doc, folder.Write("in.pdf", pdf.Build())));
    for (PageRecord& page : doc.pages) EXPECT_TRUE(ExtractPage(doc, page));
    // The cache is keyed by object number and holds a single entry, yet both pages wrote the text.
    ASSERT_EQ(doc.streamCache.size(), 1u);
    EXPECT_EQ(doc.streamCache.begin()->first, 5);
    const std::vector<std::string> lines = Lines(testing::WithoutCarriageReturns(testing::ReadFile(doc.outputPath)));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Shared"), 2);
}

TEST(ExtractPage, JoinsContentArraysInOrder) {
    TestPdf pdf = PagesPdf({""});
    pdf.objects[3] =
        "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R] /Resources << /Font << /F1 3 0 R >> >> >>";
    pdf.Add(TestPdf::Stream("BT /F1 12 Tf 72 720 Td (first) Tj ET"));  // 6
    // Object 7 is an array that lists itself; its streams still come out once each, in array
    // order.
    pdf.Add("[8 0 R 9 0 R 7 0 R]");                                     // 7: refers to itself
    pdf.Add(TestPdf::Stream("BT 72 700 Td (second) Tj ET"));            // 8
    pdf.Add(TestPdf::Stream("BT 72 680 Td (third) Tj ET"));             // 9
    EXPECT_EQ(Lines(ExtractText(pdf.Build(), Options{0, 100, ""})),
              (std::vector<std::string>{"------------------------------------------------------------- page 1",
                                        "first", "second", "third"}));
}

}  // namespace
}  // namespace pagelift
