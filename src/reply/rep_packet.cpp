/*
 * Packs a board's replies and attached files into a reply packet and reads such packets back.
 * BuildRepPacket drives the packing: it scans the reply file, gathers the files, writes the packet
 * under a temporary name, has VerifyRepPacket read it back, and only then renames it over the old
 * one. Extract is the reading path shared by VerifyRepPacket, which compares bytes, and
 * ListRepFile, which lists replies. The profile section kAttachSection ties the steps together:
 * AttachFile adds entries, BuildPackList turns them into files, and MarkAttachmentsPacked settles
 * their values once the packet stands.
 */
#include "reply/rep_packet.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/c_file.h"
#include "core/file_util.h"
#include "core/no_case.h"
#include "core/paths.h"
#include "core/settings.h"
#include "packet/bbs_profiles.h"
#include "packet/board_extensions.h"
#include "reply/reply_file.h"
#include "reply/reply_header.h"
#include "zip/unzip.h"

namespace tazlon {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAttachKeyRoom = 1536;  // the "Ata" key list

bool EndsWithNoCase(std::string_view s, std::string_view end) {
  // The size test comes first because the subtraction would wrap for a name shorter than the
  // ending.
  return s.size() >= end.size() && EqualNoCase(s.substr(s.size() - end.size()), end);
}

// An empty file gives an empty string, while nullopt means it could not be opened or read, so
// callers can tell the two apart.
std::optional<std::string> ReadBytes(const fs::path& p) {
  CFile f(std::fopen(p.c_str(), "rb"));
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[16384];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells a whole read
  // from a partial one.
  if (std::ferror(f.get())) return std::nullopt;
  return bytes;
}

bool IsAttached(const ProfileFile& profile, std::string_view name) {
  for (const auto& key : profile.KeyList(kAttachSection, kAttachKeyRoom))
    if (EqualNoCase(key, name)) return true;
  return false;
}

// Removes every spelling of `name` in `dir` but `keep`.
void RemoveOtherSpellings(const fs::path& dir, std::string_view name, const fs::path& keep) {
  std::error_code ec;
  // Matches are collected first and deleted afterwards, so the directory does not change under the
  // iterator.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // An empty `keep` equals no entry's path, so passing {} removes every spelling.
    if (it->path() != keep && EqualNoCase(it->path().filename().string(), name))
      doomed.push_back(it->path());
  }
  for (const auto& p : doomed) fs::remove(p, ec);
}

// Notes what the extractor says instead of showing it.
class NotePrompter : public Prompter {
 public:
  // Answers at once, so unpacking never waits for the user: Ok to a plain notice, No to any other
  // choice. Several messages are joined with "; ", and line breaks become blanks because Extract
  // puts the notes into a one-line damage sentence.
  Answer Show(const Box& box) override {
    if (!m_notes.empty()) m_notes += "; ";
    m_notes += box.text;
    for (char& c : m_notes)
      if (c == '\n') c = ' ';
    return box.buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  }
  void pump() override {}
  const std::string& notes() const { return m_notes; }

 private:
  std::string m_notes;
};

// A private directory that goes away with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ec;
    // mkdtemp overwrites the six X's in place, so it needs a writable string. When it fails, the
    // path stays empty, which callers have to test before using the directory.
    std::string tmpl = (fs::temp_directory_path(ec) / "tazlon-rep.XXXXXX").string();
    if (const char* made = ::mkdtemp(tmpl.data())) m_path = made;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  // A copy would delete the same directory a second time, possibly while the other object still
  // uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// An archive normally starts with a local file header (PK 03 04); one without entries starts with
// the end record (PK 05 06). A file that cannot be opened or is shorter than four bytes counts as
// no ZIP, and Extract then tries to read it as a bare reply file.
bool LooksLikeZip(const fs::path& file) {
  CFile f(std::fopen(file.c_str(), "rb"));
  char sig[4] = {};
  if (!f || std::fread(sig, 1, 4, f.get()) != 4) return false;
  return std::memcmp(sig, "PK\x03\x04", 4) == 0 || std::memcmp(sig, "PK\x05\x06", 4) == 0;
}

// The reply file inside a reply packet (or the file itself), and what is wrong.
struct Extracted {
  ReplyListing listing;
  std::optional<std::string> bytes;
  std::string headers;  // the packet's HEADERS.DAT, if it holds one
};

