// The limits of one conversion: when one runs out, the page stops with what it
// gathered, no later page is extracted, and the call returns as for a damaged
// file. The limits are set small here; the defaults are only larger.
#include "conversion.h"

#include "document.h"
#include "test_pdf.h"

#include <gtest/gtest.h>

namespace pagelift {
namespace {

using testing::Lines;
using testing::PagesPdf;
using testing::ReadFile;
using testing::TempFolder;
using testing::TestPdf;
using testing::WithoutCarriageReturns;

// Three pages of five lines each, "p1 l1" to "p3 l5".
std::string ThreePages() {
    std::vector<std::string> contents;
    for (int p = 1; p <= 3; ++p) {
        std::string content = "BT /F1 12 Tf 72 720 Td";
        for (int l = 1; l <= 5; ++l) content += " (p" + std::to_string(p) + " l" + std::to_string(l) + ") Tj 0 -20 Td";
        contents.push_back(content + " ET");
    }
    return PagesPdf(contents).Build();
}

struct Outcome {
    int32_t result = 0;
    std::string stored;  // the output as written, CR LF line ends
    std::vector<std::string> lines;
};

Outcome RunWith(const std::string& pdf, const Limits& limits) {
    TempFolder folder;
    Outcome run;
    run.result = Convert(folder.Write("in.pdf", pdf), folder.File("out.txt"), Options{0, 100, ""}, limits);
    run.stored = ReadFile(folder.File("out.txt"));
    run.lines = Lines(WithoutCarriageReturns(run.stored));
    return run;
}

// The text lines of a run, without the report and the separators.
std::vector<std::string> TextLines(const Outcome& run) {
    std::vector<std::string> text;
    for (const std::string& line : run.lines)
        if (line.size() >= 2 && line[0] == 'p' && line[1] >= '1' && line[1] <= '3') text.push_back(line);
    return text;
}

std::vector<std::string> FirstLines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("p" + std::to_string(i / 5 + 1) + " l" + std::to_string(i % 5 + 1));
    return lines;
}

TEST(Limits, ARunOutLimitStopsTheConversionWithWhatWasWritten) {
    const std::string pdf = ThreePages();
    const Outcome full = RunWith(pdf, Limits{});
    ASSERT_EQ(TextLines(full), FirstLines(15));
    // Room for the output up to page 1's last line and a part of the next line.
    const size_t page1 = full.stored.find("p1 l5") + 20;

    struct Case {
        std::string name;
        Limits limits;
        std::vector<std::string> lines;
    } cases[] = {
        {"output bytes, whole lines only", Limits{.outputBytes = page1}, FirstLines(5)},
        {"items of one page", Limits{.pageItems = 3}, FirstLines(3)},
        {"items of the document", Limits{.documentItems = 12}, FirstLines(12)},
        // Page 1's content is 125 bytes: 35 bytes of page 2 show its first line.
        {"content bytes interpreted", Limits{.scanBytes = 160}, FirstLines(6)},
        // 125 bytes of page 1 and 75 of page 2 are decoded: page 2 shows three
        // lines, and page 3 gets nothing.
        {"decoded bytes of the document", Limits{.decodedTotal = 200}, FirstLines(8)},
        {"no cache at all changes nothing", Limits{.cacheBytes = 0}, FirstLines(15)},
    };
    for (const Case& c : cases) {
        const Outcome run = RunWith(pdf, c.limits);
        EXPECT_EQ(run.result, 1) << c.name;
        EXPECT_EQ(TextLines(run), c.lines) << c.name;
        EXPECT_LE(run.stored.size(), c.limits.outputBytes) << c.name;
        EXPECT_TRUE(run.stored.empty() || run.stored.back() == '\n') << c.name;
    }
}

TEST(Limits, OutputLimitCoversEveryPageFileOfHtmlOutput) {
    TempFolder folder;
    const std::string in = folder.Write("in.pdf", ThreePages());
    const std::string out = folder.File("out.htm");
    ASSERT_EQ(Convert(in, out, Options{}, Limits{.outputBytes = 700}), 1);
    size_t total = 0;
    for (const char* page : {"out0000.htm", "out0001.htm", "out0002.htm"})
        if (testing::Exists(folder.File(page))) total += ReadFile(folder.File(page)).size();
    EXPECT_GT(total, 0u);
    EXPECT_LE(total, 700u);
    EXPECT_EQ(ReadFile(folder.File("out0000.htm")).substr(ReadFile(folder.File("out0000.htm")).size() - 18),
              "</body>\r\n</html>\r\n");  // every page file begun is closed
    EXPECT_FALSE(testing::Exists(folder.File("out0002.htm")));
}

TEST(Limits, DecodedContentIsCutAtItsLimit) {
    const std::string padding(1000, ' ');
    TestPdf pdf = PagesPdf({"BT /F1 12 Tf 72 720 Td (first) Tj ET" + padding + "BT 72 700 Td (second) Tj ET",
                            "BT /F1 12 Tf 72 720 Td (next page) Tj ET"});
    const Outcome run = RunWith(pdf.Build(), Limits{.decodedBytes = 100});
    EXPECT_EQ(run.lines.back(), "next page");
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "first"), run.lines.end());
    EXPECT_EQ(std::find(run.lines.begin(), run.lines.end(), "second"), run.lines.end());

    // Content streams that together pass the limit stop the document.
    TestPdf joined = PagesPdf({"", "BT /F1 12 Tf 72 720 Td (next page) Tj ET"});
    joined.objects[3] = "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 8 0 R] /Resources << /Font << /F1 3 0 R >> >> >>";
    joined.Add(TestPdf::Stream("BT /F1 12 Tf 72 700 Td (more) Tj ET" + padding));
    const Outcome stopped = RunWith(joined.Build(), Limits{.decodedBytes = 500});
    EXPECT_EQ(std::find(stopped.lines.begin(), stopped.lines.end(), "next page"), stopped.lines.end());
}

TEST(Limits, LoadLimitLeavesObjectsUnloaded) {
    TempFolder folder;
    PdfDocument doc;
    ASSERT_TRUE(OpenDocument(doc, folder.Write("in.pdf", ThreePages())));
    EXPECT_TRUE(LoadObject(doc, 5).loaded);
    doc.limits.loadBytes = doc.loadUsed + 10;
    EXPECT_FALSE(LoadObject(doc, 5).loaded);
    EXPECT_TRUE(doc.stopped);
}

}  // namespace
}  // namespace pagelift
