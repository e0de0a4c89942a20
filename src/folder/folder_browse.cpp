#include "folder/folder_browse.h"

#include <algorithm>

#include "core/string_table.h"
#include "folder/engine_error.h"
#include "folder/folder_archive.h"

namespace tazlon::folder {
namespace fs = std::filesystem;

namespace {

constexpr int kTextSearchingFolder = 10;
constexpr int kTextDeleting = 39;
constexpr int kTextSameFolder = 59;
constexpr int kTextEmpty = 66;
constexpr int kTextSkipping = 67;
constexpr int kTextReading = 68;
constexpr int kTextSearching = 69;

std::string Code(int code) {
  return std::to_string(code);
}

// The code a failed change shows: its absolute value plus 1000.
std::string ChangeCode(int code) {
  return std::to_string((code < 0 ? -code : code) + 1000);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

bool ReadCurrent(FolderHandle& h, Prompter& prompter) {
  if (BaseRead(h.base(), h.record().bytes.data()) != 0) {
    prompter.ErrorBoxStr(kTextReading, Code(EngineError));
    return false;
  }
  return true;
}

}  // namespace

uint32_t CurrentPosition(FolderHandle& h) {
  uint32_t pos = 0;
  if (BaseGetPos(h.base(), &pos) != 0) return 0;
  return pos;
}

MoveResult MoveInFolder(FolderHandle& h, int key, Move mode, Prompter& prompter) {
  FolderBase* b = h.base();
  if (BaseRecordCount(b) == 0) {
    prompter.ErrorBoxStr(kTextEmpty, h.name());
    return MoveResult::kEmpty;
  }
  int rc = 0;
  switch (mode) {
    case Move::kNext:
      rc = BaseKeyNext(b, key);
      break;
    case Move::kPrior:
      rc = BaseKeyPrior(b, key);
      break;
    case Move::kLast:
      rc = BaseKeyLast(b, key);
      break;
    case Move::kFirst:
      rc = BaseKeyFirst(b, key);
      break;
    case Move::kStay:
      break;
  }
  if (rc != 0) {
    prompter.ErrorBoxStr(kTextSkipping, Code(EngineError));
    return MoveResult::kFailed;
  }
  if (CurrentPosition(h) == 0) return MoveResult::kPastEnd;
  return ReadCurrent(h, prompter) ? MoveResult::kOk : MoveResult::kFailed;
}

std::string FolderCaption(const FolderRecord& r) {
  std::string area = r.text(kFieldArea);
  while (!area.empty() && area.back() == ' ') area.pop_back();
  std::string caption = area.substr(0, 15) + " - " + r.text(kFieldBbs);
  if (caption.size() < 25) caption.append(25 - caption.size(), ' ');
  return caption;
}

std::string KeyText(const FolderRecord& r, int key) {
  if (key < kBrowseKeyFirst || key >= kFolderKeyCount) return {};
  std::string s = r.text(key);
  if (s.size() > kKeyShown) s.resize(kKeyShown);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool LocateInFolder(FolderHandle& h, int key, std::string_view value, Prompter& prompter) {
  FolderBase* b = h.base();
  if (key < kBrowseKeyFirst || key >= kFolderKeyCount) return false;
  if (BaseRecordCount(b) == 0) {
    prompter.ErrorBoxStr(kTextEmpty, h.name());
    return false;
  }
  // The engine reads the value for the whole field: give it the field's
  // length, the typed bytes zero-filled.
  const FieldDef& f = kFolderFields[key];
  std::string field(f.length, '\0');
  value = value.substr(0, std::min<std::size_t>({value.size(), kKeyTyped, field.size()}));
  std::copy(value.begin(), value.end(), field.begin());
  if (BaseKeySearch(b, key, field.data()) < 0) {
    prompter.ErrorBoxStr(kTextSearching, Code(EngineError));
    return false;
  }
  // Greater than every key: the last message.
  if (CurrentPosition(h) == 0 && BaseKeyLast(b, key) != 0) {
    prompter.ErrorBoxStr(kTextSearching, Code(EngineError));
    return false;
  }
  return ReadCurrent(h, prompter);
}

DeleteResult DeleteCurrent(FolderHandle& h, int key, Prompter& prompter) {
  FolderBase* b = h.base();
  if (BaseDelete(b) != 0) {
    prompter.ErrorBoxStr(kTextDeleting, ChangeCode(EngineError));
    return DeleteResult::kFailed;
  }
  if (BaseRecordCount(b) == 0) return DeleteResult::kEmptied;
  // The record after the deleted one in the record list; after the last,
  // the first.
  if (CurrentPosition(h) == 0 && BaseFirst(b) != 0) {
    prompter.ErrorBoxStr(kTextSkipping, Code(EngineError));
    return DeleteResult::kFailed;
  }
  if (BaseKeyAlign(b, key) != 0) {
    prompter.ErrorBoxStr(kTextSkipping, Code(EngineError));
    return DeleteResult::kFailed;
  }
  return ReadCurrent(h, prompter) ? DeleteResult::kDeleted : DeleteResult::kFailed;
}

bool CopyCurrentTo(FolderHandle& h, const fs::path& targetDir, Prompter& prompter) {
  if (SameName(targetDir.filename().string(), h.name())) {
    prompter.ErrorBoxStr(kTextSameFolder);
    return false;
  }
  FolderRecord record = h.record();
  std::string message;
  std::string damage;
  if (!ReadFolderMessage(h, record, message, &damage)) {
    prompter.ErrorBoxStr(kTextReading, damage);
    return false;
  }
  auto target = FolderHandle::Open(targetDir, CreateMode::kAsk, prompter);
  if (!target) return false;
  const bool ok =
      AppendMessage(*target, std::move(message), record, prompter, kFieldPtr) == AppendResult::kOk;
  return target->Close() && ok;
}

// --- Search -----------------------------------------------------------------------

int FolderSearch::percent() const {
  if (m_total == 0) return 100;
  return static_cast<int>(static_cast<uint64_t>(std::min(m_searched, m_total)) * 99 / m_total) + 1;
}

namespace {

TextMatcher ByBytes(const MessageMatcher& match) {
  return [&match](std::string_view message, bool, int& length) {
    length = 0;
    return match(message);
  };
}

}  // namespace

FindResult FolderSearch::Next(FolderHandle& h, int key, bool restart, const MessageMatcher& match,
                              FolderHit& hit, Prompter& prompter,
                              const std::function<void(int)>& progress) {
  return Next(h, key, restart, ByBytes(match), hit, prompter, progress);
}

FindResult FolderSearch::Next(FolderHandle& h, int key, bool restart, const TextMatcher& match,
                              FolderHit& hit, Prompter& prompter,
                              const std::function<void(int)>& progress) {
  FolderBase* b = h.base();
  auto fail = [&] {
    prompter.ErrorBoxStr(kTextSearchingFolder, h.name());
    return FindResult::kFailed;
  };
  if (restart) {
    m_searched = 0;
    m_total = BaseRecordCount(b);
    if (progress) progress(0);
    if (m_total == 0) return FindResult::kEnd;
    if (BaseKeyFirst(b, key) != 0) return fail();
  } else if (CurrentPosition(h) != 0 && BaseKeyNext(b, key) != 0) {
    return fail();
  }
  FolderRecord& r = h.record();
  std::string message;
  // A walk that sees more records than the folder holds is going round in
  // a damaged index: it ends.
  for (uint32_t seen = 0; CurrentPosition(h) != 0 && seen <= m_total; ++seen) {
    if (BaseRead(b, r.bytes.data()) != 0) return fail();
    ++m_searched;
    if (progress && m_searched % 8 == 7) progress(percent());
    if (ReadFolderMessage(h, r, message)) {
      int length = 0;
      const long at = match(message, r.utf8Text(), length);
      if (at >= 0) {
        if (progress) progress(percent());
        hit.order = m_searched - 1;
        hit.position = CurrentPosition(h);
        hit.record = r;
        hit.message = std::move(message);
        hit.offset = at;
        hit.length = length;
        return FindResult::kFound;
      }
    }
    if (BaseKeyNext(b, key) != 0) return fail();
  }
  m_searched = m_total;
  if (progress) progress(100);
  return FindResult::kEnd;
}

std::vector<FolderHit> FolderFindAll(FolderHandle& h, int key, const MessageMatcher& match,
                                     int* damaged) {
  return FolderFindAll(h, key, ByBytes(match), damaged);
}

std::vector<FolderHit> FolderFindAll(FolderHandle& h, int key, const TextMatcher& match,
                                     int* damaged) {
  std::vector<FolderHit> hits;
  if (damaged) *damaged = 0;
  FolderBase* b = h.base();
  const uint32_t count = BaseRecordCount(b);
  if (count == 0 || BaseKeyFirst(b, key) != 0) return hits;
  FolderRecord r;
  std::string message;
  for (uint32_t order = 0; order < count && CurrentPosition(h) != 0; ++order) {
    if (BaseRead(b, r.bytes.data()) != 0) break;
    if (!ReadFolderMessage(h, r, message)) {
      if (damaged) ++*damaged;
    } else {
      int length = 0;
      if (const long at = match(message, r.utf8Text(), length); at >= 0)
        hits.push_back(FolderHit{order, CurrentPosition(h), r, message, at, length});
    }
    if (BaseKeyNext(b, key) != 0) break;
  }
  return hits;
}

namespace {

// Keeps what an unattended open would have shown.
class NotingPrompter : public Prompter {
 public:
  Answer Show(const Box& box) override {
    if (note.empty()) note = box.text;
    return Answer::No;
  }
  void pump() override {}
  std::string note;
};

}  // namespace

bool GoToRecord(FolderHandle& h, int key, uint32_t position) {
  FolderBase* b = h.base();
  if (position == 0 || BaseSetPos(b, &position) != 0 || BaseKeyAlign(b, key) != 0) return false;
  return BaseRead(b, h.record().bytes.data()) == 0;
}

std::vector<FolderSearchResult> FindInFolders(const fs::path& saveDir, int key,
                                              const TextMatcher& match, FolderHandle* held,
                                              std::vector<std::string>* skipped) {
  std::vector<FolderSearchResult> out;
  for (const std::string& name : ListFolders(saveDir)) {
    std::vector<FolderHit> hits;
    int damaged = 0;
    if (held && held->dir() == saveDir / name) {
      const uint32_t here = CurrentPosition(*held);
      hits = FolderFindAll(*held, key, match, &damaged);
      if (here != 0) GoToRecord(*held, key, here);
    } else {
      NotingPrompter quiet;
      auto h = FolderHandle::OpenRead(saveDir / name, quiet);
      if (!h) {
        if (skipped) skipped->push_back(name + ": " + quiet.note);
        continue;
      }
      hits = FolderFindAll(*h, key, match, &damaged);
    }
    if (damaged > 0 && skipped)
      skipped->push_back(name + ": " + std::to_string(damaged) + " damaged record(s) left out");
    for (FolderHit& hit : hits) out.push_back({name, std::move(hit)});
  }
  return out;
}

}  // namespace tazlon::folder