// Keeps one rule its callers lean on: when `listing.damage` is empty, `bytes` is set. The reverse
// does not hold, since a damaged archive may still yield a readable reply file, and then both are
// filled. The first problem found is the one kept.
Extracted Extract(const fs::path& file) {
  Extracted e;
  if (!LooksLikeZip(file)) {
    e.bytes = ReadBytes(file);
    if (!e.bytes) e.listing.damage = "the file cannot be read";
    return e;
  }
  e.listing.isArchive = true;
  ScratchDir scratch;
  if (scratch.path().empty()) {
    e.listing.damage = "no temporary directory to unpack into";
    return e;
  }
  NotePrompter notes;
  const ZipResult r = UnzipArchive(file, scratch.path(), notes);
  std::vector<std::string> messageFiles;
  std::error_code ec;
  for (fs::directory_iterator it(scratch.path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    e.listing.members.push_back(name);
    if (EndsWithNoCase(name, ".MSG")) messageFiles.push_back(name);
  }
  // Directory order is unspecified; sorting makes the listing, and the choice of messageFiles[0],
  // the same on every run.
  std::sort(e.listing.members.begin(), e.listing.members.end());
  std::sort(messageFiles.begin(), messageFiles.end());
  // No return here: whatever was unpacked before the error is still listed.
  if (r != ZipResult::kOk) {
    e.listing.damage =
        "the archive is damaged: " + (notes.notes().empty() ? ZipResultText(r) : notes.notes());
  }
  if (messageFiles.empty()) {
    if (e.listing.damage.empty()) e.listing.damage = "the packet holds no reply file (*.MSG)";
    return e;
  }
  if (messageFiles.size() > 1 && e.listing.damage.empty()) {
    e.listing.damage = "the packet holds " + std::to_string(messageFiles.size()) +
                       " reply files; only " + messageFiles[0] + " is listed";
  }
  e.listing.replyFile = messageFiles[0];
  e.bytes = ReadBytes(scratch.path() / messageFiles[0]);
  // A missing or unreadable HEADERS.DAT is not damage; `headers` just stays empty.
  if (const fs::path h = FindFileNoCase(scratch.path(), kRepHeadersName); !h.empty())
    e.headers = ReadBytes(h).value_or("");
  if (!e.bytes && e.listing.damage.empty()) e.listing.damage = "the reply file cannot be read";
  return e;
}

}  // namespace

// --- Attaching -------------------------------------------------------------------------

std::optional<std::string> AttachFile(const fs::path& file, const fs::path& workDir,
                                      std::string_view bbsId, ProfileFile& profile,
                                      Prompter& prompter) {
  std::error_code ec;
  std::uint64_t length = 0;
  {
    // Opening the file proves it can be read before anything is changed. The regular-file test is
    // needed as well, because on some systems fopen also opens a directory for reading. The inner
    // scope closes the handle before the copy starts.
    CFile f(std::fopen(file.c_str(), "rb"));
    if (!f || !fs::is_regular_file(file, ec)) {
      prompter.ErrorBoxPath("Opening File:\n ", file);
      return std::nullopt;
    }
    length = fs::file_size(file, ec);
  }
  // The name the packet carries: the ZIP writer stores names in upper case,
  // and the attachment line ends a name at its first space.
  std::string name = file.filename().string();
  // Only ASCII letters are raised; other bytes stay as they are. For example, "my notes.txt"
  // becomes "MY_NOTES.TXT".
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ') c = '_';
  }
  const bool again = IsAttached(profile, name);
  // Replacing a file already attached adds no entry, so it is allowed even when the limit is
  // reached.
  if (!again &&
      static_cast<int>(profile.KeyList(kAttachSection, kAttachKeyRoom).size()) >= kMaxAttachments) {
    prompter.ErrorBoxPath("Too many files attached (6 at most):\n ", name);
    return std::nullopt;
  }
  const fs::path taken = FindFileNoCase(workDir, name);
  // The packet's own names are refused even when no such file exists yet. Any other existing file
  // blocks the name unless the profile already lists it as an attachment.
  if (EqualNoCase(name, ReplyFileName(bbsId)) || EqualNoCase(name, kAttxrefName) ||
      EqualNoCase(name, "FLAG.OK") || (!taken.empty() && !again)) {
    prompter.ErrorBoxPath("Name taken in the work directory:\n ", name);
    return std::nullopt;
  }
  const fs::path target = workDir / name;
  // When the file attached is already the work directory's copy, there is nothing to copy.
  // Otherwise the copy is made under a .NEW name, so a copy that fails partway leaves the earlier
  // attachment intact.
  if (!fs::equivalent(file, target, ec)) {
    fs::path temp = workDir / (name + ".NEW");
    if (!CopyFileInPieces(file, temp, prompter)) return std::nullopt;
    // Removes an older copy spelled differently, such as "notes.txt" beside "NOTES.TXT". This has
    // to follow the copy, since the older file may itself be the source.
    if (!taken.empty() && taken != target) fs::remove(taken, ec);
    fs::rename(temp, target, ec);
    if (ec) {
      fs::remove(temp, ec);
      prompter.ErrorBoxPath("Writing File:\n ", target);
      return std::nullopt;
    }
  }
  // Recorded only once the file is in place, so a failed copy or rename leaves no new entry
  // behind.
  profile.PutString(kAttachSection, name, kAttachInWork);
  return AttachMarker(name, length);
}

