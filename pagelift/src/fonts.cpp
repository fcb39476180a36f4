// Font resources, /ToUnicode maps and glyph widths. Maps are read line by
// line: a line that starts with '<' and holds three hexadecimal fields is a
// range, two fields a single code, anything else the range 0 0 0. Code-space
// lines decide how many bytes a code has.
#include "fonts.h"

#include "document.h"
#include "encodings.h"
#include "filters.h"
#include "glyphs.h"
#include "syntax.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pagelift {
namespace {

// A destination holds at most this many UTF-16 units, and a map this many
// units of destinations longer than one unit, whatever its lines claim.
constexpr size_t kMaxSequence = 32;
constexpr size_t kMaxSequenceUnits = size_t{1} << 18;
// Decoded sizes read of a map and of font programs: a real map or the clear
// text of a Type 1 program is far smaller, other programs rarely larger.
constexpr size_t kMaxMapBytes = size_t{8} << 20;
constexpr size_t kMaxType1Program = size_t{1} << 20;
constexpr size_t kMaxFontProgram = size_t{16} << 20;

struct HexField {
    uint32_t value = 0;  // low 32 bits of the number
    int digits = 0;
    std::u16string units;  // the digits as UTF-16 units, four to a unit
};

// Reads "<hex>" after white space at `p`; false when no field starts there.
bool ReadHexField(std::string_view line, size_t& p, HexField& field) {
    size_t q = SkipWhite(line, p);
    if (q >= line.size() || line[q] != '<') return false;
    q = SkipWhite(line, q + 1);
    field = HexField{};
    uint32_t unit = 0;
    for (int h; q < line.size() && (h = HexValue(static_cast<unsigned char>(line[q]))) >= 0; ++q) {
        field.value = (field.value << 4) | static_cast<uint32_t>(h);
        unit = (unit << 4) | static_cast<uint32_t>(h);
        if (++field.digits % 4 == 0) {
            if (field.units.size() < kMaxSequence) field.units += static_cast<char16_t>(unit);
            unit = 0;
        }
    }
    if (field.digits % 4 != 0 && field.units.size() < kMaxSequence)
        field.units += static_cast<char16_t>(unit << (4 * (4 - field.digits % 4)));
    if (q >= line.size() || line[q] != '>') return false;
    p = q + 1;
    return true;
}

// Reads up to `count` fields "<hex>" from the start of `line`; a field that
// does not parse and every field after it stay 0.
void ScanHexFields(std::string_view line, int count, uint32_t* values, int* digits = nullptr) {
    size_t p = 0;
    bool ok = true;
    for (int k = 0; k < count; ++k) {
        HexField field;
        ok = ok && ReadHexField(line, p, field);
        values[k] = ok ? field.value : 0;
        if (k == 0 && digits) *digits = ok ? field.digits : 0;
    }
}

// Every "<lo> <hi>" pair between begincodespacerange and endcodespacerange.
std::vector<CodeSpace> ReadCodeSpaces(std::string_view text) {
    // Every shown code is tried against each range, so a hostile map's
    // ranges beyond what real maps have (a handful) are not read.
    constexpr size_t kMaxCodeSpaces = 64;
    std::vector<CodeSpace> spaces;
    size_t at = 0;
    while (spaces.size() < kMaxCodeSpaces && (at = text.find("begincodespacerange", at)) != std::string_view::npos) {
        at += 19;
        size_t end = text.find("endcodespacerange", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view section = text.substr(at, end - at);
        size_t p = section.find('<');
        while (p != std::string_view::npos && spaces.size() < kMaxCodeSpaces) {
            uint32_t values[2];
            int digits = 0;
            ScanHexFields(section.substr(p), 2, values, &digits);
            if (digits > 0) spaces.push_back({std::clamp((digits + 1) / 2, 1, 4), values[0], values[1]});
            size_t close = section.find('>', p);
            if (close == std::string_view::npos) break;
            close = section.find('>', close + 1);
            if (close == std::string_view::npos) break;
            p = section.find('<', close + 1);
        }
        at = end;
    }
    return spaces;
}

// Fills a map line by line. The first line that covers a code decides it,
// so every code is written once, whatever the lines overlap; `nextFree`
// skips the codes already written.
class MapBuilder {
public:
    explicit MapBuilder(CharMap& map) : map_(map) {
        bool oneByte = !map.codeSpaces.empty() &&
                       std::all_of(map.codeSpaces.begin(), map.codeSpaces.end(),
                                   [](const CodeSpace& s) { return s.bytes == 1; });
        size_ = oneByte ? 256 : 65536;
        map.lookup.assign(size_, CharMap::kUnmapped);
        nextFree_.resize(size_ + 1);
        std::iota(nextFree_.begin(), nextFree_.end(), 0);
    }

    // One mapping line: "<lo> <hi> <dst>", "<code> <dst>", or "<lo> <hi> [<d0>
    // <d1> ...]" giving each code of the range its own destination. Any other
    // line gives the range 0 0 0.
    void Line(std::string_view line) {
        ++map_.lines;
        const auto brackets = std::count(line.begin(), line.end(), '<');
        size_t p = 0;
        HexField low, high, dst;
        if (brackets == 2) {
            bool ok = ReadHexField(line, p, low);
            if (ok && ReadHexField(line, p, dst))
                Add(low.value, low.value, dst);
            else
                Add(ok ? low.value : 0, ok ? low.value : 0, HexField{});
            return;
        }
        if (brackets >= 3 && ReadHexField(line, p, low) && ReadHexField(line, p, high)) {
            size_t q = SkipWhite(line, p);
            if (brackets == 3) {
                if (!ReadHexField(line, p, dst)) dst = HexField{};
                Add(low.value, high.value, dst);
                return;
            }
            if (q < line.size() && line[q] == '[') {
                ++q;
                for (uint32_t code = low.value; code <= high.value && ReadHexField(line, q, dst); ++code) {
                    Add(code, code, dst);
                    if (code == 0xFFFFFFFF) break;
                }
                return;
            }
        }
        Add(0, 0, HexField{});
    }

private:
    // Codes keep their low 16 bits, as do single-unit destinations.
    void Add(uint32_t first32, uint32_t last32, const HexField& dst) {
        const uint32_t first = first32 & 0xFFFF, last = std::min<uint32_t>(last32 & 0xFFFF, size_ - 1);
        if (first > last || first >= size_) return;
        const uint32_t unicode = dst.value & 0xFFFF;
        for (uint32_t c = Find(first); c <= last; c = Find(c)) {
            if (dst.units.size() <= 1) {
                map_.lookup[c] = (unicode + (c - first)) & 0xFFFF;
            } else if (map_.units.size() + dst.units.size() > kMaxSequenceUnits) {
                map_.lookup[c] = dst.units[0];
            } else {
                map_.units += dst.units;
                map_.units.back() = static_cast<char16_t>(map_.units.back() + (c - first));
                map_.lookup[c] = CharMap::kSequence + static_cast<uint32_t>(map_.sequenceEnds.size());
                map_.sequenceEnds.push_back(static_cast<uint32_t>(map_.units.size()));
            }
            nextFree_[c] = c + 1;
        }
    }

    uint32_t Find(uint32_t c) {
        uint32_t root = c;
        while (nextFree_[root] != root) root = nextFree_[root];
        while (nextFree_[c] != root) {
            uint32_t up = nextFree_[c];
            nextFree_[c] = root;
            c = up;
        }
        return root;
    }

    CharMap& map_;
    uint32_t size_;
    std::vector<uint32_t> nextFree_;
};

int CodeLength(const CharMap& map, std::string_view s, size_t i) {
    if (map.codeSpaces.empty()) return 2;
    for (int bytes = 1; bytes <= 4; ++bytes) {
        if (i + bytes > s.size()) break;
        for (const CodeSpace& space : map.codeSpaces) {
            if (space.bytes != bytes) continue;
            bool inside = true;
            for (int k = 0; k < bytes && inside; ++k) {
                int shift = 8 * (bytes - 1 - k);
                unsigned byte = static_cast<unsigned char>(s[i + k]);
                inside = byte >= ((space.low >> shift) & 0xFF) && byte <= ((space.high >> shift) & 0xFF);
            }
            if (inside) return bytes;
        }
    }
    return map.codeSpaces.front().bytes;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

// The Windows-1252 table, shared and never freed.
std::shared_ptr<const GlyphNames> SharedDefaultNames() {
    return std::shared_ptr<const GlyphNames>(&DefaultGlyphNames(), [](const GlyphNames*) {});
}

// The text of every one-byte code of a font without a usable map. A code
// takes the first of: the glyph its /Differences names, the glyph the
// embedded font program's own encoding names (only when /Encoding names no
// base encoding), the base encoding /Encoding names, Windows-1252. Glyph
// names not known here fall through to the next source.
std::shared_ptr<const GlyphNames> ReadGlyphNames(PdfDocument& doc, std::string_view fontDict) {
    BaseEncoding base = BaseEncoding::kNone;
    std::string encoding;
    size_t key = FindKey(fontDict, "/Encoding");
    if (key != std::string_view::npos) {
        size_t p = SkipWhite(fontDict, key);
        if (IsReference(fontDict, p))
            encoding = LoadObject(doc, IntAt(fontDict, p)).dict;
        else if (StartsWith(fontDict.substr(p), "<<"))
            encoding = fontDict.substr(p);
        else
            base = BaseEncodingNamed(NameValue(fontDict, "/Encoding"));
        if (!encoding.empty()) base = BaseEncodingNamed(NameValue(encoding, "/BaseEncoding"));
    }

    std::vector<std::string> text(256);
    bool own = false;  // whether anything differs from Windows-1252
    auto fill = [&text, &own](const std::vector<std::string>& names, bool glyphNames) {
        for (size_t c = 0; c < 256 && c < names.size(); ++c) {
            if (!text[c].empty() || names[c].empty()) continue;
            text[c] = glyphNames ? GlyphText(names[c]) : names[c];
            own = own || !text[c].empty();
        }
    };

    size_t at = encoding.find("/Differences");
    if (at != std::string::npos) {
        size_t p = SkipWhite(encoding, at + 12);
        std::vector<std::string> names(256);
        int32_t code = 0;
        for (++p; p < encoding.size() && encoding[p] != ']';) {
            unsigned char c = static_cast<unsigned char>(encoding[p]);
            if (c == '/') {
                size_t end = p + 1;
                while (end < encoding.size() && !IsWhite(static_cast<unsigned char>(encoding[end])) &&
                       !IsDelimiter(static_cast<unsigned char>(encoding[end])))
                    ++end;
                if (code >= 0 && code < 256) names[static_cast<size_t>(code)] = encoding.substr(p + 1, end - p - 1);
                if (code < 256) ++code;
                p = end;
            } else if (IsDigit(c) || c == '-' || c == '+') {
                if (!ReadInt(encoding, p, code)) ++p;
            } else {
                ++p;
            }
        }
        fill(names, true);
    }

    if (base == BaseEncoding::kNone) {
        // TeX's Type 1 fonts and symbolic TrueType subsets often give neither a
        // map nor an encoding: the program's own tables tell what the codes are.
        size_t p = FindKey(fontDict, "/FontDescriptor");
        std::string descriptor;
        if (p != std::string_view::npos) {
            p = SkipWhite(fontDict, p);
            if (IsReference(fontDict, p)) descriptor = LoadObject(doc, IntAt(fontDict, p)).dict;
        }
        auto program = [&](std::string_view key, size_t limit) -> std::optional<std::string> {
            size_t q = FindKey(descriptor, key);
            if (q == std::string_view::npos) return std::nullopt;
            q = SkipWhite(descriptor, q);
            if (!IsReference(descriptor, q)) return std::nullopt;
            PdfObject stream = LoadObject(doc, IntAt(descriptor, q));
            if (!stream.loaded) return std::nullopt;
            return DecodeCounted(doc, stream, limit);
        };
        if (auto type1 = program("/FontFile", kMaxType1Program)) {
            bool standard = false;
            if (auto names = Type1Encoding(*type1, standard))
                fill(*names, true);
            else if (standard)
                base = BaseEncoding::kStandard;
        } else if (auto compact = program("/FontFile3", kMaxFontProgram)) {
            bool standard = false;
            if (auto names = CompactEncoding(*compact, standard))
                fill(*names, true);
            else if (standard)
                base = BaseEncoding::kStandard;
        } else if (auto trueType = program("/FontFile2", kMaxFontProgram)) {
            if (auto codes = TrueTypeCodes(*trueType)) fill(*codes, false);
        }
    }

    // Most fonts share the one Windows-1252 table.
    if (!own && base == BaseEncoding::kNone)
        return SharedDefaultNames();
    for (size_t c = 0; c < 256; ++c) {
        if (!text[c].empty()) continue;
        uint32_t point = EncodedCodePoint(base, static_cast<unsigned char>(c));
        if (!point) point = EncodedCodePoint(BaseEncoding::kNone, static_cast<unsigned char>(c));
        // Ligatures come out as their letters, as the glyph names give them.
        if (point == 0xFB01) {
            text[c] = "fi";
        } else if (point == 0xFB02) {
            text[c] = "fl";
        } else if (point) {
            AppendUtf8(text[c], point);
        } else if (c >= 0x08 && c <= 0x0D) {
            text[c] = " ";  // \b \t \n \v \f \r stand for spacing
        }
    }
    return std::make_shared<const GlyphNames>(std::move(text));
}

// Widths are clamped to this many ems, and a /W array gives at most this
// many runs, so a hostile font cannot push text off the page or eat memory.
constexpr float kMaxWidth = 5.0f;
constexpr size_t kMaxRuns = size_t{1} << 16;

float ClampWidth(float v) {
    if (!(v >= 0)) return 0;
    return v > kMaxWidth ? kMaxWidth : v;
}

// A direct number value; a reference to a number object is not followed.
bool NumberValue(std::string_view text, std::string_view key, float& out) {
    size_t p = FindKey(text, key);
    if (p == std::string_view::npos || IsReference(text, SkipWhite(text, p))) return false;
    return ReadReal(text, p, out);
}

// The inside of an array value, written in place or in an object of its own.
bool ArrayValue(PdfDocument& doc, std::string_view text, std::string_view key, std::string& out) {
    size_t p = FindKey(text, key);
    if (p == std::string_view::npos) return false;
    p = SkipWhite(text, p);
    if (p < text.size() && text[p] == '[') {
        int depth = 0;
        size_t end = p;
        for (; end < text.size(); ++end) {
            if (text[end] == '[') ++depth;
            if (text[end] == ']' && --depth == 0) break;
        }
        out.assign(text.substr(p + 1, end - p - 1));
        return true;
    }
    if (!IsReference(text, p)) return false;
    out = LoadArrayText(doc, IntAt(text, p));
    return !out.empty();
}

// Reads the numbers of an array's text one by one; anything that is not a
// number (null, a stray name) is one element with no value.
struct ArrayReader {
    enum Token { kEnd, kNumber, kOpen, kClose, kOther };
    std::string_view text;
    size_t p = 0;

    Token Next(float& value) {
        p = SkipWhite(text, p);
        if (p >= text.size()) return kEnd;
        const char c = text[p];
        if (c == '[' || c == ']') {
            ++p;
            return c == '[' ? kOpen : kClose;
        }
        if (IsNumberByte(static_cast<unsigned char>(c)) && ReadReal(text, p, value)) return kNumber;
        ++p;
        while (p < text.size() && !IsWhite(static_cast<unsigned char>(text[p])) &&
               !IsDelimiter(static_cast<unsigned char>(text[p])))
            ++p;
        return kOther;
    }
};

bool ToCode(float v, uint32_t& code) {
    if (!(v >= 0) || v > 4294967295.0f) return false;
    code = static_cast<uint32_t>(v);
    return true;
}

// /W: "c [w1 w2 ...]" gives codes from c on their widths, "c1 c2 w" gives
// the codes c1 to c2 one width. Elements that fit neither form are passed over.
std::vector<FontWidths::Run> ReadCidWidths(std::string_view text) {
    std::vector<FontWidths::Run> runs;
    ArrayReader reader{text};
    float first, value, width;
    for (ArrayReader::Token t; (t = reader.Next(first)) != ArrayReader::kEnd && runs.size() < kMaxRuns;) {
        if (t != ArrayReader::kNumber) continue;
        t = reader.Next(value);
        if (t == ArrayReader::kOpen) {
            uint32_t code = 0;
            bool valid = ToCode(first, code);
            while ((t = reader.Next(width)) != ArrayReader::kEnd && t != ArrayReader::kClose) {
                if (valid && t == ArrayReader::kNumber && runs.size() < kMaxRuns)
                    runs.push_back({code, code, ClampWidth(width * 0.001f)});
                valid = valid && code != 0xFFFFFFFF;
                ++code;
            }
        } else if (t == ArrayReader::kNumber && reader.Next(width) == ArrayReader::kNumber) {
            uint32_t low, high;
            if (ToCode(first, low) && ToCode(value, high) && low <= high)
                runs.push_back({low, high, ClampWidth(width * 0.001f)});
        }
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const FontWidths::Run& a, const FontWidths::Run& b) { return a.first < b.first; });
    return runs;
}

std::shared_ptr<const FontWidths> ReadCompositeWidths(PdfDocument& doc, std::string_view fontDict) {
    // Only an identity encoding makes the codes the glyph numbers /W lists.
    std::string_view encoding = NameValue(fontDict, "/Encoding");
    if (encoding != "Identity-H" && encoding != "Identity-V") return nullptr;
    size_t p = FindKey(fontDict, "/DescendantFonts");
    if (p == std::string_view::npos) return nullptr;
    p = SkipWhite(fontDict, p);
    std::vector<int32_t> descendants;
    if (p < fontDict.size() && fontDict[p] == '[') {
        descendants = ScanReferences(fontDict.substr(p + 1));
    } else if (IsReference(fontDict, p)) {
        PdfObject array;
        if (LoadReferenceArray(doc, IntAt(fontDict, p), array)) descendants = array.references;
    }
    if (descendants.empty()) return nullptr;
    const std::string descendant = LoadObject(doc, descendants.front()).dict;

    float defaultWidth = 1000;
    bool hasDefault = NumberValue(descendant, "/DW", defaultWidth);
    std::string w;
    bool hasW = ArrayValue(doc, descendant, "/W", w);
    if (!hasDefault && !hasW) return nullptr;
    auto widths = std::make_shared<FontWidths>();
    widths->composite = true;
    widths->fallback = ClampWidth(defaultWidth * 0.001f);
    if (hasW) widths->runs = ReadCidWidths(w);
    return widths;
}

std::shared_ptr<const FontWidths> ReadSimpleWidths(PdfDocument& doc, std::string_view fontDict) {
    std::string array;
    if (!ArrayValue(doc, fontDict, "/Widths", array)) return nullptr;
    float firstChar = 0;
    NumberValue(fontDict, "/FirstChar", firstChar);
    // Type 3 glyphs are measured in the units of their own font matrix.
    float scale = 0.001f;
    std::string matrix;
    if (NameValue(fontDict, "/Subtype") == "Type3" && ArrayValue(doc, fontDict, "/FontMatrix", matrix)) {
        size_t p = 0;
        float a;
        if (ReadReal(matrix, p, a) && a != 0) scale = std::fabs(a);
    }

    auto widths = std::make_shared<FontWidths>();
    widths->codes.assign(256, -1);
    ArrayReader reader{array};
    float value;
    double code = std::floor(firstChar);
    for (ArrayReader::Token t; code < 256 && (t = reader.Next(value)) != ArrayReader::kEnd; code += 1) {
        if (t == ArrayReader::kNumber && code >= 0)
            widths->codes[static_cast<size_t>(code)] = ClampWidth(value * scale);
    }

    size_t p = FindKey(fontDict, "/FontDescriptor");
    if (p != std::string_view::npos) {
        p = SkipWhite(fontDict, p);
        std::string descriptor;
        if (IsReference(fontDict, p))
            descriptor = LoadObject(doc, IntAt(fontDict, p)).dict;
        else if (StartsWith(fontDict.substr(p), "<<"))
            descriptor = fontDict.substr(p);
        float missing;
        if (NumberValue(descriptor, "/MissingWidth", missing)) widths->fallback = ClampWidth(missing * scale);
    }
    return widths;
}

}  // namespace

std::shared_ptr<const FontWidths> ReadWidths(PdfDocument& doc, std::string_view fontDict) {
    if (NameValue(fontDict, "/Subtype") == "Type0") return ReadCompositeWidths(doc, fontDict);
    return ReadSimpleWidths(doc, fontDict);
}

const FontEntry* CurrentFont(const TextState& state, const std::vector<FontEntry>& fonts) {
    for (const FontEntry& f : fonts)
        if (SameName(f.name, state.fontName)) return &f;
    return nullptr;
}

int FontCodeLength(const FontEntry& font, std::string_view shown, size_t i) {
    if (font.simple) return 1;
    if (font.map && !font.map->codeSpaces.empty()) return CodeLength(*font.map, shown, i);
    return font.widths && font.widths->composite ? 2 : 1;
}

float GlyphWidth(const FontWidths& widths, uint32_t code) {
    if (!widths.composite) {
        if (code < widths.codes.size() && widths.codes[code] >= 0) return widths.codes[code];
        return widths.fallback;
    }
    auto after = std::upper_bound(widths.runs.begin(), widths.runs.end(), code,
                                  [](uint32_t c, const FontWidths::Run& r) { return c < r.first; });
    if (after != widths.runs.begin() && code <= std::prev(after)->last) return std::prev(after)->width;
    return widths.fallback;
}

void ReadResources(PdfDocument& doc, std::string_view text, size_t resourcesValue, std::vector<FontEntry>& fonts,
                   NamedObjects& xobjects) {
    fonts.clear();
    xobjects.clear();
    size_t p = SkipWhite(text, resourcesValue);
    if (IsReference(text, p)) {
        PdfObject resources = LoadObject(doc, IntAt(text, p));
        if (auto font = LookupKey(resources, "/Font"))
            LoadFonts(doc, fonts, std::string_view(resources.dict).substr(*font));
        if (auto xobject = LookupKey(resources, "/XObject"))
            xobjects = ReadNamedObjects(doc, std::string_view(resources.dict).substr(*xobject));
        return;
    }
    size_t font = text.find("/Font", p);
    if (font != std::string::npos) LoadFonts(doc, fonts, text.substr(font + 5));
    size_t xobject = text.find("/XObject", p);
    if (xobject != std::string::npos) xobjects = ReadNamedObjects(doc, text.substr(xobject + 8));
}

NamedObjects ReadNamedObjects(PdfDocument& doc, std::string_view text) {
    // Real resource dictionaries name a few dozen objects; a hostile one is
    // read no further than this.
    constexpr size_t kMaxNamed = 1024;
    NamedObjects named;
    size_t p = SkipWhite(text, 0);
    // A dictionary of its own, as some writers give it, is followed once.
    std::string referenced;
    if (IsReference(text, p)) {
        referenced = LoadObject(doc, IntAt(text, p)).dict;
        text = referenced;
        p = SkipWhite(text, 0);
    }
    if (!StartsWith(text.substr(p), "<<")) return named;
    p += 2;
    size_t close = text.find('>', p);
    if (close == std::string_view::npos) close = text.size();
    const std::string_view body = text.substr(p, close - p);

    // "/Name N 0 R" entries; a name ends at white space or a delimiter, so
    // names that hold the letter R are read whole.
    for (size_t i = 0; i < body.size() && named.size() < kMaxNamed;) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        if (c == 0) break;
        if (c != '/') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < body.size() && !IsWhite(static_cast<unsigned char>(body[j])) &&
               !IsDelimiter(static_cast<unsigned char>(body[j])))
            ++j;
        std::string_view name = body.substr(i, j - i);
        int32_t number = 0;
        if (ReadInt(body, j, number)) {
            named.emplace_back(std::string(name), number);
            size_t r = body.find('R', j);
            if (r == std::string_view::npos) break;
            i = r + 1;
        } else {
            i = j;
        }
    }
    return named;
}

