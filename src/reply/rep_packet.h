// The reply packet <BBSID>.REP: what the user uploads to the board. A ZIP
// archive (or, with the board's `NoCompress`, a plain copy of the reply file)
// holding the reply file and, when files were attached, ATTXREF.DAT and the
// attached files.
//
// Attachments: the profile's "Ata" section names them (file name = "WORK", or
// the file's own path as older reply sets kept it). A file is copied into the
// work directory the moment it is attached, so the work directory alone holds
// everything the packet needs, and a packet that could not be made can be
// made again at the next close. ATTXREF.DAT lists one attached file a line:
// "NAME,NAME" CR LF.
//
// Current boards: a reply whose addressee or subject is longer than the
// header's 25 characters carries them whole in "To:"/"Subject:" lines at the
// start of its text; the packet also holds a HEADERS.DAT that gives them as
// Synchronet reads it: one section a reply, named by the offset of its
// header in the reply file in hexadecimal ("[80]" the first), "To: " and
// "Subject: " lines in the reply code page. (A plain copy of the reply file
// carries the lines only.)
//
// Reading back: ListRepFile reads a reply packet, or a bare reply file, with
// the reader's own extractor and tells every reply in it, or what is damaged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"
#include "core/profile_file.h"
#include "core/prompter.h"
#include "zip/zip_create.h"

namespace tazlon {

// The reply file and ATTXREF.DAT take two of the archive's 8 places.
inline constexpr int kMaxAttachments = kMaxZipFiles - 2;

// --- Attaching -----------------------------------------------------------------
// AttachFile: copies `file` into `workDir` under its bare name, records it in
// the profile's "Ata" section (value "WORK") and returns its attachment line.
// Refused, with nothing changed, when the file cannot be opened ("Opening
// File:\n " with its path), when it would be a seventh attached file (the
// archive holds 8 files), or when its name is taken in the work directory by
// a file that is not an attachment (the packet's own files, the reply file).
// Attaching a file of a name already attached replaces it.
std::optional<std::string> AttachFile(const std::filesystem::path& file,
                                      const std::filesystem::path& workDir, std::string_view bbsId,
                                      ProfileFile& profile, Prompter& prompter);

// --- Packing -------------------------------------------------------------------
// The files of the reply packet: the reply file, then, when "Ata" lists any
// file, ATTXREF.DAT (written anew in the work directory) and each attached
// file (its copy in the work directory; else the path the profile gives).
// Empty after an error box when ATTXREF.DAT cannot be written.
std::vector<std::filesystem::path> BuildPackList(const std::filesystem::path& workDir,
                                                 std::string_view bbsId, const ProfileFile& profile,
                                                 Prompter& prompter);

// After the packet was made and read back: every "Ata" value becomes "WORK"
// (the packet now carries the file; unpacking it puts the file in the work
// directory). Nothing in the profile changes before that.
void MarkAttachmentsPacked(ProfileFile& profile);

// The HEADERS.DAT of a reply file's bytes; empty when no reply needs one.
std::string BuildRepHeadersDat(std::string_view replyFileBytes);
inline constexpr std::string_view kRepHeadersName = "HEADERS.DAT";

struct RepJob {
  std::filesystem::path workDir;
  std::filesystem::path upDir;
  std::string bbsId;
  bool noCompress = false;         // the board's `NoCompress`: a plain copy of the reply file
  ProfileFile* profile = nullptr;  // the board's profile (attachments); none: no attachments
  ArchiveProgress* progress = nullptr;
};

enum class RepOutcome {
  kMade,     // <BBSID>.REP written and read back
  kRemoved,  // no replies: the board's reply packet was deleted
  kFailed,   // the user has been told; the work directory must be kept
};

// BuildRepPacket: what the close does with the board's replies when they
// changed. No replies: the reply packet is deleted. `NoCompress`: the reply
// file is copied. Otherwise ZipFiles packs the pack list. The packet is then
// read back with the reader's own extractor (VerifyRepPacket) and only then
// are the attachments marked packed. Other spellings of the packet's name in
// `upDir` are removed once the new one stands.
RepOutcome BuildRepPacket(const RepJob& job, Prompter& prompter);

// True when `rep` holds the reply file `replyFile` byte for byte (a ZIP read
// with the reader's extractor, or a plain copy). Otherwise shows "Can't pack
// file " with the packet's path and what was found.
bool VerifyRepPacket(const std::filesystem::path& rep, const std::filesystem::path& replyFile,
                     Prompter& prompter);

// --- Reading back ----------------------------------------------------------------
struct ListedReply {
  std::uint64_t offset = 0;
  std::uint32_t blocks = 0;
  std::uint16_t conference = 0;   // bytes 123-124
  std::string number;             // bytes 1..7, trimmed (a reply's conference as text)
  std::string to, from, subject;  // reply code page, trailing blanks removed
  bool isPrivate = false;         // status "*"
  std::string reference;          // trimmed; "" for a new message
  std::string attachment;         // the file named by an attachment line, or ""
  // The whole addressee and subject the packet's HEADERS.DAT gives (reply
  // code page); empty when it gives none.
  std::string wholeTo, wholeSubject;
};

struct ReplyListing {
  bool isArchive = false;
  std::vector<std::string> members;  // the archive's files, as extracted
  std::string replyFile;             // the member holding the replies
  std::string bbsId;                 // block 0
  std::string id;                    // block 0's reply-set id
  std::vector<ListedReply> replies;
  bool tooMany = false;  // more than 256 replies: the first 256 are listed
  std::string damage;    // "" when sound; else a sentence saying what and where
  bool damaged() const { return !damage.empty(); }
};

// Lists a bare reply file in memory.
ReplyListing ListReplyBytes(std::string_view bytes);
// Lists a reply packet or a bare reply file (told apart by the ZIP
// signature). An archive is extracted into a private temporary directory
// that is removed again; an archive that is not sound, that holds no reply
// file or more than one, is damage.
ReplyListing ListRepFile(const std::filesystem::path& file);

}  // namespace tazlon
