// The data every layer of pagelift shares: the document of one conversion, its
// cross-reference table, loaded objects, pages, fonts and text items.
//
// A PdfDocument lives for one call of PAGELIFT and owns everything below it.
// Objects are loaded into short-lived PdfObjects; the only things kept across
// pages are the document's caches of what was read from fonts and of decoded
// content streams, which hold exactly what loading them again would give.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagelift {

struct XrefEntry {
    int32_t offset = 0;
    int32_t generation = 0;
    int32_t type = 0;  // 'n' or 'f' once a section listed the entry, 0 before
};

struct XrefTable {
    // Only the objects some section lists: object numbers may be sparse and
    // high, and the table must not grow with the numbers themselves.
    std::unordered_map<int32_t, XrefEntry> entries;
    int32_t size = 0;  // the newest trailer's /Size
    int32_t root = 0;
    int32_t info = -1;  // -1: no information dictionary
    int32_t encrypted = 0;
};

struct PdfObject {
    std::string dict;    // raw text between "<<" and the closing ">>"
    std::string stream;  // stream bytes as stored (before any filter)
    std::vector<int32_t> references;  // filled by LoadReferenceArray only
    bool loaded = false;
};

// One code-space range of a character map: codes of `bytes` bytes whose bytes
// lie between the matching bytes of low and high.
struct CodeSpace {
    int bytes = 2;
    uint32_t low = 0;
    uint32_t high = 0;
};

// A decoded /ToUnicode map, kept compact: `lookup` holds, for every code, the
// value of the first mapping line that covers it: a UTF-16 unit below
// 0x10000, kSequence + i for the units of sequence i (a ligature such as
// "fi", or a surrogate pair), or kUnmapped.
struct CharMap {
    static constexpr uint32_t kUnmapped = 0xFFFFFFFF;
    static constexpr uint32_t kSequence = 0x10000;
    std::vector<CodeSpace> codeSpaces;  // empty: every code has two bytes
    std::vector<uint32_t> lookup;
    std::u16string units;               // the units of every sequence, one after another
    std::vector<uint32_t> sequenceEnds;  // sequence i is units[end(i-1), end(i))
    size_t lines = 0;                    // mapping lines read, well formed or not

    std::u16string_view Sequence(uint32_t i) const {
        uint32_t begin = i == 0 ? 0 : sequenceEnds[i - 1];
        return std::u16string_view(units).substr(begin, sequenceEnds[i] - begin);
    }
    size_t Bytes() const {
        return lookup.size() * 4 + units.size() * 2 + sequenceEnds.size() * 4 + sizeof(CharMap);
    }
};

// The UTF-8 text of each one-byte code of a font without a usable map: from
// its /Differences, else the font program's own encoding, else its base
// encoding, else Windows-1252. Codes that stand for spacing (tab, line feed,
// form feed...) are a space; other control codes are empty.
using GlyphNames = std::vector<std::string>;

// Glyph widths of a font, in text space units per unit of font size.
struct FontWidths {
    // Codes whose width the font does not give, without /MissingWidth.
    static constexpr float kEstimate = 0.6f;
    struct Run {
        uint32_t first = 0;
        uint32_t last = 0;
        float width = 0;
    };
    bool composite = false;  // Type0: codes of two bytes unless its map says otherwise
    float fallback = kEstimate;  // /MissingWidth, or /DW of a composite font
    std::vector<float> codes;  // simple fonts, by code; negative: not given
    std::vector<Run> runs;  // composite fonts, sorted by first code
};

struct FontEntry {
    std::string name;  // resource name with its leading '/'
    int32_t objectNumber = 0;
    std::shared_ptr<const CharMap> map;  // null: no usable /ToUnicode map
    std::shared_ptr<const GlyphNames> names;  // null: Windows-1252
    std::shared_ptr<const FontWidths> widths;  // null: none, widths are estimated
    bool simple = false;  // known to be a simple font: one byte per code, whatever its map says

