/*
 * Tests the file layer by building small PDF files in memory, writing each to a temporary folder,
 * opening it and checking what the document holds. Most cases start from a generated one-page file
 * and change a few bytes by string replacement. Each test therefore pins one rule of the reader:
 * header versions, the file's tail, trailer layout, encryption, incremental updates, loops in
 * /Prev chains and page trees, information strings, stream bounds and key lookup. Open and
 * WithUpdate are the shared helpers. Table-driven tests name the failing case in the message.
 */
#include "document.h"

#include "test_pdf.h"

#include <gtest/gtest.h>

namespace pagelift {
namespace {

using testing::PagesPdf;
using testing::TempFolder;
using testing::TestPdf;

// Keeps the document next to the result of OpenDocument, so a test can check refusal and still
// read what was loaded.
struct Opened {
    bool ok = false;
    PdfDocument doc;
};

// Writes `bytes` as in.pdf in a fresh temporary folder and opens it; ok is false when OpenDocument
// refuses the file.
Opened Open(const std::string& bytes) {
    TempFolder folder;
    Opened result;
    result.ok = OpenDocument(result.doc, folder.Write("in.pdf", bytes));
    return result;
}

// Appends an update section that replaces object `number` of `base`.
std::string WithUpdate(const std::string& base, int number, const std::string& body, int size) {
    // The last startxref holds the offset of the newest section. The +10 skips the nine letters of
    // the keyword and one line feed, so for "startxref\n345" prev becomes "345", which the new
    // trailer names with /Prev.
    size_t at = base.rfind("startxref");
    std::string prev = std::to_string(std::stol(base.substr(at + 10)));
    std::string update = std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    // The replacing object starts where the old file ends, and the new cross-reference section
    // follows it directly.
    size_t offset = base.size();
    size_t xref = base.size() + update.size();
    char entry[32];
    // Each entry is 20 bytes: a ten-digit offset, a space, a five-digit generation, a space, 'n'
    // for an object in use, then a space and a line feed.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    // One subsection of one entry, starting at `number`. `size` must cover the new object, and
    // /Root keeps object 1 as the catalog.
    return base + update + "xref\n" + std::to_string(number) + " 1\n" + entry + "trailer\n<< /Size " +
           std::to_string(size) + " /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// Each case reads lines until the end. A pair of break characters counts once, so only a second
// pair after the first leaves an empty line.
TEST(ReadLine, LineBreaksPairUpAsOneBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\r\rb", {"a", "b"}},
        {"a\n\nb", {"a", "b"}},                // two line feeds are one break
        {"a\r\n\r\nb", {"a", "", "b"}},        // CR LF twice leaves an empty line
        {"no break", {"no break"}},
    };
    // A fresh document per case, so pos starts at 0 for each text.
    for (const Case& c : cases) {
        PdfDocument doc;
        doc.data = c.text;
        std::vector<std::string> lines;
        while (!AtEnd(doc)) lines.emplace_back(ReadLine(doc));
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(OpenDocument, AcceptsVersionsOneZeroToOneFour) {
    struct Case {
        std::string version;  // what follows "%PDF-"
        bool accepted;
    } cases[] = {
        {"1.0", true},
        {"1.4", true},
        {"1.4%\xE2\xE3\xCF\xD3", true},  // binary comment on the header line
        {"1.41", false},
        {"1.5", false},
        {"2.0", false},
        {"", false},
        {"x", false},
    };
    // Only the version text changes and the rest of the generated file stays valid, so a refusal
    // comes from the header alone.
    for (const Case& c : cases) {
        TestPdf pdf = PagesPdf({"BT ET"});
        pdf.version = c.version;
        EXPECT_EQ(Open(pdf.Build()).ok, c.accepted) << c.version;
    }
    // Changing byte 3 breaks the "%PDF-" marker itself while the version stays "1.4"-style valid.
    std::string noHeader = PagesPdf({"BT ET"}).Build();
    noHeader[3] = 'X';
    EXPECT_FALSE(Open(noHeader).ok);
}

TEST(OpenDocument, RefusesBrokenTails) {
    const std::string good = PagesPdf({"BT ET"}).Build();
    // Replaces the last occurrence of `from`, since the tail keywords sit near the end of the
    // file.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.rfind(from), from.size(), to);
        return s;
    };
    struct Case {
        std::string name;
        std::string pdf;
    } cases[] = {
        {"no %%EOF", replaced("%%EOF", "%%EOX")},
        {"no startxref", replaced("startxref", "startxrex")},
        {"offset not at xref", replaced("startxref\n", "startxref\n1")},
        {"no /Size", replaced("/Size", "/Sise")},
        {"no trailer", replaced("trailer", "trailor")},
    };
    // The unchanged file must open, so each refusal below comes from its one edit; "offset not at
    // xref" puts a 1 before the offset digits, giving a different number.
    EXPECT_TRUE(Open(good).ok);
    for (const Case& c : cases) EXPECT_FALSE(Open(c.pdf).ok) << c.name;
}

TEST(OpenDocument, ReadsTrailersWrittenOnTheirKeywordLineOrAfterBlankLines) {
    std::string pdf = PagesPdf({"BT ET"}).Build();
    std::string sameLine = pdf;
    // Replaces the ten bytes "trailer\n<<" with "trailer <<", putting the dictionary on the
    // keyword's own line.
    sameLine.replace(sameLine.find("trailer\n<<"), 10, "trailer <<");
    std::string blankLine = pdf;
    // Puts two CR LF pairs before the keyword. Since a pair counts as one break, this leaves one
    // empty line for the reader to skip.
    blankLine.replace(blankLine.find("trailer"), 7, "\r\n\r\ntrailer");
    for (const std::string& variant : {sameLine, blankLine}) {
        Opened opened = Open(variant);
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(opened.doc.pageCount, 1);
    }
}

TEST(OpenDocument, RefusesEncryptedFilesAfterReadingThem) {
    TestPdf pdf = PagesPdf({"BT ET"});
    // The file is refused for /Encrypt with a reference, while an /Encrypt whose value is null
    // opens.
    pdf.trailer = " /Encrypt 99 0 R";
    EXPECT_FALSE(Open(pdf.Build()).ok);
    pdf.trailer = " /Encrypt null";
    EXPECT_TRUE(Open(pdf.Build()).ok);
}

TEST(OpenDocument, NewestSectionOfAnIncrementalUpdateWins) {
    const std::string base = PagesPdf({"BT (old) Tj ET"}).Build();
    // The update replaces object 5, the page's content stream; size 6 covers objects 0 to 5.
    const std::string updated = WithUpdate(base, 5, TestPdf::Stream("BT (new) Tj ET"), 6);
    Opened opened = Open(updated);
    ASSERT_TRUE(opened.ok);
    ASSERT_EQ(opened.doc.pageCount, 1);  // the catalog and tree come from the older section
    // LoadObject must take object 5's offset from the newer section, so the stream holds the new
    // text.
    PdfObject content = LoadObject(opened.doc, 5);
    EXPECT_EQ(content.stream, "BT (new) Tj ET");
}

TEST(OpenDocument, LoopingPrevChainEnds) {
    std::string pdf = PagesPdf({"BT ET"}).Build();
    size_t xref = std::stoul(pdf.substr(pdf.rfind("startxref") + 10));
    // Inserts a /Prev that points at the file's own cross-reference section, so following /Prev
    // would come back to it each time; opening must still end and succeed.
    pdf.replace(pdf.find(" >>\nstartxref"), 0, " /Prev " + std::to_string(xref));
    EXPECT_TRUE(Open(pdf).ok);
}

TEST(CollectPages, KidsByReferenceGiveTheSamePages) {
    auto build = [](bool byReference) {
        TestPdf pdf;
        pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
        // In the second form /Kids is a reference to object 5, which holds the array, instead of
        // the array itself.
        pdf.Add(byReference ? "<< /Type /Pages /Kids 5 0 R /Count 2 >>"
                            : "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        pdf.Add("<< /Type /Page /Parent 2 0 R >>");
        pdf.Add("<< /Type /Page /Parent 2 0 R >>");
        pdf.Add("[3 0 R 4 0 R]");
        return pdf.Build();
    };
    for (bool byReference : {false, true}) {
        Opened opened = Open(build(byReference));
        ASSERT_TRUE(opened.ok);
        ASSERT_EQ(opened.doc.pages.size(), 2u);
        EXPECT_EQ(opened.doc.pages[0].objectNumber, 3);
        EXPECT_EQ(opened.doc.pages[1].objectNumber, 4);
        // index is the page's position in the collected list, counting from 0.
        EXPECT_EQ(opened.doc.pages[1].index, 1);
    }
}

TEST(CollectPages, MediaBoxComesFromTheParentOrTheDefault) {
    TestPdf pdf;
    pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.Add("<< /Type /Page /Parent 2 0 R >>");
    pdf.Add("<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /MediaBox[10 20 300 400] >>");
    pdf.Add("<< /Type /Page /Parent 4 0 R >>");
    Opened opened = Open(pdf.Build());
    ASSERT_EQ(opened.doc.pages.size(), 2u);
    // The first page has no /MediaBox on itself or any ancestor and gets 0 0 612 792; the second
    // inherits its parent node's box.
    const Rect& first = opened.doc.pages[0].state.mediaBox;
    EXPECT_EQ((std::vector<float>{first.x0, first.y0, first.x1, first.y1}),
              (std::vector<float>{0, 0, 612, 792}));
    const Rect& second = opened.doc.pages[1].state.mediaBox;
    EXPECT_EQ((std::vector<float>{second.x0, second.y0, second.x1, second.y1}),
              (std::vector<float>{10, 20, 300, 400}));
}

TEST(CollectPages, LoopsInThePageTreeEnd) {
    TestPdf pdf;
    pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
    // Node 2 lists itself and node 3 twice, and node 3 lists node 2 again, so the walk meets nodes
    // it has already visited; the single page must be counted once.
    pdf.Add("<< /Type /Pages /Kids [2 0 R 3 0 R 2 0 R 3 0 R 99 0 R] /Count 1 >>");  // 99: no object, no page
    pdf.Add("<< /Type /Pages /Kids [2 0 R 4 0 R] >>");
    pdf.Add("<< /Type /Page >>");
    Opened opened = Open(pdf.Build());
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.doc.pageCount, 1);
}

TEST(ReadInfo, ReadsLiteralStringsOnlyAsUtf8) {
    TestPdf pdf = PagesPdf({"BT ET"});
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes of the /SavedBy string, which a plain literal would end
    // at. Each key checks one rule of reading information strings.
    int info = pdf.Add(
        "<< /Title (A\\)B) /Author <414243> /Creator (x\\\\y\\n) /Producer (\\101) "
        "/CreationDate (D:2024) /Keywords (caf\xE9\x93) /SavedBy (\xFE\xFF\x00S\x00\xE9) >>"s);
    pdf.trailer = " /Info " + std::to_string(info) + " 0 R";
    Opened opened = Open(pdf.Build());
    ASSERT_TRUE(opened.ok);
    EXPECT_EQ(opened.doc.title, "A)B");
    EXPECT_EQ(opened.doc.author, "");          // hexadecimal strings give nothing
    EXPECT_EQ(opened.doc.creator, "xyn");      // a backslash keeps the byte after it
    EXPECT_EQ(opened.doc.producer, "101");     // octal escapes stay digits here
    EXPECT_EQ(opened.doc.creationDate, "D:2024");
    // The bytes E9 93 are not valid UTF-8, so each is read as a single-byte code and written as
    // UTF-8.
    EXPECT_EQ(opened.doc.keywords, "caf\xC3\xA9\xE2\x80\x9C");  // Windows-1252 bytes
    // The string starts with FE FF and is read as UTF-16 big-endian.
    EXPECT_EQ(opened.doc.savedBy, "S\xC3\xA9");                 // UTF-16 with a byte-order mark
}

TEST(LoadObject, StreamDataKeepsItsFirstByte) {
    struct Case {
        std::string name;
        std::string object;  // object 5
        std::string data;
    } cases[] = {
        {"LF keyword, data starting with CR", "<< /Length 4 >>\nstream\n\r\nAB\nendstream", "\r\nAB"},
        {"LF keyword, data starting with LF", "<< /Length 3 >>\nstream\n\nAB\nendstream", "\nAB"},
        {"CR LF keyword", "<< /Length 2 >>\nstream\r\n\nA\nendstream", "\nA"},
        {"keyword on the dictionary line", "<< /Length 2 >>stream\nAB\nendstream", "AB"},
        {"length past the end of the file", "<< /Length 99999999 >>\nstream\nAB", ""},
        {"no length", "<< /Filter /FlateDecode >>\nstream\nAB\nendstream", ""},
    };
    for (const Case& c : cases) {
        TestPdf pdf = PagesPdf({"BT ET"});
        // objects[4] is object 5, the page's content stream.
        pdf.objects[4] = c.object;
        Opened opened = Open(pdf.Build());
        ASSERT_TRUE(opened.ok) << c.name;
        PdfObject obj = LoadObject(opened.doc, 5);
        ASSERT_TRUE(obj.loaded) << c.name;
        // With a length far past the file the read stops at the file's end; only the first three
        // bytes are fixed, since the rest is the generated file's tail.
        if (c.name == "length past the end of the file")
            EXPECT_EQ(obj.stream.substr(0, 3), "AB\n") << c.name;
        else
            EXPECT_EQ(obj.stream, c.data) << c.name;
    }
}

TEST(LoadObject, IndirectLengthOnOneOrTwoLines) {
    // Object 6 holds the length 2, once alone and once followed by endobj on the same line, so the
    // reader must take just the first number.
    for (const std::string& lengthObject : {std::string("2"), std::string("2 endobj ")}) {
        TestPdf pdf = PagesPdf({"BT ET"});
        pdf.objects[4] = "<< /Length 6 0 R >>\nstream\nAB\nendstream";
        pdf.Add(lengthObject);
        std::string bytes = pdf.Build();
        if (lengthObject != "2") {
            // Write object 6 on a single line: "6 0 obj 2 endobj".
            size_t at = bytes.find("6 0 obj\n");
            bytes.replace(at, 8, "6 0 obj ");
        }
        Opened opened = Open(bytes);
        ASSERT_TRUE(opened.ok);
        EXPECT_EQ(LoadObject(opened.doc, 5).stream, "AB") << lengthObject;
    }
}

TEST(LoadObject, DictionaryTextEndsAtTheClosingBrackets) {
    TestPdf pdf = PagesPdf({"BT ET"});
    // The nested << >> must not end the dictionary; the stored text stops at the first '>' of the
    // outer closing pair and leaves out what follows it.
    pdf.objects[2] = "<< /A << /B 1 >>\n/C [1 2]\n>> trailing";
    Opened opened = Open(pdf.Build());
    PdfObject obj = LoadObject(opened.doc, 3);
    EXPECT_EQ(obj.dict, "<< /A << /B 1 >>\n/C [1 2]\n>");
    // 999 lies outside the table, so nothing is loaded.
    EXPECT_FALSE(LoadObject(opened.doc, 999).loaded);
}

TEST(LookupKey, FindsKeysAsTextAndValuesAfterWhiteSpace) {
    PdfObject obj;
    obj.loaded = true;
    // The text needs no closing brackets, since lookups only search it.
    obj.dict = "<< /Contents[4 0 R] /Length1 7 /Length 9 /Font 5 0 R";
    auto value = [&obj](std::string_view key) {
        auto at = ValueOf(obj, key);
        return at ? obj.dict.substr(*at, 4) : std::string("none");
    };
    EXPECT_EQ(value("/Contents"), "[4 0");
    EXPECT_EQ(value("/Length"), "1 7 ");  // a key also matches the start of a longer key
    EXPECT_EQ(value("/Missing"), "none");
    EXPECT_TRUE(IsReference(obj.dict, *ValueOf(obj, "/Font")));
    EXPECT_FALSE(IsReference(obj.dict, *ValueOf(obj, "/Length")));
    // An object that is not loaded has no keys.
    obj.loaded = false;
    EXPECT_FALSE(LookupKey(obj, "/Font"));
}

TEST(ScanReferences, ReadsObjectNumbersOfReferences) {
    EXPECT_EQ(ScanReferences("3 0 R 4 0 R\n12 0 R]"), (std::vector<int32_t>{3, 4, 12}));
    // A ']' ends the array, so the reference after it is not read.
    EXPECT_EQ(ScanReferences(" ]5 0 R"), (std::vector<int32_t>{}));
}

TEST(OpenDocument, SparseHighObjectNumbersAreFound) {
    // Objects 1 to 3 and 9000 only, in a file of a few hundred bytes.
    const std::vector<std::pair<int, std::string>> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 9000 0 R >>"},
        {9000, TestPdf::Stream("BT 72 720 Td (Far away) Tj ET")},
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (const auto& [number, body] : objects) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    char entry[32];
    const size_t xref = pdf.size();
    // Subsection "0 4" covers objects 0 to 3, with object 0 as the free entry; a second one-entry
    // subsection starts at 9000.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t i = 0; i < 3; ++i) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[i]);
        pdf += entry;
    }
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[3]);
    // /Size 9001 covers the highest object number, 9000.
    pdf += std::string("9000 1\n") + entry + "trailer\n<< /Size 9001 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(testing::Lines(testing::ExtractText(pdf, Options{0, 100, ""})),
              (std::vector<std::string>{"------------------------------------------------------------- page 1",
                                        "Far away"}));
}

