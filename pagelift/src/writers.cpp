// Output writers. The formats are read by other programs, so every line,
// space and break below is part of the format.
#include "writers.h"

#include "content.h"
#include "encodings.h"
#include "syntax.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace pagelift {
namespace {

// Upper bound on rows and columns of the layout grid; LineText writes no rows at all when its
// highest row reaches it.
constexpr int kMaxGrid = 5000;
constexpr std::string_view kEpilogue = "</body>\n</html>\n";
// That is 16 characters plus one CR for each of the two line feeds. WritePagePrelude charges it in
// advance because WritePageEpilogue writes without the limit check.
constexpr size_t kEpilogueStored = 18;  // with a CR before each LF
// Width of one layout column in x units: x = 11 gives 11 / 5.5 = column 2.
constexpr float kCellWidth = 5.5f;

// Zero-pads to at least four digits: 7 gives "0007", while 12345 keeps all five digits.
std::string Padded(int32_t index) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", index);
    return buffer;
}

// Offset where the last path component begins: after the last slash or backslash, else after a
// drive prefix such as "C:", else 0.
size_t ComponentStart(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) return slash + 1;
    if (path.size() >= 2 && path[1] == ':') return 2;
    return 0;
}

// True when the extension's first four characters are ".htm" in any case, so ".html", ".HTM" and
// ".htmx" count, while ".ht" does not.
bool IsHtml(std::string_view ext) {
    return ext.size() >= 4 && EqualsIgnoringCase(ext.substr(0, 4), ".htm");
}

}  // namespace

// Searches only the last component, so a dot in a folder name is ignored: "/tmp/dir.htm/out"
// yields no extension.
std::string_view ExtensionOf(std::string_view path) {
    std::string_view component = path.substr(ComponentStart(path));
    size_t dot = component.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : component.substr(dot);
}

// Only ASCII letters are folded, by adding 32; every other byte, including bytes of multi-byte
// characters, must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// Opens in binary mode and does the LF to CR LF translation itself, so the stored bytes are the
// same on every platform; the reserve allows one CR per 16 characters.
bool WriteText(const std::string& path, std::string_view text, bool append) {
    FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f) return false;
    std::string stored;
    stored.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    // Success needs both a complete write and a successful close; the file is closed even after a
    // short write.
    bool ok = std::fwrite(stored.data(), 1, stored.size(), f) == stored.size();
    return std::fclose(f) == 0 && ok;
}

void WriteLimited(PdfDocument& doc, const std::string& path, std::string_view text, bool append) {
    // Counted as stored, a carriage return before every line feed.
    const size_t left = doc.limits.outputBytes > doc.outputUsed ? doc.limits.outputBytes - doc.outputUsed : 0;
    // stored counts bytes as WriteText will store them; fits is the length of the longest prefix
    // ending at a line feed that still fits. Example: with left = 5 and text "ab\ncd\n", the first
    // line stores 4 bytes (fits = 3), "c" makes 5, and "d" makes 6 and stops the scan, so only
    // "ab\n" is written.
    size_t stored = 0, fits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        stored += text[i] == '\n' ? 2 : 1;
        if (stored > left) break;
        if (text[i] == '\n') fits = i + 1;
    }
    // Only whole lines survive; text with no line feed inside the limit is cut to nothing.
    if (stored > left) {
        text = text.substr(0, fits);
        doc.stopped = true;
    }
    // Charges the stored size of what is actually written: its length plus one CR per line feed.
    doc.outputUsed += text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // Empty text is still written when not appending, so the file is created or emptied.
    if (!text.empty() || !append) WriteText(path, text, append);
}

void RemoveFile(const std::string& path) {
    // remove() would also take away an empty folder of that name.
    struct stat info;
    // lstat looks at a symbolic link itself, so the link is unlinked and its target is left alone;
    // failures are ignored.
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(path.c_str());
}