    bool HasRanges() const { return map && map->lines > 0; }
};

// What a font object gives, read once per document.
struct FontInfo {
    std::shared_ptr<const CharMap> map;
    std::shared_ptr<const GlyphNames> names;
    std::shared_ptr<const FontWidths> widths;
    bool mapFailed = false;  // its /ToUnicode stream could not be decoded
    bool simple = false;
    size_t Bytes() const;
};

// How much one conversion may take, so that a small hostile file cannot take
// gigabytes or minutes. When one runs out, the page stops with what it
// gathered and no later page is extracted, as for a damaged file.
struct Limits {
    size_t outputBytes = size_t{64} << 20;  // text written, all files together
    size_t scanBytes = size_t{256} << 20;  // content bytes interpreted, forms once per use
    size_t loadBytes = size_t{1} << 30;  // bytes searched and copied to load objects
    size_t documentItems = size_t{16} << 20;  // text items in the whole document
    size_t pageItems = size_t{1} << 19;  // text items of one page
    size_t decodedTotal = size_t{512} << 20;  // decoded bytes of all streams together
    size_t cacheBytes = size_t{96} << 20;  // decoded streams and font maps kept for reuse
    size_t decodedBytes = size_t{64} << 20;  // one decoded stream, and one page's content
};

// Resource names and the object numbers they stand for, in dictionary order.
using NamedObjects = std::vector<std::pair<std::string, int32_t>>;

struct TextItem {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::string text;  // UTF-8
};

struct Point {
    float x = 0;
    float y = 0;
};

struct Rect {
    float x0 = 0;
    float y0 = 0;
    float x1 = 612;
    float y1 = 792;
};

struct Matrix {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The part of the graphics state that q saves and Q restores.
struct TextState {
    Point lineStart;
    Point position;  // device units after every recomputation
    Rect mediaBox;
    Matrix textMatrix;
    Matrix ctm;
    float charSpacing = 0;
    float wordSpacing = 0;
    float fontSize = 0;
    std::string fontName;
    float leading = 0;
};

struct PdfDocument;

struct PageRecord {
    std::vector<TextItem> items;
    size_t itemBytes = 0;  // text bytes of `items`
    std::vector<FontEntry> fonts;
    NamedObjects xobjects;
    PdfDocument* document = nullptr;
    int32_t objectNumber = -1;
    int32_t index = 0;
    // Inherited from the page tree when the page does not give them itself:
    // the nearest ancestor that holds /Resources (-1: none), and /Rotate.
    int32_t resourcesNode = -1;
    int32_t rotate = 0;
    std::string htmlFileName;  // empty in text mode
    std::vector<TextState> stateStack;
    TextState state;
    std::vector<int32_t> activeForms;  // the forms being drawn, outermost first
};

struct PdfDocument {
    std::string inputPath;
    std::string title, author, keywords, creator, producer, creationDate, modDate, savedBy;
    int32_t encrypted = 0;
    double version = 0;
    int32_t fileSize = 0;
    int32_t pageCount = 0;

    // Copies of the options, taken when the conversion starts.
    std::string outputPath;
    int32_t textFormat = 1;
    int32_t zoomRatio = 100;
    std::string pageSeparator;

    // The whole input file and the read position of the line reader.
    std::string data;
    size_t pos = 0;

    XrefTable xref;
    std::vector<PageRecord> pages;

    Limits limits;
    // How much of the limits is used; `stopped` is set when one ran out.
    size_t outputUsed = 0, scanUsed = 0, loadUsed = 0, decodedUsed = 0, itemsUsed = 0;
    bool stopped = false;

    // What was read from font objects, and decoded content and form streams,
    // by object number. Entries no page holds are dropped when the cache
    // outgrows limits.cacheBytes.
    std::map<int32_t, std::shared_ptr<const FontInfo>> fontCache;
    std::map<int32_t, std::shared_ptr<const std::string>> streamCache;
    size_t cacheBytes = 0;
};

}  // namespace pagelift
