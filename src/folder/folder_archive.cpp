/*
 * Copies messages of a packet, or one stored reply, into a folder: the text goes to the
 * message-text file and a record describing it goes to the folder base. ArchiveMessages does the
 * work for both packet entry points. It asks FolderAppendOffset once for the starting offset, then
 * walks a list of message indexes, building a record from each header and handing text and record
 * to the append call together. ArchiveReply fills its single record the same way but passes no
 * offset. A folder that has records must be locked before FolderAppendOffset is called, because
 * that call moves the base's current record.
 */
#include "folder/folder_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/busy.h"
#include "core/le.h"
#include "core/limits.h"
#include "core/string_table.h"
#include "folder/block_file.h"

namespace tazlon::folder {
namespace {

constexpr int kTextWriting = 5;

}  // namespace

void FillRecordFromHeader(FolderRecord& record, const QwkHeader& header,
                          std::string_view areaName) {
  const char* b = header.bytes.data();
  // The separators at bytes 10 and 13 are dropped and the year is put first, so the text sorts by
  // date within a century: "03-07-95" becomes "950307".
  const char date[6] = {b[14], b[15], b[8], b[9], b[11], b[12]};
  record.setText(kFieldDate, std::string_view(date, 6));
  record.setText(kFieldFrom, std::string_view(b + 46, 25));
  record.setText(kFieldTo, std::string_view(b + 21, 25));
  record.setText(kFieldSubject, std::string_view(b + 71, 25));
  record.setText(kFieldArea, areaName.substr(0, 14));
}

int FolderAppendOffset(FolderBase* h, int browseKey, uint32_t* offset) {
  const int fd = BaseTextFile(h);
  struct stat st {};
  if (fstat(fd, &st) != 0) return FailCode(errno);
  // Offsets are kept in a signed 32-bit field.
  if (st.st_size > INT32_MAX) return FailCode(EFBIG);
  if (BaseRecordCount(h) > 0) {
    // Fails when the base is not locked; *offset is then left unset, so callers must test the
    // result before using it.
    if (BaseKeyLast(h, browseKey) != 0) return -1;
    *offset = static_cast<uint32_t>(st.st_size);
    return 0;
  }
  // With no records, only a file longer than the leading block can hold texts worth keeping: a
  // length of 640 gives offset 640, while 0 or 128 gets a fresh block and gives 128.
  if (st.st_size > static_cast<off_t>(kLeadingBlockSize)) {
    *offset = static_cast<uint32_t>(st.st_size);
    return 0;
  }
  uint8_t block[kLeadingBlockSize] = {};
  PutU32(block, static_cast<uint32_t>(std::time(nullptr)));
  if (!WriteAll(fd, block, sizeof block, 0)) return FailCode(errno);
  *offset = kLeadingBlockSize;
  return 0;
}

std::vector<int> PacketOrder(const PacketTables& tables) {
  std::vector<int> order;
  // The display order is used only when it covers the whole packet. If 3 of 5 messages are
  // displayed, the result is 0, 1, 2, 3, 4, so the hidden ones are included too.
  if (tables.DisplayCount() == tables.MessageCount()) {
    order.assign(tables.displayOrder.begin(), tables.displayOrder.end());
  } else {
    for (int i = 0; i < tables.MessageCount(); ++i) order.push_back(i);
  }
  return order;
}

ArchiveRun ArchiveMessages(FolderHandle& h, PacketTables& tables, const std::vector<int>& order,
                           std::string_view keyword, Prompter& prompter, int status) {
  ArchiveRun run;
  const int fd = BaseTextFile(h.base());
  struct stat st {};
  const off_t before = fstat(fd, &st) == 0 ? st.st_size : 0;
  uint32_t offset = 0;
  if (FolderAppendOffset(h.base(), kFieldPtr, &offset) != 0) {
    prompter.ErrorBoxStr(kTextWriting, h.name());
    run.failed = static_cast<int>(order.size());
    return run;
  }
  const uint32_t start = offset;
  FolderRecord record;
  std::string message;
  int done = 0;
  FolderBatch batch(h);
  for (std::size_t n = 0; n < order.size(); ++n) {
    const int index = order[n];
    // A bad index counts as one failure and the run goes on. The test comes before the cast and
    // the table access below, which rely on it.
    if (index < 0 || index >= tables.MessageCount()) {
      ++run.failed;
      continue;
    }
    MessageEntry& m = tables.messages[static_cast<std::size_t>(index)];
    const uint8_t* bytes = MessageTextPointer(tables, index);
    // FromBytes needs a whole header block, so a shorter message is counted as failed before
    // anything is read from it.
    if (!bytes || m.size < kQwkBlockSize) {
      ++run.failed;
      continue;
    }
    // Names a current board sent whole in HEADERS.DAT go in front of the text.
    message = MessageWithLongNames(tables, index);
    const QwkHeader header = QwkHeader::FromBytes(bytes);
    // Starting from an empty record keeps fields and status bits of the previous message out of
    // this one.
    record = FolderRecord{};
    FillRecordFromHeader(record, header, AreaNameOf(tables, header.Conference()));
    record.setText(kFieldKeyword, keyword.substr(0, 12));
    record.setText(kFieldBbs, tables.facts.bbsId);
    // With status -1 a message whose flags are 1 is stored as 5; a caller passing 4 gets 4
    // whatever the flags are.
    record.setStatus(static_cast<uint16_t>(status >= 0 ? status : (m.flags | kArchivedFlag)));
    // The text stays as the board sent it; the record says how to read it.
    record.setUtf8Text(IsUtf8Message(tables, index));
    const AppendResult r = AppendMessageAt(h, std::move(message), record, offset, prompter);
    // This message and those not yet tried all count as failed: in a run of 10 that stops at n =
    // 3, 7 are added.
    if (r == AppendResult::kWriteFailed) {
      run.failed += static_cast<int>(order.size() - n);
      break;
    }
    if (r == AppendResult::kOk) {
      m.flags |= kArchivedFlag;
      ++run.archived;
    } else {
      ++run.failed;
    }
    if (++done % 8 == 0) prompter.pump();
  }
  // True only if this run wrote the leading block itself: the first offset was 128 although the
  // file was shorter than that before.
  if (run.archived == 0 && start == kLeadingBlockSize && before < static_cast<off_t>(start)) {
    // Nothing went in: the folder is left as it was found.
    if (ftruncate(fd, before) != 0) return run;
  }
  return run;
}

ArchiveRun ArchivePacket(FolderHandle& h, PacketTables& tables, std::string_view keyword,
                         Prompter& prompter) {
  return ArchiveMessages(h, tables, PacketOrder(tables), keyword, prompter);
}

bool ArchivePersonalMessage(const std::filesystem::path& saveDir, PacketTables& tables, int message,
                            Prompter& prompter) {
  if (OpenFolderCount() > 0) return false;
  auto h = FolderHandle::Open(saveDir / kForMeFolder, CreateMode::kAlways, prompter);
  if (!h) return false;
  const std::string id = tables.facts.bbsId.substr(0, 8);
  const ArchiveRun run = ArchiveMessages(*h, tables, {message}, id, prompter, kArchivedFlag);
  // Close stands first so that it runs even when nothing was archived; a failed close also makes
  // the result false.
  return h->Close() && run.archived == 1;
}

bool ArchiveReply(const std::filesystem::path& saveDir, std::string_view reply,
                  std::string_view bbsId, std::string_view keyword, std::string_view areaName,
                  Prompter& prompter) {
  // The size test guards FromBytes below, which reads a full header block from the start of the
  // reply.
  if (IsBusy() || OpenFolderCount() >= 2 || reply.size() < kQwkBlockSize) return false;
  auto h = FolderHandle::Open(saveDir / kReplyFolder, CreateMode::kAlways, prompter);
  if (!h) return false;
  const QwkHeader header = QwkHeader::FromBytes(reply.data());
  FolderRecord record;
  FillRecordFromHeader(record, header, areaName);
  record.setText(kFieldKeyword, keyword.substr(0, 12));
  record.setText(kFieldBbs, bbsId);
  record.setStatus(kReplyStatus);
  const AppendResult r = AppendMessage(*h, std::string(reply), record, prompter);
  return h->Close() && r == AppendResult::kOk;
}

}  // namespace tazlon::folder
