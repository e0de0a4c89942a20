#include "view/ui/psf_face.h"

#include <fstream>
#include <iterator>

#include "zip/inflate.h"

namespace tazlon {
namespace {

constexpr std::size_t kMaxFontFile = 4u << 20;

std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

class StringSink final : public zip::ByteSink {
 public:
  StringSink(std::string& out, std::size_t limit) : m_out(out), m_limit(limit) {}
  bool Put(const std::uint8_t* data, std::size_t size) override {
    if (m_out.size() + size > m_limit) return false;
    m_out.append(reinterpret_cast<const char*>(data), size);
    return true;
  }

 private:
  std::string& m_out;
  std::size_t m_limit;
};

}  // namespace

std::filesystem::path ConsoleFontDir() {
  return "/usr/share/consolefonts";
}

std::string Gunzip(std::string_view b, std::size_t limit) {
  // RFC 1952: ID1 ID2 CM FLG MTIME(4) XFL OS, then the optional fields.
  if (b.size() < 18 || static_cast<unsigned char>(b[0]) != 0x1F ||
      static_cast<unsigned char>(b[1]) != 0x8B || b[2] != 8)
    return {};
  const auto flags = static_cast<unsigned char>(b[3]);
  std::size_t p = 10;
  if (flags & 0x04) {  // FEXTRA
    if (p + 2 > b.size()) return {};
    p += 2 + (static_cast<unsigned char>(b[p]) | static_cast<unsigned char>(b[p + 1]) << 8);
  }
  for (unsigned char bit : {0x08, 0x10}) {  // FNAME, FCOMMENT: zero-terminated
    if (!(flags & bit)) continue;
    while (p < b.size() && b[p] != '\0') ++p;
    ++p;
  }
  if (flags & 0x02) p += 2;  // FHCRC
  if (p >= b.size()) return {};
  std::string out;
  zip::MemorySource source(
      std::span(reinterpret_cast<const std::uint8_t*>(b.data()) + p, b.size() - p));
  StringSink sink(out, limit);
  if (zip::Inflate(source, sink) != zip::DecodeStatus::kOk) return {};
  return out;
}

std::unique_ptr<PsfFace> PsfFace::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes;
  bytes.resize(kMaxFontFile + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxFontFile) return nullptr;
  return FromBytes(bytes);
}

std::unique_ptr<PsfFace> PsfFace::FromBytes(std::string_view bytes) {
  std::string unpacked;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
      static_cast<unsigned char>(bytes[1]) == 0x8B) {
    unpacked = Gunzip(bytes, kMaxFontFile);
    bytes = unpacked;
  }
  auto face = std::make_unique<PsfFace>();
  std::size_t glyphCount = 0, dataStart = 0;
  bool table = false, psf2 = false;
  if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0x36 &&
      static_cast<unsigned char>(bytes[1]) == 0x04) {
    const auto mode = static_cast<unsigned char>(bytes[2]);
    face->m_height = static_cast<unsigned char>(bytes[3]);
    face->m_width = 8;
    face->m_rowBytes = 1;
    glyphCount = (mode & 0x01) ? 512 : 256;
    table = (mode & 0x06) != 0;
    dataStart = 4;
    face->m_glyphBytes = static_cast<std::size_t>(face->m_height);
  } else if (bytes.size() >= 32 && U32(bytes, 0) == 0x864AB572u) {
    psf2 = true;
    dataStart = U32(bytes, 8);
    table = (U32(bytes, 12) & 1) != 0;
    glyphCount = U32(bytes, 16);
    face->m_glyphBytes = U32(bytes, 20);
    face->m_height = static_cast<int>(U32(bytes, 24) & 0xFFFF);
    face->m_width = static_cast<int>(U32(bytes, 28) & 0xFFFF);
    face->m_rowBytes = (face->m_width + 7) / 8;
  } else {
    return nullptr;
  }
  if (face->m_width <= 0 || face->m_height <= 0 || face->m_width > 64 || face->m_height > 64 ||
      glyphCount == 0 || glyphCount > 65536 ||
      face->m_glyphBytes < static_cast<std::size_t>(face->m_rowBytes * face->m_height) ||
      dataStart > bytes.size() || (bytes.size() - dataStart) / face->m_glyphBytes < glyphCount) {
    return nullptr;
  }
  const std::size_t glyphsEnd = dataStart + glyphCount * face->m_glyphBytes;
  face->m_glyphs.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataStart),
                        bytes.begin() + static_cast<std::ptrdiff_t>(glyphsEnd));
  if (!table) {
    for (std::uint32_t g = 0; g < glyphCount && g < 256; ++g) face->m_map.emplace(g, g);
    return face;
  }
  // The Unicode table: single code points count; sequences are passed over.
  std::size_t p = glyphsEnd;
  for (std::uint32_t g = 0; g < glyphCount && p < bytes.size(); ++g) {
    bool sequence = false;
    if (psf2) {
      while (p < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[p]);
        if (b == 0xFF) {
          ++p;
          break;
        }
        if (b == 0xFE) {
          sequence = true;
          ++p;
          continue;
        }
        // One UTF-8 character.
        int n = b < 0x80             ? 1
                : (b & 0xE0) == 0xC0 ? 2
                : (b & 0xF0) == 0xE0 ? 3
                : (b & 0xF8) == 0xF0 ? 4
                                     : 0;
        if (n == 0 || p + static_cast<std::size_t>(n) > bytes.size()) return face;
        char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
        for (int i = 1; i < n; ++i)
          cp = cp << 6 | (static_cast<unsigned char>(bytes[p + i]) & 0x3F);
        p += static_cast<std::size_t>(n);
        if (!sequence) face->m_map.emplace(cp, g);
      }
    } else {
      while (p + 2 <= bytes.size()) {
        const char32_t v =
            static_cast<unsigned char>(bytes[p]) | static_cast<unsigned char>(bytes[p + 1]) << 8;
        p += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          sequence = true;
          continue;
        }
        if (!sequence) face->m_map.emplace(v, g);
      }
    }
  }
  return face;
}

bool PsfFace::Owns(char32_t codePoint) const {
  const auto it = m_map.find(codePoint);
  if (it == m_map.end()) return false;
  if (codePoint < 0x2500 || codePoint > 0x259F) return true;
  for (char32_t other = 0x2500; other < codePoint; ++other) {
    const auto o = m_map.find(other);
    if (o != m_map.end() && o->second == it->second) return false;
  }
  return true;
}

bool PsfFace::Pixel(char32_t codePoint, int x, int y) const {
  const auto it = m_map.find(codePoint);
  if (it == m_map.end() || x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  const std::size_t at =
      it->second * m_glyphBytes + static_cast<std::size_t>(y * m_rowBytes + x / 8);
  return at < m_glyphs.size() && (m_glyphs[at] & (0x80 >> (x % 8))) != 0;
}

}  // namespace tazlon
