// Single-byte encodings: the three base encodings a font may name, Windows-1252
// for everything else, the encodings written into embedded Type 1 and compact
// font programs, and the code-to-text table a TrueType program's cmap and post
// tables give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagelift {

enum class BaseEncoding { kNone, kWinAnsi, kMacRoman, kStandard };

// The encoding that a name such as "WinAnsiEncoding" stands for.
BaseEncoding BaseEncodingNamed(std::string_view name);

// The code point of `code` in `encoding` (kNone: Windows-1252); 0 when the
// encoding leaves the code undefined.
uint32_t EncodedCodePoint(BaseEncoding encoding, unsigned char code);

// The glyph names of a Type 1 font program's built-in encoding, by code
// ("dup 12 /fi put"), read from its clear-text part. Empty names where it
// gives none; nullopt when it has no encoding array of its own (for instance
// "/Encoding StandardEncoding def"), and `standard` is then set when it
// names the standard encoding.
std::optional<std::vector<std::string>> Type1Encoding(std::string_view program, bool& standard);

// Likewise for a compact (CFF, "Type1C") font program: the glyph names its
// own encoding gives the codes, or `standard` when it uses the standard one.
std::optional<std::vector<std::string>> CompactEncoding(std::string_view program, bool& standard);

// The UTF-8 text of each one-byte code of a TrueType font program, through
// its cmap to glyphs and from glyphs back to characters (the Unicode cmap
// inverted, else the glyph names of its post table). Empty where it cannot
// tell; nullopt when it tells nothing at all.
std::optional<std::vector<std::string>> TrueTypeCodes(std::string_view program);

// Bytes as UTF-8: valid UTF-8 sequences are kept, every other byte is read
// as Windows-1252; control codes become spaces.
std::string ToUtf8(std::string_view bytes);

// UTF-16BE bytes (after a byte-order mark) as UTF-8; unpaired surrogates
// become U+FFFD.
std::string Utf16BeToUtf8(std::string_view bytes);

}  // namespace pagelift
