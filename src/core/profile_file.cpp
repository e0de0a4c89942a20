#include "core/profile_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/paths.h"
#include "core/settings.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

unsigned char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A line break inside a key or value would split it into lines of its own
// (and could forge entries), so such bytes never reach the file.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  }
  return out;
}

struct Line {
  std::string raw;  // the line as read, for lines that are not entries
  bool entry = false;
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  bool header = false;  // false only for the lines before the first section
  std::vector<Line> lines;
};

struct Document {
  std::vector<Section> sections;

  Section* Find(std::string_view name) {
    for (auto& s : sections) {
      if (s.header && SameName(s.name, name)) return &s;
    }
    return nullptr;
  }
  const Section* Find(std::string_view name) const {
    return const_cast<Document*>(this)->Find(name);
  }
  Section& FindOrAdd(std::string_view name) {
    if (Section* s = Find(name)) return *s;
    // A blank line between the last section and the new one, for people.
    if (!sections.empty() && !sections.back().lines.empty() &&
        !Trim(sections.back().lines.back().raw).empty()) {
      sections.back().lines.push_back({});
    }
    sections.push_back({OneLine(name), true, {}});
    return sections.back();
  }
};

Line* FindKey(Section& s, std::string_view key) {
  for (auto& l : s.lines) {
    if (l.entry && SameName(l.key, key)) return &l;
  }
  return nullptr;
}

Document Parse(const std::string& text) {
  Document doc;
  doc.sections.push_back({});  // lines before the first section
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    pos = end + 1;
    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      std::size_t close = t.find(']');
      std::string_view name =
          t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1);
      doc.sections.push_back({std::string(Trim(name)), true, {}});
      continue;
    }
    Line line;
    line.raw = std::string(raw);
    std::size_t eq = t.find('=');
    if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
      line.entry = true;
      line.key = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Trim(t.substr(eq + 1)));
    }
    doc.sections.back().lines.push_back(std::move(line));
  }
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string out;
  for (const auto& s : doc.sections) {
    if (s.header) out += "[" + s.name + "]\n";
    for (const auto& l : s.lines) {
      out += l.entry ? l.key + "=" + l.value : l.raw;
      out += '\n';
    }
  }
  return out;
}

Document Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return Parse({});
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