std::string InfoReport(const PdfDocument& doc) {
    char version[32];
    // Fixed notation with exactly one decimal, e.g. 1.3 gives "1.3" and 2 gives "2.0".
    auto end = std::to_chars(version, version + sizeof version, doc.version, std::chars_format::fixed, 1).ptr;
    std::string r;
    r += "filename     : " + ToUtf8(doc.inputPath) + "\n";
    r += "title        : " + doc.title + "\n";
    r += "author       : " + doc.author + "\n";
    r += "keywords     : " + doc.keywords + "\n";
    r += "creator      : " + doc.creator + "\n";
    r += "producer     : " + doc.producer + "\n";
    r += "created date : " + doc.creationDate + "\n";
    r += "modify date  : " + doc.modDate + "\n";
    r += "SavedBy      : " + doc.savedBy + "\n";
    r += std::string("encrypt      : ") + (doc.encrypted ? "Yes" : "No") + "\n";
    r += "version      : " + std::string(version, end) + "\n";
    r += "filesize     : " + std::to_string(doc.fileSize) + "\n";
    r += "page count   : " + std::to_string(doc.pageCount) + "\n";
    r += "\n\n";
    return r;
}

// Creates or truncates the main output with the report, counted against the output limit.
void WriteInfoReport(PdfDocument& doc) { WriteLimited(doc, doc.outputPath, InfoReport(doc), false); }

// Shown page numbers are one-based; widening to 64 bits keeps index + 1 from overflowing at the
// largest index.
std::string SeparatorLine(const std::string& label, int32_t index) {
    std::string page = std::to_string(int64_t{index} + 1);
    if (label.empty())
        return "\n\n------------------------------------------------------------- page " + page + "\n\n";
    return "\n\n" + ToUtf8(label) + " page " + page + "\n\n";
}

// Keeps the output's folder and stem and inserts the padded index before the extension:
// "/tmp/out.htm" with 12 gives "/tmp/out0012.htm".
std::string PageFileName(std::string_view outputPath, int32_t index) {
    std::string_view ext = ExtensionOf(outputPath);
    if (!IsHtml(ext)) return {};
    // Only digits go in before the extension, so every page file stays in
    // the output's folder.
    return std::string(outputPath.substr(0, outputPath.size() - ext.size())) + Padded(index) +
           std::string(ext);
}

// Same name as PageFileName but without the folder, with each space written as %20 so the relative
// href resolves.
std::string PageLinkName(std::string_view outputPath, int32_t index) {
    std::string_view ext = ExtensionOf(outputPath);
    if (!IsHtml(ext)) return {};
    std::string_view component = outputPath.substr(ComponentStart(outputPath));
    std::string name = std::string(component.substr(0, component.size() - ext.size())) +
                       Padded(index) + std::string(ext);
    std::string link;
    for (char c : name) link += c == ' ' ? std::string("%20") : std::string(1, c);
    return link;
}

// Only documents of more than one page get navigation: the first page links forward only, the last
// back only, and the others both.
std::string HtmlPrologue(std::string_view outputPath, int32_t u, int32_t n) {
    std::string text =
        "<html>\n<head>\n<title></title>\n\n<style type=\"text/css\">\n<!--\n"
        ".ft0{font-size:12px;}\n-->\n</style>\n</head>\n\n";
    if (n <= 1) return text;
    text += "<p><a href=\"";
    if (u == 0) {
        text += PageLinkName(outputPath, 1) + "\">Next</a><p>\n";
    } else if (u == n - 1) {
        text += PageLinkName(outputPath, u - 1) + "\">Previous</a><p>\n";
    } else {
        text += PageLinkName(outputPath, u - 1) + "\">Previous</a>";
        text += " <a href=\"" + PageLinkName(outputPath, u + 1) + "\">Next</a><p>\n";
    }
    return text;
}

// For non-HTML output, appends the separator line to the main output. For HTML, it starts the
// page's own file and stores its name in the page, which later steps use to choose the writer and
// the file.
void WritePagePrelude(PdfDocument& doc, PageRecord& page) {
    page.htmlFileName = PageFileName(doc.outputPath, page.index);
    if (page.htmlFileName.empty()) {
        WriteLimited(doc, doc.outputPath, SeparatorLine(doc.pageSeparator, page.index));
        return;
    }
    // Any older file of that name is deleted first, because the prologue is then written in append
    // mode and would otherwise follow the old content.
    RemoveFile(page.htmlFileName);
    // The epilogue's bytes are counted now, so that every page file begun
    // can be closed within the limit.
    std::string prologue = HtmlPrologue(doc.outputPath, page.index, doc.pageCount);
    doc.outputUsed += kEpilogueStored;
    WriteLimited(doc, page.htmlFileName, prologue);
}