// --- Packing ---------------------------------------------------------------------------

std::string BuildRepHeadersDat(std::string_view bytes) {
  std::string out;
  const ReplyScan scan = ScanReplies(bytes);
  for (const ReplyRecord& rec : scan.records) {
    // `offset` points at the reply's header block and the text starts one block later. With
    // 128-byte blocks, a first reply at offset 128 that spans 3 blocks has its text at 256, 2 *
    // 128 = 256 bytes long.
    const auto at = static_cast<std::size_t>(rec.offset) + kQwkBlockSize;
    // substr throws when the start lies past the end of the bytes; a start exactly at the end just
    // gives an empty text.
    if (at > bytes.size()) break;
    const std::string_view text =
        bytes.substr(at, std::size_t{rec.blocks > 0 ? rec.blocks - 1 : 0} * kQwkBlockSize);
    // The lines WithLongHeaderLines put in front of the text.
    const QwkeLines lines = ParseQwkeLines(text, false);
    // Only names the header had to cut get a line: one of 25 characters is skipped, one of 26 is
    // written.
    const bool longTo = lines.to.size() > qwk::kNameWidth;
    const bool longSubject = lines.subject.size() > qwk::kNameWidth;
    if (!longTo && !longSubject) continue;
    char name[24];
    // The longest result is 16 hexadecimal digits plus "[", "]", CR, LF and the terminator, 21
    // bytes in all. Offset 128 gives "[80]".
    std::snprintf(name, sizeof name, "[%llx]\r\n", static_cast<unsigned long long>(rec.offset));
    out += name;
    if (longTo) out += "To: " + lines.to + "\r\n";
    if (longSubject) out += "Subject: " + lines.subject + "\r\n";
    out += "\r\n";
  }
  return out;
}

std::vector<fs::path> BuildPackList(const fs::path& workDir, std::string_view bbsId,
                                    const ProfileFile& profile, Prompter& prompter) {
  std::vector<fs::path> files = {FindReplyFile(workDir, bbsId)};
  std::error_code ec;
  // A cross-reference left from an earlier packet never travels on its own.
  RemoveOtherSpellings(workDir, kAttxrefName, {});
  const auto keys = profile.KeyList(kAttachSection, kAttachKeyRoom);
  if (keys.empty()) return files;

  const fs::path xref = workDir / kAttxrefName;
  std::string lines;
  for (const auto& key : keys) lines += key + "," + key + "\r\n";
  CFile f(std::fopen(xref.c_str(), "wb"));
  bool ok = f && std::fwrite(lines.data(), 1, lines.size(), f.get()) == lines.size();
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. release()
  // gives up the handle so that CFile does not close it again, and `ok` is tested last so that the
  // file is closed even after a short write.
  ok = f && std::fclose(f.release()) == 0 && ok;
  if (!ok) {
    prompter.ErrorBoxPath("Writing File:\n ", xref);
    return {};
  }
  files.push_back(xref);
  for (const auto& key : keys) {
    // The work directory's copy wins; a path stored in the profile is used only when there is
    // none. If neither gives a path, an entry under the work directory is still added, so the list
    // matches ATTXREF.DAT key for key.
    fs::path p = FindFileNoCase(workDir, key);
    const std::string value = profile.GetString(kAttachSection, key);
    if (p.empty() && !value.empty() && value != kAttachInWork) p = value;
    files.push_back(p.empty() ? workDir / key : p);
  }
  return files;
}

