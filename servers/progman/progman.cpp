#include "progman/progman.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "progman_resources.h"

extern char** environ;

namespace tazlon::progman {
namespace fs = std::filesystem;

namespace {

bool IsBareChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '/' || c == '-';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the commands of an execute, one character at a time.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  std::optional<std::vector<Command>> Run(std::string& error) {
    std::vector<Command> commands;
    while (m_pos < m_text.size()) {
      if (!commands.empty() && Peek() == '\n') ++m_pos;  // one line end between commands
      if (m_pos == m_text.size()) break;                 // and one after the last
      Command c;
      if (!ReadCommand(c, error)) return std::nullopt;
      commands.push_back(std::move(c));
    }
    if (commands.empty()) {
      error = "no command";
      return std::nullopt;
    }
    return commands;
  }

 private:
  char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
  bool Take(char c) {
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  bool Fail(std::string& error, const std::string& what) {
    error = what + " at offset " + std::to_string(m_pos);
    return false;
  }

  bool ReadCommand(Command& c, std::string& error) {
    if (!Take('[')) return Fail(error, "expected '['");
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() &&
           ((Peek() >= 'a' && Peek() <= 'z') || (Peek() >= 'A' && Peek() <= 'Z'))) {
      ++m_pos;
    }
    const std::string_view name = m_text.substr(start, m_pos - start);
    std::size_t minArgs = 1, maxArgs = 1;
    if (EqualNoCase(name, "creategroup")) {
      c.kind = Command::Kind::CreateGroup;
    } else if (EqualNoCase(name, "additem")) {
      c.kind = Command::Kind::AddItem;
      maxArgs = 2;
    } else {
      error = "unknown command \"" + std::string(name) + "\"";
      return false;
    }
    if (!Take('(')) return Fail(error, "expected '('");
    do {
      std::string arg;
      if (!ReadArgument(arg, error)) return false;
      c.args.push_back(std::move(arg));
    } while (Take(','));
    if (!Take(')') || !Take(']')) return Fail(error, "expected \")]\"");
    if (c.args.size() < minArgs || c.args.size() > maxArgs) {
      error = std::string(name) + ": wrong number of arguments";
      return false;
    }
    return CheckArguments(c, error);
  }

  bool ReadArgument(std::string& arg, std::string& error) {
    if (Take('"')) {
      for (;;) {
        if (m_pos >= m_text.size()) return Fail(error, "unterminated quote");
        const char ch = m_text[m_pos++];
        if (ch == '"') break;
        if (ch == '\\') {
          if (Peek() != '"' && Peek() != '\\') return Fail(error, "bad escape");
          arg += m_text[m_pos++];
        } else {
          arg += ch;
        }
      }
    } else {
      while (m_pos < m_text.size() && IsBareChar(Peek())) arg += m_text[m_pos++];
    }
    if (arg.empty()) return Fail(error, "empty argument");
    if (arg.size() > kMaxArgument) return Fail(error, "argument too long");
    for (const char ch : arg) {
      const auto u = static_cast<unsigned char>(ch);
      if (u < 0x20 || u == 0x7F) return Fail(error, "control character in argument");
    }
    return true;
  }