// Joins runs in place first, then writes to the page's HTML file if one was started, else layout
// text when textFormat is non-zero, else line text.
void WritePageItems(PdfDocument& doc, PageRecord& page) {
    MergeItems(page.items);
    if (!page.htmlFileName.empty())
        WriteHtmlItems(doc, page);
    else if (doc.textFormat != 0)
        WriteLayoutText(doc, page);
    else
        WriteLineText(doc, page);
}

// Written without the limit check because WritePagePrelude already charged its bytes.
void WritePageEpilogue(const PageRecord& page) {
    if (!page.htmlFileName.empty()) WriteText(page.htmlFileName, kEpilogue);
}

// Compacts the list in place, folding each item into the last kept one. Only neighbours in list
// order with equal y and height are joined.
void MergeItems(std::vector<TextItem>& items) {
    if (items.size() < 2) return;
    size_t kept = 0;  // items[kept] is the one the next item is compared with
    for (size_t i = 1; i < items.size(); ++i) {
        TextItem& previous = items[kept];
        TextItem& current = items[i];
        bool join = previous.y == current.y && previous.height == current.height;
        int64_t gap = int64_t{current.x} - previous.x - previous.width;
        // With height 22 the limit is 11: a gap of 11 joins with a space, while a gap of 12 keeps
        // the items apart.
        if (join && gap > 2 && gap > current.height / 2) join = false;
        if (!join) {
            if (++kept != i) items[kept] = std::move(current);
            continue;
        }
        // Gaps of 2 or less, overlaps included, join with no space.
        if (gap > 2) previous.text += ' ';
        previous.text += current.text;
        // The joined item runs from the previous start to the current end: x 100 width 20, then x
        // 125 width 10, give 125 + 10 - 100 = 35.
        previous.width = ClampToInt(int64_t{current.x} + current.width - previous.x);
    }
    items.resize(kept + 1);
}

// Smallest non-zero y distance between list neighbours, starting from 1000 and raised to at least
// 5; an empty list gives 10.5. For y 100, 103, 200 the step 3 becomes 5, and a single item gives
// 1000.
float LineHeight(const std::vector<TextItem>& items) {
    if (items.empty()) return 10.5f;
    int64_t h = 1000;
    for (size_t i = 1; i < items.size(); ++i) {
        int64_t d = int64_t{items[i].y} - items[i - 1].y;
        if (d < 0) d = -d;
        if (d != 0 && d < h) h = d;
    }
    if (h <= 5) h = 5;
    return static_cast<float>(h);
}

std::string LayoutText(const std::vector<TextItem>& items) {
    if (items.empty()) return {};
    const float h = LineHeight(items);
    std::vector<std::pair<int32_t, int32_t>> cells(items.size());
    int32_t maxRow = 0, maxColumn = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // With h = 22, y = 100 and x = 11 give row 4 and column 2.
        cells[i] = {CutToInt(static_cast<float>(items[i].y) / h),
                    CutToInt(static_cast<float>(items[i].x) / kCellWidth)};
        maxRow = std::max(maxRow, cells[i].first);
        maxColumn = std::max(maxColumn, cells[i].second);
    }
    // The grid is one past the highest row and column found, capped at kMaxGrid; items beyond it
    // are skipped below.
    const int32_t rows = std::min(maxRow + 1, kMaxGrid);
    const int32_t columns = std::min(maxColumn + 1, kMaxGrid);

    // A cell holds one UTF-8 character packed into an integer (0: empty); the
    // few cells that collect more keep the rest in `more`. Rows are laid out
    // only when a character lands in them.
    struct Row {
        std::vector<uint32_t> cells;
        std::map<int32_t, std::string> more;
    };
    std::vector<Row> grid(rows);
    for (size_t i = 0; i < items.size(); ++i) {
        auto [row, column] = cells[i];
        if (row < 0 || column < 0 || row >= rows || column >= columns) continue;
        if (items[i].text.empty()) continue;
        Row& line = grid[row];
        // A row's cells are allocated on first use, with zero meaning empty.
        if (line.cells.empty()) line.cells.assign(columns, 0);
        int32_t c = column;
        while (c < columns && line.cells[c] != 0) ++c;
        const std::string& text = items[i].text;
        // k counts characters, not bytes, so each character takes one cell; every character past
        // the last column targets the last cell.
        int64_t k = 0;
        for (size_t b = 0; b < text.size(); ++k) {
            size_t n = CharLength(text, b);
            int32_t target = static_cast<int32_t>(std::min<int64_t>(c + k, columns - 1));
            if (line.cells[target] == 0) {
                uint32_t packed = 0;
                for (size_t j = 0; j < n; ++j) packed = (packed << 8) | static_cast<unsigned char>(text[b + j]);
                // A NUL byte is no character a cell can tell from empty.
                line.cells[target] = packed ? packed : ' ';
            } else if (text[b] != ' ' || target == columns - 1) {
                // A space adds nothing to a taken cell inside the row, and
                // would split the word that holds it; the last cell collects
                // everything that runs past the row.
                line.more[target].append(text, b, n);
            }
            b += n;
        }
    }

    std::string out;
    // A run of two or more empty rows becomes one blank line before the next written row, a single
    // empty row writes nothing, and trailing empty rows are dropped.
    int emptyRows = 0;
    for (const Row& line : grid) {
        if (line.cells.empty()) {
            ++emptyRows;
            continue;
        }
        if (emptyRows >= 2) out += '\n';
        emptyRows = 0;
        // Every written row has exactly `columns` cells, with spaces for empty cells, plus any
        // collected extra text.
        for (int32_t c = 0; c < columns; ++c) {
            const uint32_t cell = line.cells[c];
            if (cell == 0) {
                out += ' ';
                continue;
            }
            // Writes the packed bytes high to low, skipping only leading zero bytes.
            for (int shift = 24; shift >= 0; shift -= 8)
                if (cell >> shift) out += static_cast<char>((cell >> shift) & 0xFF);
            if (!line.more.empty()) {
                auto more = line.more.find(c);
                if (more != line.more.end()) out += more->second;
            }
        }
        out += '\n';
    }
    out += '\n';
    return out;
}