void MarkAttachmentsPacked(ProfileFile& profile) {
  ProfileEntries entries = profile.ReadSection(kAttachSection);
  bool change = false;
  for (auto& [key, value] : entries) {
    if (value != kAttachInWork) {
      value = kAttachInWork;
      change = true;
    }
  }
  // The section is written back only if some value really changed.
  if (change) profile.WriteSection(kAttachSection, entries);
}

// Damage found while unpacking is reported first. Only without it are the bytes compared, and
// `e.bytes` can then be dereferenced because Extract sets it whenever it reports no damage.
bool VerifyRepPacket(const fs::path& rep, const fs::path& replyFile, Prompter& prompter) {
  Extracted e = Extract(rep);
  std::string problem = e.listing.damage;
  if (problem.empty()) {
    auto want = ReadBytes(replyFile);
    if (!want)
      problem = "the reply file cannot be read";
    else if (*want != *e.bytes)
      problem = "it does not hold the replies of the work directory";
  }
  if (problem.empty()) return true;
  // The path is the file system's (UTF-8); the problem is plain ASCII.
  Box box{kCaptionError, PathText("Can't pack file ", rep, " - " + problem), Buttons::Ok,
          Icon::Error, 1};
  box.utf8 = true;
  prompter.Show(box);
  return false;
}

RepOutcome BuildRepPacket(const RepJob& job, Prompter& prompter) {
  const fs::path replyFile = FindReplyFile(job.workDir, job.bbsId);
  const std::string repName = ReplyPacketName(job.bbsId);
  const fs::path rep = job.upDir / repName;
  std::error_code ec;
  const ReplyScan scan = ScanReplyFile(replyFile);
  // A reply file without records counts as empty only if the scan found no damage. A damaged one
  // must not lead to the existing packet being deleted.
  if (scan.records.empty() && !scan.damaged()) {
    RemoveOtherSpellings(job.upDir, repName, {});
    return RepOutcome::kRemoved;
  }
  MakeDirectories(job.upDir.string());
  // The new packet is made beside the old one and takes its place only when
  // it reads back whole.
  const fs::path temp = job.upDir / ("~" + repName.substr(0, repName.size() - 4) + ".TMP");
  if (job.noCompress) {
    if (!CopyFileInPieces(replyFile, temp, prompter)) return RepOutcome::kFailed;
  } else {
    const std::vector<fs::path> files =
        job.profile ? BuildPackList(job.workDir, job.bbsId, *job.profile, prompter)
                    : std::vector<fs::path>{replyFile};
    if (files.empty()) return RepOutcome::kFailed;
    std::vector<std::string> list;
    bool headersTaken = false;  // an attached file of that name goes as it is
    for (const auto& f : files) {
      list.push_back(f.string());
      headersTaken = headersTaken || EqualNoCase(f.filename().string(), kRepHeadersName);
    }
    // The whole names for the board, in a scratch directory: the work
    // directory's HEADERS.DAT is the packet's own. An archive already full
    // (six attachments) goes without it: the lines in the texts remain.
    headersTaken = headersTaken || list.size() >= static_cast<std::size_t>(kMaxZipFiles);
    // Declared outside the block below because the directory must live until ZipFiles has read
    // HEADERS.DAT from it; it is removed when this branch ends.
    std::optional<ScratchDir> headersDir;
    const std::string headers =
        headersTaken ? std::string() : BuildRepHeadersDat(ReadBytes(replyFile).value_or(""));
    if (!headers.empty()) {
      headersDir.emplace();
      const fs::path h = headersDir->path() / kRepHeadersName;
      CFile f(headersDir->path().empty() ? nullptr : std::fopen(h.c_str(), "wb"));
      bool ok = f && std::fwrite(headers.data(), 1, headers.size(), f.get()) == headers.size();
      ok = f && std::fclose(f.release()) == 0 && ok;
      if (!ok) {
        prompter.ErrorBoxPath("Writing File:\n ", h);
        return RepOutcome::kFailed;
      }
      list.push_back(h.string());
    }
    std::string path = temp.string();
    ZipCreateContext context{prompter, job.workDir, job.progress};
    if (ZipFiles(path, list, context) != ZipResult::kOk) {
      fs::remove(path, ec);
      return RepOutcome::kFailed;
    }
  }
  // Up to this point the previous packet is untouched, so a failure here costs only the temporary
  // file.
  if (!VerifyRepPacket(temp, replyFile, prompter)) {
    fs::remove(temp, ec);
    return RepOutcome::kFailed;
  }
  fs::rename(temp, rep, ec);
  if (ec) {
    fs::remove(temp, ec);
    prompter.ErrorBoxPath("Writing File:\n ", rep);
    return RepOutcome::kFailed;
  }
  // Has to follow the rename, with the new packet passed as the one to keep.
  RemoveOtherSpellings(job.upDir, repName, rep);
  // Comes last because BuildPackList may still need the stored paths: had they been replaced
  // before a failure, the next attempt could not find files that lie outside the work directory.
  if (job.profile) MarkAttachmentsPacked(*job.profile);
  return RepOutcome::kMade;
}

