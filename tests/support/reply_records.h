// A reply file (<BBSID>.MSG) read without the reply store, the way a QWK door
// reads it: record after record by the block count in each header.
#pragma once

#include <string>
#include <vector>

namespace tazlon::test {

struct ReplyRecord {
  std::string header;  // the 128-byte header
  std::string text;    // the blocks after it
};

// Every record of `msg`; empty when the file's size or a block count does
// not fit (a count under 2 or past the end).
std::vector<ReplyRecord> ReadReplyRecords(const std::string& msg);

}  // namespace tazlon::test