  static bool CheckArguments(const Command& c, std::string& error) {
    if (c.kind != Command::Kind::AddItem) return true;
    const fs::path path(c.args[0]);
    if (!path.is_absolute()) {
      error = "additem: the path is not absolute";
      return false;
    }
    for (const fs::path& part : path) {
      if (part == "." || part == "..") {
        error = "additem: the path has . or .. in it";
        return false;
      }
    }
    if (c.args[0].back() == '/') {
      error = "additem: the path names a directory";
      return false;
    }
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

// FNV-1a, 64 bits: a short stable tag for a name in a file name.
std::string Tag(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char ch : text) {
    h ^= static_cast<unsigned char>(ch);
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return std::string(buf, 8);
}

std::string XmlText(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

constexpr std::string_view kMenuHead =
    "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
    "<Menu>\n"
    "  <Name>Applications</Name>\n"
    "  <Menu>\n";
constexpr std::string_view kMenuTail =
    "  </Menu>\n"
    "</Menu>\n";

// Runs `argv` without a shell, its output thrown away; false when it cannot
// be started or fails. A program that is not installed is not an error.
bool RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc == ENOENT;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::vector<Command>> ParseExecute(std::string_view text, std::string& error) {
  return Parser(text).Run(error);
}

std::string ExecArgument(std::string_view arg) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = arg.find_first_of(kReserved) != std::string_view::npos;
  std::string word;
  if (quote) word += '"';
  for (const char ch : arg) {
    if (ch == '%') {
      word += "%%";
    } else if (quote && (ch == '"' || ch == '`' || ch == '$' || ch == '\\')) {
      word += '\\';
      word += ch;
    } else {
      word += ch;
    }
  }
  if (quote) word += '"';
  // The Exec value is a string first: its own backslashes are escaped too.
  std::string out;
  for (const char ch : word) {
    if (ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

std::string DesktopString(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      out += "\\\\";
    } else if (value[i] == ' ' && i == 0) {
      out += "\\s";
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string GroupId(std::string_view group) {
  std::string slug;
  bool changed = false;
  for (const char ch : group) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      slug += ch;
    } else {
      changed = true;
      if (slug.empty() || slug.back() != '_') slug += '_';
    }
  }
  if (slug.size() > 40) slug.resize(40);
  // Names that differ only in what the slug dropped keep files apart.
  if (changed || slug.empty()) slug += (slug.empty() ? "" : "_") + Tag(group);
  return "tazlon-group-" + slug;
}

std::string ItemId(std::string_view path) {
  return "tazlon-" + Tag(path);
}

UserDirs UserDirs::FromEnvironment() {
  auto absoluteEnv = [](const char* name) -> fs::path {
    const char* v = std::getenv(name);
    if (v && *v == '/') return v;
    return {};
  };
  fs::path home;
  if (const char* h = std::getenv("HOME"); h && *h) home = h;
  UserDirs d;
  d.data = absoluteEnv("XDG_DATA_HOME");
  if (d.data.empty()) d.data = home / ".local" / "share";
  d.config = absoluteEnv("XDG_CONFIG_HOME");
  if (d.config.empty()) d.config = home / ".config";
  return d;
}

bool WriteFileAtomically(const fs::path& file, std::string_view bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
  error = file.string() + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  return false;
}

bool SetDefaultApplication(const fs::path& file, std::string_view mimeType,
                           std::string_view desktopId) {
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::string key = std::string(mimeType) + "=";
  const std::string entry = key + std::string(desktopId);
  // Ours first in each of the two groups; the others' lines stay as they are.
  for (const std::string group : {"[Default Applications]", "[Added Associations]"}) {
    std::size_t at = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == group) at = i;
    }
    if (at == lines.size()) {
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.push_back(group);
      at = lines.size() - 1;
    }
    std::size_t end = at + 1;
    while (end < lines.size() && (lines[end].empty() || lines[end][0] != '[')) ++end;
    std::string value = std::string(desktopId) + ";";
    for (std::size_t i = at + 1; i < end; ++i) {
      if (lines[i].rfind(key, 0) != 0) continue;
      if (group == std::string("[Added Associations]")) {
        // Keep the other applications offered for the type, after ours.
        std::stringstream rest(lines[i].substr(key.size()));
        for (std::string id; std::getline(rest, id, ';');) {
          if (!id.empty() && id != desktopId) value += id + ";";
        }
      }
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
      --i;
    }
    const std::string line = group == std::string("[Default Applications]") ? entry : key + value;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), line);
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::string error;
  return WriteFileAtomically(file, text, error);
}

bool MenuWriter::Execute(std::string_view text, std::string& error) {
  const std::optional<std::vector<Command>> commands = ParseExecute(text, error);
  if (!commands) return false;
  // An additem needs a group: the one made before it, here or earlier.
  bool haveGroup = !m_group.empty();
  for (const Command& c : *commands) {
    if (c.kind == Command::Kind::CreateGroup) haveGroup = true;
    if (c.kind == Command::Kind::AddItem && !haveGroup) {
      error = "additem: no group was created";
      return false;
    }
  }
  for (const Command& c : *commands) {
    const bool ok = c.kind == Command::Kind::CreateGroup
                        ? CreateGroup(c.args[0], error)
                        : AddItem(c.args[0], c.args.size() > 1 ? c.args[1] : std::string(), error);
    if (!ok) return false;
  }
  return true;
}

bool MenuWriter::CreateGroup(const std::string& group, std::string& error) {
  const std::string id = GroupId(group);
  const std::string directory =
      "[Desktop Entry]\n"
      "Type=Directory\n"
      "Name=" +
      DesktopString(group) +
      "\n"
      "Icon=" +
      std::string(kAppId) + "\n";
  if (!WriteFileAtomically(m_dirs.data / "desktop-directories" / (id + ".directory"), directory,
                           error)) {
    return false;
  }
  std::string menu(kMenuHead);
  menu += "    <Name>" + XmlText(id) + "</Name>\n";
  menu += "    <Directory>" + XmlText(id) + ".directory</Directory>\n";
  menu += kMenuTail;
  if (!WriteFileAtomically(m_dirs.config / "menus" / "applications-merged" / (id + ".menu"), menu,
                           error)) {
    return false;
  }
  m_group = group;
  return true;
}

bool MenuWriter::AddItem(const std::string& path, const std::string& title, std::string& error) {
  const std::string id = ItemId(path);
  const std::string name = title.empty() ? fs::path(path).filename().string() : title;
  const fs::path data = m_dirs.data;
  // The icon and the packet type first, so that the launcher never names
  // what is not there yet.
  if (!WriteFileAtomically(
          data / "icons" / "hicolor" / "scalable" / "apps" / (std::string(kAppId) + ".svg"),
          kIconSvg, error) ||
      !WriteFileAtomically(data / "mime" / "packages" / (std::string(kAppId) + ".xml"), kMimeXml,
                           error)) {
    return false;
  }
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=" +
      DesktopString(name) +
      "\n"
      "GenericName=QWK Mail Reader\n"
      "Comment=Read and answer the mail of bulletin boards offline\n"
      "Exec=" +
      ExecArgument(path) +
      " %f\n"
      "TryExec=" +
      DesktopString(path) +
      "\n"
      "Icon=" +
      std::string(kAppId) +
      "\n"
      "Terminal=false\n"
      "MimeType=" +
      std::string(kQwkMimeType) +
      ";\n"
      "Categories=Network;Email;\n"
      "Keywords=QWK;BBS;offline;mail;\n";
  if (!WriteFileAtomically(data / "applications" / (id + ".desktop"), entry, error)) return false;
  const std::string group = GroupId(m_group);
  std::string menu(kMenuHead);
  menu += "    <Name>" + XmlText(group) + "</Name>\n";
  menu += "    <Directory>" + XmlText(group) + ".directory</Directory>\n";
  menu += "    <Include>\n      <Filename>" + XmlText(id) + ".desktop</Filename>\n    </Include>\n";
  menu += kMenuTail;
  if (!WriteFileAtomically(
          m_dirs.config / "menus" / "applications-merged" / (group + "--" + id + ".menu"), menu,
          error)) {
    return false;
  }
  if (!SetDefaultApplication(m_dirs.config / "mimeapps.list", kQwkMimeType, id + ".desktop")) {
    error = (m_dirs.config / "mimeapps.list").string() + ": cannot be written";
    return false;
  }
  m_lastItem = id + ".desktop";
  if (runDatabaseTools) {
    // The caches are a help to the desktop, not a condition: a failure of
    // either leaves the files above in place and still counts as done.
    RunQuietly({"update-mime-database", (data / "mime").string()});
    RunQuietly({"update-desktop-database", (data / "applications").string()});
  }
  return true;
}

}  // namespace tazlon::progman
