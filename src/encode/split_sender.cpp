#include "encode/split_sender.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/limits.h"
#include "core/prompter.h"

namespace tazlon {
namespace {

constexpr char kLineEnd = static_cast<char>(kPacketLineEnd);

// The bytes of the file one part carries, and whether more parts follow.
struct Cut {
  std::size_t begin;
  std::size_t end;
  bool more;
};

// Cuts the file as the parts will hold it: each part reads at most 32000
// bytes and stops once its lines reach `limit`, `fixedLines` of them taken by
// the addressee and part lines. A part that is not the last ends after its last
// complete line, and the next part starts again at that line end. A part whose
// read holds no further line end (a line longer than the read) is cut inside
// the line, and the next part goes on from there.
std::vector<Cut> CutFile(std::string_view text, int fixedLines, int limit) {
  std::vector<Cut> cuts;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t readEnd = std::min(text.size(), pos + kSplitReadSize);
    int lines = fixedLines;
    std::size_t lastLineEnd = std::string_view::npos;
    std::size_t i = pos;
    bool full = false;
    for (; i < readEnd; ++i) {
      if (text[i] != '\n') continue;
      lastLineEnd = i;
      if (++lines >= limit) {
        ++i;
        full = true;
        break;
      }
    }
    if ((!full && readEnd == text.size()) || (full && i == text.size())) {
      cuts.push_back({pos, text.size(), false});
      return cuts;
    }
    if (lastLineEnd != std::string_view::npos && lastLineEnd > pos) {
      cuts.push_back({pos, lastLineEnd + 1, true});
      pos = lastLineEnd;
    } else {
      cuts.push_back({pos, readEnd, true});
      pos = readEnd;
    }
  }
}

void AppendFileText(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    if (c == '\r') continue;
    out.push_back(c == '\n' ? kLineEnd : c);
  }
}

}  // namespace

std::vector<SplitPart> SplitIntoParts(std::string_view fileText, const OutgoingReply& reply,
                                      int maxLine) {
  const bool addressee = !reply.addresseeLine.empty();
  const std::size_t lineEnds =
      static_cast<std::size_t>(std::count(fileText.begin(), fileText.end(), '\n'));
  const std::size_t lineCount = lineEnds + 4;
  const bool single = lineCount < static_cast<std::size_t>(std::max(maxLine, 0)) &&
                      fileText.size() < kSingleReplyBytes;
  const int fixedLines = (addressee ? 2 : 0) + (single ? 0 : 1);
  // A part must carry at least one line of its own beside the line end it
  // starts with, whatever MaxLine says.
  const int limit = std::max(maxLine, fixedLines + 2);
  const std::vector<Cut> cuts = CutFile(fileText, fixedLines, limit);
  const std::size_t n = cuts.size();

  std::string subject = reply.subject.substr(0, kSubjectWidth);
  if (subject.size() < kCounterOffset) subject.resize(kCounterOffset, ' ');

  std::vector<SplitPart> parts;
  parts.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    SplitPart part;
    part.subject = subject;
    if (addressee) {
      part.text = reply.addresseeLine;
      part.text += kLineEnd;
      part.text += kLineEnd;
    }
    if (n > 1) {
      char counter[32];
      std::snprintf(counter, sizeof counter, " %03u/%03u ", static_cast<unsigned>(k + 1),
                    static_cast<unsigned>(n));
      part.subject.resize(kCounterOffset);
      part.subject = (part.subject + counter).substr(0, kSubjectWidth);
      char line[40];
      std::snprintf(line, sizeof line, ">>> Part %03u of %03u", static_cast<unsigned>(k + 1),
                    static_cast<unsigned>(n));
      part.text += line;
      part.text += kLineEnd;
    }
    AppendFileText(fileText.substr(cuts[k].begin, cuts[k].end - cuts[k].begin), part.text);
    if (cuts[k].more) {
      part.text += ">>> continue...";
    }
    part.text += kLineEnd;
    parts.push_back(std::move(part));
  }
  return parts;
}

int SplitSender(const std::filesystem::path& path, const OutgoingReply& reply, int maxLine,
                ReplyPartSink& sink, Prompter& prompter) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    prompter.ErrorBoxPath("Opening File:\n ", path);
    return -1;
  }
  const std::vector<SplitPart> parts = SplitIntoParts(text, reply, maxLine);
  int stored = 0;
  for (const SplitPart& part : parts) {
    if (!sink.StorePart(reply, part.subject, part.text)) break;
    ++stored;
    prompter.pump();
  }
  if (stored > 0) sink.PartsStored();
  return stored;
}

}  // namespace tazlon
