#include "support/reply_records.h"

#include <cstdlib>

namespace tazlon::test {

std::vector<ReplyRecord> ReadReplyRecords(const std::string& msg) {
  std::vector<ReplyRecord> out;
  if (msg.size() % 128 != 0) return out;
  for (std::size_t at = 128; at + 128 <= msg.size();) {
    ReplyRecord r;
    r.header = msg.substr(at, 128);
    const int blocks = std::atoi(r.header.substr(116, 6).c_str());
    if (blocks < 2 || at + static_cast<std::size_t>(blocks) * 128 > msg.size()) return {};
    r.text = msg.substr(at + 128, static_cast<std::size_t>(blocks - 1) * 128);
    out.push_back(r);
    at += static_cast<std::size_t>(blocks) * 128;
  }
  return out;
}

}  // namespace tazlon::test
