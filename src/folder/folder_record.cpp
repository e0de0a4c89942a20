#include "folder/folder_record.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/le.h"

namespace tazlon::folder {

const FieldDef kFolderFields[kFolderFieldCount] = {
    {0, 4, 6, kFieldKeyed | kFieldUnique, "ptr.ndx"},
    {4, 12, 11, kFieldKeyed, "keyw.ndx"},
    {16, 25, 11, kFieldKeyed, "subj.ndx"},
    {41, 25, 11, kFieldKeyed, "from.ndx"},
    {66, 25, 11, kFieldKeyed, "to.ndx"},
    {91, 6, 10, kFieldKeyed, "date.ndx"},
    {97, 8, 11, kFieldKeyed, "bbs.ndx"},
    {105, 16, 10, 0, nullptr},
    {121, 2, 5, 0, nullptr},
    {123, 2, 5, 0, nullptr},
};

int32_t FolderRecord::ptr() const {
  return static_cast<int32_t>(GetU32(bytes.data()));
}
void FolderRecord::setPtr(int32_t v) {
  PutU32(bytes.data(), static_cast<uint32_t>(v));
}
uint16_t FolderRecord::length() const {
  return GetU16(bytes.data() + 121);
}
void FolderRecord::setLength(uint16_t v) {
  PutU16(bytes.data() + 121, v);
}
uint16_t FolderRecord::status() const {
  return GetU16(bytes.data() + 123);
}
void FolderRecord::setStatus(uint16_t v) {
  PutU16(bytes.data() + 123, v);
}
void FolderRecord::setUtf8Text(bool on) {
  const uint16_t s = status();
  setStatus(static_cast<uint16_t>(on ? s | kUtf8TextFlag : s & ~kUtf8TextFlag));
}

std::string FolderRecord::text(int field) const {
  const FieldDef& f = kFolderFields[field];
  const char* p = reinterpret_cast<const char*>(bytes.data() + f.offset);
  return std::string(p, strnlen(p, f.length));
}

void FolderRecord::setText(int field, std::string_view value) {
  const FieldDef& f = kFolderFields[field];
  uint8_t* p = bytes.data() + f.offset;
  std::memset(p, 0, f.length);
  std::size_t n = std::min<std::size_t>(f.length, value.size());
  // A bounded string copy stops at the source's own end (a zero byte).
  std::size_t z = value.substr(0, n).find('\0');
  if (z != std::string_view::npos) n = z;
  std::memcpy(p, value.data(), n);
}

std::string FolderRecordPath(const std::string& dir) {
  std::filesystem::path d(dir);
  std::string name = d.filename().string();
  if (name.empty()) name = d.parent_path().filename().string();
  std::string base = dir;
  if (!base.empty() && base.back() != '/') base += '/';
  return base + name + ".TAZ";
}

}  // namespace tazlon::folder