namespace {

// Reads what a font object gives; the map stays out when the cache cannot
// make room for it, so a page of many large maps cannot take all memory.
std::shared_ptr<const FontInfo> ReadFontInfo(PdfDocument& doc, int32_t number) {
    auto info = std::make_shared<FontInfo>();
    const std::string dict = LoadObject(doc, number).dict;
    size_t key = dict.find("/ToUnicode ");
    if (key != std::string::npos) {
        PdfObject stream = LoadObject(doc, IntAt(dict, key + 11));
        if (!stream.loaded) {
            info->map = std::make_shared<CharMap>();
        } else if (auto decoded = DecodeCounted(doc, stream, kMaxMapBytes)) {
            info->map = ReadCharMap(*decoded);
        } else {
            info->mapFailed = true;
        }
    }
    // Simple fonts have one-byte codes; some writers give them maps whose
    // code space says two.
    const std::string_view subtype = NameValue(dict, "/Subtype");
    info->simple = subtype == "Type1" || subtype == "TrueType" || subtype == "Type3" || subtype == "MMType1";
    info->names = ReadGlyphNames(doc, dict);
    info->widths = ReadWidths(doc, dict);
    if (!MakeRoom(doc, info->Bytes())) {
        // No room: the font is read as Windows-1252 with estimated widths.
        auto plain = std::make_shared<FontInfo>();
        plain->simple = info->simple;
        plain->names = SharedDefaultNames();
        return plain;
    }
    doc.cacheBytes += info->Bytes();
    doc.fontCache[number] = info;
    return info;
}

}  // namespace

