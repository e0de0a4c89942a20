#include "packet/board_extensions.h"

#include <algorithm>

#include "core/no_case.h"

namespace tazlon {
namespace {

constexpr unsigned char kLineEnd = 0xE3;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\0'))
    s.remove_suffix(1);
  return s;
}

std::string Kept(std::string_view value) {
  return std::string(value.substr(0, kLongFieldLimit));
}

// Walks an INI-like text: `section` is called with each "[name]", `entry`
// with each key and value of the current section. Lines without a key are
// passed over.
template <typename OnSection, typename OnEntry>
void WalkIni(std::string_view text, OnSection section, OnEntry entry) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      section(close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1));
      continue;
    }
    const std::size_t sep = line.find_first_of(":=");
    if (sep == std::string_view::npos || sep == 0) continue;
    entry(Trim(line.substr(0, sep)), Trim(line.substr(sep + 1)));
  }
}

bool ParseHex(std::string_view s, std::uint32_t& value) {
  s = Trim(s);
  if (s.empty() || s.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  value = v;
  return true;
}

bool IsTrue(std::string_view v) {
  return EqualNoCase(v, "true") || EqualNoCase(v, "yes") || v == "1";
}

}  // namespace

bool Utf8SequenceAt(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size()) return false;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  return (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80;
}

std::vector<HeaderSection> ParseHeadersDat(std::string_view bytes) {
  std::vector<HeaderSection> sections;
  HeaderSection* current = nullptr;
  WalkIni(
      bytes,
      [&](std::string_view name) {
        std::uint32_t offset = 0;
        if (!ParseHex(name, offset)) {
          current = nullptr;
          return;
        }
        sections.push_back(HeaderSection{});
        current = &sections.back();
        current->offset = offset;
      },
      [&](std::string_view key, std::string_view value) {
        if (!current) return;
        if (EqualNoCase(key, "Utf8")) {
          current->utf8 = IsTrue(value);
        } else if (EqualNoCase(key, "Subject")) {
          current->subject = Kept(value);
        } else if (EqualNoCase(key, "To")) {
          current->to = Kept(value);
        } else if (EqualNoCase(key, "Sender")) {
          current->from = Kept(value);
        } else if (EqualNoCase(key, "From")) {
          if (current->from.empty()) current->from = Kept(value);
        } else if (EqualNoCase(key, "Message-ID")) {
          current->messageId = Kept(value);
        } else if (EqualNoCase(key, "PollAnswer")) {
          if (current->pollAnswers.size() < kMaxPollAnswers)
            current->pollAnswers.push_back(Kept(value));
        }
      });
  // Boards write the sections in file order; sort only when one did not.
  auto byOffset = [](const HeaderSection& a, const HeaderSection& b) {
    return a.offset < b.offset;
  };
  if (!std::is_sorted(sections.begin(), sections.end(), byOffset))
    std::stable_sort(sections.begin(), sections.end(), byOffset);
  return sections;
}

const HeaderSection* FindSection(const std::vector<HeaderSection>& sections, std::uint32_t offset) {
  auto it = std::lower_bound(sections.begin(), sections.end(), offset,
                             [](const HeaderSection& s, std::uint32_t o) { return s.offset < o; });
  return it != sections.end() && it->offset == offset ? &*it : nullptr;
}