// Concatenates each row's items in list order, not by x, and writes each non-empty row as a line.
// Rows come from y / LineHeight as in LayoutText, so an empty list yields just "\n".
std::string LineText(const std::vector<TextItem>& items) {
    const float h = LineHeight(items);
    int32_t maxRow = 0;
    for (const TextItem& item : items)
        maxRow = std::max(maxRow, CutToInt(static_cast<float>(item.y) / h));
    std::string out;
    if (maxRow < kMaxGrid) {
        std::vector<std::string> rows(maxRow + 1);
        for (const TextItem& item : items) {
            int32_t row = CutToInt(static_cast<float>(item.y) / h);
            // Items at a negative row are dropped.
            if (row >= 0 && row <= maxRow) rows[row] += item.text;
        }
        for (const std::string& row : rows) {
            if (row.empty()) continue;
            out += row;
            out += '\n';
        }
    }
    out += '\n';
    return out;
}

// Writes each item unescaped as a div placed at top = y, left = x. An item is kept only when its
// first byte is printable ASCII or its first two bytes are both 0x80 or above.
std::string HtmlItems(const std::vector<TextItem>& items) {
    std::string out;
    for (const TextItem& item : items) {
        const std::string& t = item.text;
        if (t.empty()) continue;
        unsigned char b0 = static_cast<unsigned char>(t[0]);
        bool printable = b0 >= 0x20 && b0 <= 0x7E;
        bool doubleByte = t.size() >= 2 && b0 >= 0x80 && static_cast<unsigned char>(t[1]) >= 0x80;
        if (!printable && !doubleByte) continue;
        out += "<div style=\"position:absolute;top:" + std::to_string(item.y) +
               ";left:" + std::to_string(item.x) + "\"><nobr><span class=\"ft0\">";
        out += t;
        out += "</span></nobr></div>\n";
    }
    out += "\n\n";
    return out;
}

// LayoutText returns "" only for an empty list, and then nothing is written, not even the blank
// line.
void WriteLayoutText(PdfDocument& doc, const PageRecord& page) {
    std::string text = LayoutText(page.items);
    if (!text.empty()) WriteLimited(doc, doc.outputPath, text);
}

// Always writes at least the closing blank line.
void WriteLineText(PdfDocument& doc, const PageRecord& page) {
    WriteLimited(doc, doc.outputPath, LineText(page.items));
}

// Appends to the page file started by WritePagePrelude.
void WriteHtmlItems(PdfDocument& doc, const PageRecord& page) {
    WriteLimited(doc, page.htmlFileName, HtmlItems(page.items));
}

}  // namespace pagelift