// --- Reading back ------------------------------------------------------------------------

ReplyListing ListReplyBytes(std::string_view bytes) {
  ReplyListing l;
  const ReplyScan scan = ScanReplies(bytes);
  l.bbsId = scan.bbsId;
  l.id = scan.id;
  l.tooMany = scan.tooMany;
  l.damage = scan.damage;
  for (const ReplyRecord& rec : scan.records) {
    const auto at = static_cast<std::size_t>(rec.offset);
    const QwkHeader h = QwkHeader::FromBytes(bytes.data() + at);
    ListedReply r;
    r.offset = rec.offset;
    r.blocks = rec.blocks;
    r.conference = h.Conference();
    r.number = h.FieldTrimmed(qwk::kNumberOffset, qwk::kNumberWidth);
    // Strips leading blanks: "  12" has its first other character at 2, so two characters go and
    // "12" remains. A field with nothing but blanks ends up empty.
    r.number.erase(0, r.number.find_first_not_of(' ') == std::string::npos
                          ? r.number.size()
                          : r.number.find_first_not_of(' '));
    r.to = h.FieldTrimmed(qwk::kToOffset, qwk::kNameWidth);
    r.from = h.FieldTrimmed(qwk::kFromOffset, qwk::kNameWidth);
    r.subject = h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth);
    r.isPrivate = h.Status() == '*';
    r.reference = h.FieldTrimmed(qwk::kReferenceOffset, qwk::kReferenceWidth);
    const std::string_view text =
        bytes.substr(at + kQwkBlockSize, std::size_t{rec.blocks - 1} * kQwkBlockSize);
    r.attachment = AttachMarkerName(text).value_or("");
    l.replies.push_back(std::move(r));
  }
  return l;
}

ReplyListing ListRepFile(const fs::path& file) {
  Extracted e = Extract(file);
  // Without reply bytes there is nothing to scan, so the caller gets the member names and the
  // damage alone.
  if (!e.bytes) return e.listing;
  ReplyListing l = ListReplyBytes(*e.bytes);
  if (!e.headers.empty()) {
    const std::vector<HeaderSection> sections = ParseHeadersDat(e.headers);
    for (ListedReply& r : l.replies) {
      // Sections are matched by header offset, not by order: "[80]" belongs to the reply at offset
      // 128. Replies without a section keep their whole names empty, and the header's cut fields
      // are left as they are either way.
      if (const HeaderSection* s = FindSection(sections, static_cast<std::uint32_t>(r.offset))) {
        r.wholeTo = s->to;
        r.wholeSubject = s->subject;
      }
    }
  }
  l.isArchive = e.listing.isArchive;
  l.members = std::move(e.listing.members);
  l.replyFile = std::move(e.listing.replyFile);
  // Both levels can report a problem; the packet's comes first, then the reply file's, joined by
  // "; ".
  if (!e.listing.damage.empty()) {
    l.damage = l.damage.empty() ? e.listing.damage : e.listing.damage + "; " + l.damage;
  }
  return l;
}

}  // namespace tazlon