void LoadFonts(PdfDocument& doc, std::vector<FontEntry>& fonts, std::string_view text) {
    fonts.clear();
    for (auto& [name, number] : ReadNamedObjects(doc, text)) {
        FontEntry font;
        font.name = name;
        font.objectNumber = number;
        fonts.push_back(std::move(font));
    }
    // A map that cannot be decoded ends the reading of maps for the fonts
    // after it.
    bool mapsEnded = false;
    for (FontEntry& font : fonts) {
        auto cached = doc.fontCache.find(font.objectNumber);
        std::shared_ptr<const FontInfo> info =
            cached != doc.fontCache.end() ? cached->second : ReadFontInfo(doc, font.objectNumber);
        if (!mapsEnded) font.map = info->map;
        mapsEnded = mapsEnded || info->mapFailed;
        font.names = info->names;
        font.widths = info->widths;
        font.simple = info->simple;
    }
}

std::shared_ptr<const CharMap> ReadCharMap(std::string_view decoded) {
    auto map = std::make_shared<CharMap>();
    map->codeSpaces = ReadCodeSpaces(decoded);
    MapBuilder builder(*map);
    bool inCodeSpace = false;
    std::string scratch;
    for (size_t start = 0;;) {
        size_t lf = decoded.find('\n', start);
        if (lf == std::string_view::npos) break;  // a last line without a line feed is not read
        std::string_view line = decoded.substr(start, lf - start);
        start = lf + 1;
        if (line.find('\r') != std::string_view::npos) {
            scratch.assign(line);
            scratch.erase(std::remove(scratch.begin(), scratch.end(), '\r'), scratch.end());
            line = scratch;
        }
        if (line.find("begincodespacerange") != std::string_view::npos) inCodeSpace = true;
        if (line.find("endcodespacerange") != std::string_view::npos) {
            inCodeSpace = false;
            continue;
        }
        if (inCodeSpace || line.empty() || line[0] != '<') continue;
        builder.Line(line);
    }
    map->units.shrink_to_fit();
    map->sequenceEnds.shrink_to_fit();
    return map;
}

