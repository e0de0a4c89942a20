// Turning UUencoded or XXencoded text back into the file.
//
// The decoder looks for "begin MODE NAME", recognises the alphabet from the
// first data line and then reads on, skipping what does not look like data:
// message headers, cut lines, part markers and signatures between the parts
// of a file sent over several messages. A line is data when its length
// character announces the line length the first data line set (a full line,
// 62 characters with its line end, and longer when an encoder adds a check
// character), or, for the last short line, when its length is right within 2
// characters. Reading ends at the line that starts with "end".
#pragma once

#include <filesystem>

#include "core/codepage.h"

namespace tazlon {

class Prompter;

// The decode dialog ("Decode File"): shows the encoded file, proposes the
// target and lets the user change it.
class DecodeTargetChooser {
 public:
  virtual ~DecodeTargetChooser() = default;
  // Returns false on Cancel; on OK `target` holds the path to write.
  virtual bool ChooseTarget(const std::filesystem::path& source, std::filesystem::path& target) = 0;
};

// Decodes the encoded text file at `path`. The proposed target is the name
// of the "begin" line, without any directory it may claim, in the encoded
// file's directory. That name comes in UTF-8: plain ASCII and names already
// in UTF-8 as they are, any other read in `nameCodePage` (the packet's code
// page for text collected from messages). Every question and error goes
// through `prompter`; success ends with "File %s\nCreated successfully".
// Returns 1 when the file was created whole, else 0.
//
// Only a regular file is ever replaced: a link (or anything else) standing
// under the target's name is refused like a target that cannot be opened.
// The bytes go to a temporary file in the target's directory that takes the
// target's name when complete; a decoding cut short leaves an existing
// target as it was, and a new one with what was decoded so far.
int DecodeFile(const std::filesystem::path& path, DecodeTargetChooser& chooser, Prompter& prompter,
               int nameCodePage = kCp437);

}  // namespace tazlon
