// A bitmap console face in PC Screen Font form (PSF 1 or 2, as the Linux
// console loads it; gzip-compressed files too), such as the faces Debian's
// console-setup-linux installs in /usr/share/consolefonts.
//
//   PSF 1: 0x36 0x04, mode (0x01: 512 glyphs, 0x02/0x04: a Unicode table),
//          height; glyphs of 8 pixels' width, one byte a row; then the table:
//          16-bit little-endian code points per glyph, 0xFFFE starts a
//          sequence, 0xFFFF ends the glyph's entry.
//   PSF 2: 0x72 0xB5 0x4A 0x86, then 32-bit little-endian version, header
//          size, flags (1: a Unicode table), glyph count, bytes a glyph,
//          height, width; rows of (width + 7) / 8 bytes, high bit first;
//          the table holds UTF-8, 0xFE starts a sequence, 0xFF ends an entry.
//
// Every size and offset of the file is checked: a damaged file loads as no
// face at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tazlon {

class PsfFace {
 public:
  // Reads a face from the bytes of a .psf (or .psf.gz) file; null when the
  // bytes are not one.
  static std::unique_ptr<PsfFace> FromBytes(std::string_view bytes);
  static std::unique_ptr<PsfFace> Load(const std::filesystem::path& file);

  int width() const { return m_width; }
  int height() const { return m_height; }
  // True when the face has a glyph for `codePoint` (through its Unicode table).
  bool Has(char32_t codePoint) const { return m_map.contains(codePoint); }
  // True when the face draws `codePoint` with a glyph of its own: a face of
  // 512 glyphs shows some box-drawing characters with the glyph of a simpler
  // one (double lines as single ones); those count as missing.
  bool Owns(char32_t codePoint) const;
  // Whether pixel (x, y) of the glyph of `codePoint` is set. REQUIRES: Has().
  bool Pixel(char32_t codePoint, int x, int y) const;

 private:
  int m_width = 0, m_height = 0, m_rowBytes = 0;
  std::vector<std::uint8_t> m_glyphs;  // glyph count x height x rowBytes
  std::unordered_map<char32_t, std::uint32_t> m_map;
  std::size_t m_glyphBytes = 0;
};

// The directory of the console faces ("/usr/share/consolefonts").
std::filesystem::path ConsoleFontDir();

// Decompresses a gzip file's bytes (one member); empty when they are not gzip
// or the data are damaged. At most `limit` bytes come out.
std::string Gunzip(std::string_view bytes, std::size_t limit);

}  // namespace tazlon