QwkeLines ParseQwkeLines(std::string_view text, bool utf8) {
  QwkeLines out;
  std::size_t p = 0;
  bool any = false;
  while (p < text.size()) {
    // The line [p, end) and where the next one starts.
    std::size_t end = p;
    while (end < text.size()) {
      const auto b = static_cast<unsigned char>(text[end]);
      if (b == '\n' || b == '\r') break;
      if (b == kLineEnd && !(utf8 && Utf8SequenceAt(text, end))) break;
      ++end;
    }
    std::size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() &&
        (text[next] == '\n' || static_cast<unsigned char>(text[next]) == kLineEnd))
      ++next;
    const std::string_view line = text.substr(p, end - p);
    if (line.empty() || Trim(line).empty()) {
      if (any) out.length = next;  // the empty line after them
      break;
    }
    std::string* field = nullptr;
    std::size_t keyLength = 0;
    if (StartsWithNoCase(line, "To:")) {
      field = &out.to;
      keyLength = 3;
    } else if (StartsWithNoCase(line, "From:")) {
      field = &out.from;
      keyLength = 5;
    } else if (StartsWithNoCase(line, "Subject:")) {
      field = &out.subject;
      keyLength = 8;
    }
    if (!field) break;
    *field = Kept(Trim(line.substr(keyLength)));
    any = true;
    out.length = next;
    p = next;
    if (end == next) break;  // no line end: the text ended
  }
  return out;
}

namespace {

// The number after `prefix` in a key such as "PollAnswer3": 0 for the bare
// prefix, -1 when the key is something else.
long NumberedKey(std::string_view key, std::string_view prefix) {
  if (!StartsWithNoCase(key, prefix)) return -1;
  const std::string_view digits = key.substr(prefix.size());
  if (digits.size() > 4) return -1;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Numbered lines in the order of their numbers (a board writes them in order;
// equal numbers keep the file's order).
void PutNumbered(std::vector<std::pair<long, std::string>>& lines, std::vector<std::string>& out) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& line : lines) out.push_back(std::move(line.second));
  lines.clear();
}

}  // namespace

std::vector<Poll> ParseVotingDat(std::string_view bytes) {
  std::vector<Poll> polls;
  Poll* current = nullptr;
  std::uint32_t marker = 0;  // the offset section just before, 0 when none
  std::vector<std::pair<long, std::string>> answers, comments;
  auto finish = [&] {
    if (!current) return;
    PutNumbered(answers, current->answers);
    PutNumbered(comments, current->comments);
  };
  WalkIni(
      bytes,
      [&](std::string_view name) {
        finish();
        current = nullptr;
        std::uint32_t offset = 0;
        const bool isMarker = ParseHex(name, offset);
        const std::uint32_t before = marker;
        marker = isMarker ? offset : 0;
        if (!StartsWithNoCase(name, "poll:")) return;
        polls.push_back(Poll{});
        current = &polls.back();
        current->id = Kept(Trim(name.substr(5)));
        current->offset = before;
      },
      [&](std::string_view key, std::string_view value) {
        marker = 0;  // an offset section with lines of its own names nothing
        if (!current) return;
        long n = -1;
        if (EqualNoCase(key, "Subject")) {
          current->question = Kept(value);
        } else if (EqualNoCase(key, "Sender") || EqualNoCase(key, "From")) {
          if (current->sender.empty()) current->sender = Kept(value);
        } else if (EqualNoCase(key, "Utf8")) {
          current->utf8 = IsTrue(value);
        } else if ((n = NumberedKey(key, "PollAnswer")) >= 0) {
          if (answers.size() < kMaxPollAnswers) answers.emplace_back(n, Kept(value));
        } else if ((n = NumberedKey(key, "Comment")) >= 0) {
          if (comments.size() < kMaxPollAnswers) comments.emplace_back(n, Kept(value));
        }
      });
  finish();
  return polls;
}

const Poll* PollAtOffset(const std::vector<Poll>& polls, std::uint32_t offset) {
  if (offset == 0) return nullptr;
  for (const Poll& poll : polls)
    if (poll.offset == offset) return &poll;
  return nullptr;
}

std::string PollText(const Poll& poll) {
  const char end = poll.utf8 ? '\n' : static_cast<char>(kLineEnd);
  std::string text = poll.question;
  text += end;
  text += end;
  for (const std::string& comment : poll.comments) {
    text += comment;
    text += end;
  }
  if (!poll.comments.empty()) text += end;
  for (std::size_t i = 0; i < poll.answers.size(); ++i) {
    text += std::to_string(i + 1) + ". " + poll.answers[i];
    text += end;
  }
  return text;
}

}  // namespace tazlon