const GlyphNames& DefaultGlyphNames() {
    static const GlyphNames names = [] {
        GlyphNames table(256);
        for (size_t c = 0; c < 256; ++c) {
            if (uint32_t point = EncodedCodePoint(BaseEncoding::kNone, static_cast<unsigned char>(c)))
                AppendUtf8(table[c], point);
            else if (c >= 0x08 && c <= 0x0D)
                table[c] = " ";
        }
        return table;
    }();
    return names;
}

std::string MapCodes(const TextState& state, const std::vector<FontEntry>& fonts,
                     std::string_view shown) {
    const FontEntry* font = CurrentFont(state, fonts);
    if (font && font->HasRanges()) {
        const CharMap& map = *font->map;
        std::string out;
        out.reserve(shown.size() * 2);
        bool mapped = false;
        uint32_t pendingHigh = 0;  // a high surrogate waiting for its low half
        auto flushHigh = [&] {
            if (pendingHigh) out += '?';
            pendingHigh = 0;
        };
        // Surrogate pairs become one character; a lone half becomes '?'.
        // Control characters become a space where they stand for spacing and
        // are left out otherwise.
        auto put = [&](uint32_t unit) {
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                flushHigh();
                pendingHigh = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (pendingHigh)
                    AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                else
                    out += '?';
                pendingHigh = 0;
            } else {
                flushHigh();
                if (unit >= 0x08 && unit <= 0x0D)
                    out += ' ';
                else if (unit >= 0x20 && unit != 0x7F)
                    AppendUtf8(out, unit);
            }
        };
        for (size_t i = 0; i < shown.size();) {
            int bytes = font->simple ? 1 : CodeLength(map, shown, i);
            uint32_t code = 0;
            for (int k = 0; k < bytes; ++k) {
                unsigned byte = i + k < shown.size() ? static_cast<unsigned char>(shown[i + k]) : 0;
                code = (code << 8) | byte;
            }
            i += bytes;
            code &= 0xFFFF;
            if (code >= map.lookup.size() || map.lookup[code] == CharMap::kUnmapped) {
                // A simple font's map may cover only its ligatures: the other
                // codes are read through its encoding.
                if (font->simple) {
                    flushHigh();
                    out += (font->names ? *font->names : DefaultGlyphNames())[code & 0xFF];
                }
                continue;
            }
            mapped = true;
            uint32_t value = map.lookup[code];
            if (value < CharMap::kSequence) {
                put(value);
            } else {
                for (char16_t unit : map.Sequence(value - CharMap::kSequence)) put(unit);
            }
        }
        flushHigh();
        if (mapped) return out;
    }
    // No map, or a map that maps none of these codes: byte by byte.
    const GlyphNames& names = font && font->names ? *font->names : DefaultGlyphNames();
    std::string out;
    out.reserve(shown.size());
    for (char c : shown) out += names[static_cast<unsigned char>(c)];
    return out;
}

}  // namespace pagelift
