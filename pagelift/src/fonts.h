// Fonts of a page and character mapping: reads the page's font resources,
// their /ToUnicode maps and glyph widths, and turns shown strings into text
// through the map of the current font, or byte by byte through the font's
// encodings where it has no usable map. The text is always UTF-8.
#pragma once

#include "model.h"

#include <memory>
#include <string>
#include <string_view>

namespace pagelift {

// Fills `fonts` and `xobjects` from the resources whose /Resources value is
// at `resourcesValue` in the dictionary text `text`.
void ReadResources(PdfDocument& doc, std::string_view text, size_t resourcesValue, std::vector<FontEntry>& fonts,
                   NamedObjects& xobjects);

// The "/Name N 0 R" entries of the dictionary "<< ... >>" that starts `text`
// (after white space), or of the dictionary object that "N 0 R" there names.
NamedObjects ReadNamedObjects(PdfDocument& doc, std::string_view text);

// Fills `fonts` from a font dictionary text "<< /F1 5 0 R ... >>" that
// starts `text` (after white space). Each font object is read once per
// document.
void LoadFonts(PdfDocument& doc, std::vector<FontEntry>& fonts, std::string_view text);

// The text of every one-byte code in Windows-1252.
const GlyphNames& DefaultGlyphNames();

// Reads the code-space ranges and the mapping lines of a decoded map.
std::shared_ptr<const CharMap> ReadCharMap(std::string_view decoded);

// Glyph widths from a font dictionary: /FirstChar and /Widths (with the
// descriptor's /MissingWidth) for simple fonts, /W and /DW of the descendant
// for Type0 fonts with an identity encoding. Null when the font gives none.
std::shared_ptr<const FontWidths> ReadWidths(PdfDocument& doc, std::string_view fontDict);

// The entry whose name equals the state's font name, case aside; null if none.
const FontEntry* CurrentFont(const TextState& state, const std::vector<FontEntry>& fonts);

// Length of the code at shown[i]: as the font's map reads codes when it has
// code spaces, otherwise one byte, or two in a composite font.
int FontCodeLength(const FontEntry& font, std::string_view shown, size_t i);

// Width of a code in text space per unit of font size.
float GlyphWidth(const FontWidths& widths, uint32_t code);

// The UTF-8 text of `shown` in the current font: through its /ToUnicode map
// when it has one and at least one code maps; otherwise byte by byte through
// the font's glyph names (Windows-1252 without a font).
std::string MapCodes(const TextState& state, const std::vector<FontEntry>& fonts,
                     std::string_view shown);

}  // namespace pagelift