TEST(CollectPages, PagesInheritResourcesMediaBoxAndRotationFromTheirAncestors) {
    TestPdf pdf;
    pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
    // Resources, media box and rotation sit on the root node, two levels above the pages.
    pdf.Add("<< /Type /Pages /Kids [3 0 R] /Count 2 /Resources << /Font << /F1 6 0 R >> >> "
            "/MediaBox [0 0 500 500] /Rotate 90 >>");
    pdf.Add("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>");
    pdf.Add("<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>");
    // The second page's own empty /Resources replaces the inherited font dictionary.
    pdf.Add("<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Resources << >> /Rotate 0 >>");
    pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 8 0 R >>");
    pdf.Add(TestPdf::Stream("BT /F1 12 Tf 72 400 Td <0102> Tj ET"));
    // The map gives code 01 the text H and code 02 the next character, so <0102> reads as "HI".
    pdf.Add(TestPdf::Stream("1 begincodespacerange\n<00> <FF>\nendcodespacerange\n<01> <02> <0048>\n"));
    Opened opened = Open(pdf.Build());
    ASSERT_EQ(opened.doc.pages.size(), 2u);
    // resourcesNode is the object whose /Resources the page uses, here the root node.
    EXPECT_EQ(opened.doc.pages[0].resourcesNode, 2);
    EXPECT_EQ(opened.doc.pages[0].rotate, 90);
    EXPECT_EQ(opened.doc.pages[0].state.mediaBox.x1, 500);
    // The first page reads its codes through the inherited font's map; the
    // second has resources of its own, without the font.
    EXPECT_EQ(testing::Lines(testing::ExtractText(pdf.Build(), Options{0, 100, ""})),
              (std::vector<std::string>{"------------------------------------------------------------- page 1", "HI",
                                        "------------------------------------------------------------- page 2"}));
}

TEST(OpenDocument, HugeSizesAndOffsetsStayInBounds) {
    std::string pdf = PagesPdf({"BT ET"}).Build();
    std::string huge = pdf;
    // Both edits claim about two billion entries in a file of a few hundred bytes, and opening
    // must still succeed from the entries really there.
    huge.replace(huge.find("/Size 6"), 7, "/Size 2000000000");
    EXPECT_TRUE(Open(huge).ok);
    std::string subsection = pdf;
    // "xref\n0 6" is eight bytes; the subsection count becomes two billion.
    subsection.replace(subsection.find("xref\n0 6"), 8, "xref\n0 2000000000");
    EXPECT_TRUE(Open(subsection).ok);
}

}  // namespace
}  // namespace pagelift