bool Store(const fs::path& p, const Document& doc) {
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  fs::path tmp = p;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::string text = Serialize(doc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, p, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

void SetKey(Section& s, std::string_view key, std::string_view value) {
  if (Line* l = FindKey(s, key)) {
    l->value = OneLine(Trim(value));
    return;
  }
  // New keys go after the last entry, so blank lines and comments that end
  // the section stay at its end.
  auto at = s.lines.end();
  while (at != s.lines.begin() && !(at - 1)->entry) --at;
  Line line;
  line.entry = true;
  line.key = OneLine(Trim(key));
  line.value = OneLine(Trim(value));
  s.lines.insert(at, std::move(line));
}

std::string Cut(std::string_view s, std::size_t maxChars) {
  return std::string(s.substr(0, std::min(s.size(), maxChars)));
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

fs::path ProgramFile(std::string_view name) {
  const fs::path program = ProgramDir();
  const fs::path dir = SeedDirectory(program);
  if (dir == program) return program / std::string(name);
  return UserCopyOfProgramFile(program, dir, name);
}

fs::path UserCopyOfProgramFile(const fs::path& programDir, const fs::path& userDir,
                               std::string_view name) {
  const fs::path mine = userDir / std::string(name);
  const fs::path shipped = programDir / std::string(name);
  std::error_code ec;
  if (fs::exists(mine, ec) || !fs::is_regular_file(shipped, ec)) return mine;
  fs::create_directories(userDir, ec);
  // Through a temporary name, so a copy cut short never passes for the user's.
  const fs::path part = userDir / (std::string(name) + ".part");
  if (fs::copy_file(shipped, part, fs::copy_options::overwrite_existing, ec)) {
    fs::permissions(part, fs::status(shipped, ec).permissions(), ec);
    fs::rename(part, mine, ec);
  }
  if (ec) fs::remove(part, ec);
  return mine;
}

fs::path SettingsFile(std::string_view name) {
  return SettingsDir() / std::string(name);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view def, std::size_t maxChars) const {
  if (key.empty()) {
    std::string list;
    for (const auto& name : KeyList(section, maxChars)) {
      list += name;
      list += '\0';
    }
    return list;
  }
  Document doc = Load(m_path);
  if (Section* s = doc.Find(section)) {
    if (Line* l = FindKey(*s, key)) return Cut(l->value, maxChars);
  }
  return Cut(def, maxChars);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int def) const {
  Document doc = Load(m_path);
  Section* s = doc.Find(section);
  Line* l = s ? FindKey(*s, key) : nullptr;
  if (!l) return def;
  std::string_view v = l->value;
  bool negative = false;
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // Kept in 16 bits as the settings always were: larger numbers wrap.
  std::uint16_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = static_cast<std::uint16_t>(n * 10 + (c - '0'));
  }
  if (negative) n = static_cast<std::uint16_t>(-n);
  return static_cast<std::int16_t>(n);
}

std::vector<std::string> ProfileFile::KeyList(std::string_view section, std::size_t room) const {
  std::vector<std::string> names;
  Document doc = Load(m_path);
  const Section* s = doc.Find(section);
  if (!s) return names;
  std::size_t used = 0;
  for (const auto& l : s->lines) {
    if (!l.entry) continue;
    // Room for this name, its NUL and the list's closing NUL.
    if (room != kNoLimit && used + l.key.size() + 2 > room) break;
    used += l.key.size() + 1;
    names.push_back(l.key);
  }
  return names;
}

ProfileEntries ProfileFile::ReadSection(std::string_view section) const {
  ProfileEntries entries;
  Document doc = Load(m_path);
  if (const Section* s = doc.Find(section)) {
    for (const auto& l : s->lines) {
      if (l.entry) entries.emplace_back(l.key, l.value);
    }
  }
  return entries;
}

bool ProfileFile::HasSection(std::string_view section) const {
  return Load(m_path).Find(section) != nullptr;
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
  Document doc = Load(m_path);
  Section* s = doc.Find(section);
  return s && FindKey(*s, key);
}

bool ProfileFile::PutString(std::string_view section, std::string_view key,
                            std::string_view value) {
  Document doc = Load(m_path);
  SetKey(doc.FindOrAdd(section), key, value);
  return Store(m_path, doc);
}

bool ProfileFile::PutInt(std::string_view section, std::string_view key, int value) {
  return PutString(section, key, std::to_string(value));
}

bool ProfileFile::PutStrings(std::string_view section, const ProfileEntries& entries) {
  Document doc = Load(m_path);
  Section& s = doc.FindOrAdd(section);
  for (const auto& [k, v] : entries) SetKey(s, k, v);
  return Store(m_path, doc);
}

bool ProfileFile::DeleteKey(std::string_view section, std::string_view key) {
  Document doc = Load(m_path);
  Section* s = doc.Find(section);
  if (!s) return true;
  std::erase_if(s->lines, [&](const Line& l) { return l.entry && SameName(l.key, key); });
  return Store(m_path, doc);
}

bool ProfileFile::DeleteSection(std::string_view section) {
  Document doc = Load(m_path);
  if (!doc.Find(section)) return true;
  std::erase_if(doc.sections,
                [&](const Section& s) { return s.header && SameName(s.name, section); });
  return Store(m_path, doc);
}

bool ProfileFile::WriteSection(std::string_view section, const ProfileEntries& entries) {
  Document doc = Load(m_path);
  std::erase_if(doc.sections,
                [&](const Section& s) { return s.header && SameName(s.name, section); });
  Section& s = doc.FindOrAdd(section);
  for (const auto& [k, v] : entries) {
    Line line;
    line.entry = true;
    line.key = OneLine(Trim(k));
    line.value = OneLine(Trim(v));
    s.lines.push_back(std::move(line));
  }
  return Store(m_path, doc);
}

}  // namespace tazlon
