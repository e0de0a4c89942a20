// Long random runs of inserts, deletes, replaces, searches and walks (with
// closes, reopens and index rebuilds in between) against a plain in-memory
// model, with the integrity check clean after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <random>

#include "folder/index_file.h"
#include "folder_fixture.h"

namespace tazlon::folder {
namespace {

using test::OpenFolder;

const char* const kTexts[] = {
    "alpha", "Alpha", "ALPHA",     "beta",      "Beta gamma",
    "",      "zeta",  "\xC9t\xE9", "\xE9t\xE9", "a subject that fills 25 b"};
const char* const kDates[] = {"990101", "000101", "260115", "260116", "251231"};

struct Model {
  std::list<uint32_t> order;              // the record list
  std::map<uint32_t, FolderRecord> recs;  // by position

  // Positions in the order of key k: the field by its type, then the position.
  std::vector<uint32_t> ByKey(int k) const {
    const FieldDef& f = kFolderFields[k];
    std::vector<uint32_t> out(order.begin(), order.end());
    std::sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) {
      int c = KeyCompareOf(f.type)(recs.at(a).bytes.data() + f.offset,
                                   recs.at(b).bytes.data() + f.offset, f.length);
      return c != 0 ? c < 0 : a < b;
    });
    return out;
  }
  bool HasPtr(int32_t ptr, uint32_t except = 0) const {
    for (const auto& [pos, r] : recs) {
      if (pos != except && r.ptr() == ptr) return true;
    }
    return false;
  }
};

class Runner {
 public:
  explicit Runner(uint32_t seed) : m_rng(seed) {}

  FolderRecord RandomRecord() {
    FolderRecord r;
    r.setPtr(Pick(-50, 400));
    r.setText(kFieldKeyword, kTexts[Pick(0, 9)]);
    r.setText(kFieldSubject, kTexts[Pick(0, 9)]);
    r.setText(kFieldFrom, kTexts[Pick(0, 9)]);
    r.setText(kFieldTo, kTexts[Pick(0, 4)]);
    r.setText(kFieldDate, kDates[Pick(0, 4)]);
    r.setText(kFieldBbs, kTexts[Pick(0, 9)]);
    r.setText(kFieldArea, "Area");
    r.setLength(static_cast<uint16_t>(Pick(128, 5000)));
    r.setStatus(static_cast<uint16_t>(Pick(0, 7)));
    return r;
  }

  // Puts the cursor on a random live record (or none); answers it.
  uint32_t RandomPosition() {
    uint32_t pos = 0;
    if (!m_model.order.empty() && Pick(0, 9) > 0) {
      auto it = m_model.order.begin();
      std::advance(it, Pick(0, static_cast<int>(m_model.order.size()) - 1));
      pos = *it;
    }
    EXPECT_EQ(BaseSetPos(m_f.h, &pos), 0);
    return pos;
  }

  void Insert() {
    const uint32_t at = RandomPosition();
    FolderRecord r = RandomRecord();
    if (m_model.HasPtr(r.ptr())) {
      ASSERT_EQ(BaseInsert(m_f.h, r.bytes.data()), -1);
      ASSERT_EQ(EngineError, -1007);
      ASSERT_EQ(m_f.Pos(), at);  // the cursor stays
      return;
    }
    ASSERT_EQ(BaseInsert(m_f.h, r.bytes.data()), 0) << EngineError;
    const uint32_t pos = m_f.Pos();
    ASSERT_NE(pos, 0u);
    ASSERT_EQ(m_model.recs.count(pos), 0u);
    auto it = at == 0 ? m_model.order.begin()
                      : std::next(std::find(m_model.order.begin(), m_model.order.end(), at));
    m_model.order.insert(it, pos);
    m_model.recs[pos] = r;
  }

  void Delete() {
    if (m_model.order.empty()) {
      uint32_t none = 0;
      BaseSetPos(m_f.h, &none);
      ASSERT_EQ(BaseDelete(m_f.h), -1);
      ASSERT_EQ(EngineError, -1005);
      return;
    }
    uint32_t pos = RandomPosition();
    if (pos == 0) return;
    ASSERT_EQ(BaseDelete(m_f.h), 0) << EngineError;
    auto it = m_model.order.erase(std::find(m_model.order.begin(), m_model.order.end(), pos));
    m_model.recs.erase(pos);
    ASSERT_EQ(m_f.Pos(), it == m_model.order.end() ? 0u : *it);
  }

  void Replace() {
    uint32_t pos = RandomPosition();
    if (pos == 0) return;
    FolderRecord r = RandomRecord();
    if (Pick(0, 2) == 0) r.setPtr(m_model.recs[pos].ptr());  // same ptr: allowed
    if (m_model.HasPtr(r.ptr(), pos)) {
      ASSERT_EQ(BaseReplace(m_f.h, r.bytes.data()), -1);
      ASSERT_EQ(EngineError, -1007);
      return;
    }
    ASSERT_EQ(BaseReplace(m_f.h, r.bytes.data()), 0) << EngineError;
    const uint32_t now = m_f.Pos();
    auto it = std::find(m_model.order.begin(), m_model.order.end(), pos);
    *it = now;  // same place in the list
    m_model.recs.erase(pos);
    m_model.recs[now] = r;
  }

  void Search() {
    const int k = Pick(0, kFolderKeyCount - 1);
    const FieldDef& f = kFolderFields[k];
    FolderRecord probe = RandomRecord();
    const uint8_t* v = probe.bytes.data() + f.offset;
    std::vector<uint32_t> keyed = m_model.ByKey(k);
    uint32_t want = 0;
    int wantFound = 0;
    for (uint32_t pos : keyed) {
      int c = KeyCompareOf(f.type)(m_model.recs[pos].bytes.data() + f.offset, v, f.length);
      if (c >= 0) {
        want = pos;
        wantFound = c == 0;
        break;
      }
    }
    ASSERT_EQ(BaseKeySearch(m_f.h, k, v), wantFound) << "key " << k;
    ASSERT_EQ(m_f.Pos(), want) << "key " << k;
    if (want != 0) {
      // Walking on from there follows the key order.
      auto it = std::find(keyed.begin(), keyed.end(), want);
      ASSERT_EQ(BaseKeyNext(m_f.h, k), 0);
      ASSERT_EQ(m_f.Pos(), ++it == keyed.end() ? 0u : *it);
    }
  }

  void Walk() {
    const int k = Pick(0, kFolderKeyCount - 1);
    std::vector<uint32_t> want = m_model.ByKey(k);
    std::vector<uint32_t> got;
    const bool back = Pick(0, 1) == 1;
    int rc = back ? BaseKeyLast(m_f.h, k) : BaseKeyFirst(m_f.h, k);
    if (want.empty()) {
      ASSERT_EQ(rc, -1);
      ASSERT_EQ(EngineError, -1005);
      return;
    }
    ASSERT_EQ(rc, 0);
    while (m_f.Pos() != 0 && got.size() <= want.size()) {
      got.push_back(m_f.Pos());
      FolderRecord r = m_f.Current();
      ASSERT_EQ(r.bytes, m_model.recs[m_f.Pos()].bytes);
      ASSERT_EQ(back ? BaseKeyPrior(m_f.h, k) : BaseKeyNext(m_f.h, k), 0);
    }
    if (back) std::reverse(got.begin(), got.end());
    ASSERT_EQ(got, want) << "key " << k;
    // The record list itself.
    std::vector<uint32_t> list;
    ASSERT_EQ(BaseFirst(m_f.h), 0);
    while (m_f.Pos() != 0 && list.size() <= want.size()) {
      list.push_back(m_f.Pos());
      ASSERT_EQ(RecordNext(m_f.h->records), 0);
    }
    ASSERT_EQ(list, std::vector<uint32_t>(m_model.order.begin(), m_model.order.end()));
  }

  void Reopen() {
    m_f.Close();
    if (Pick(0, 2) == 0) {
      for (const auto& e : std::filesystem::directory_iterator(m_f.dir)) {
        if (e.path().extension() == ".ndx" && Pick(0, 1)) std::filesystem::remove(e.path());
      }
    }
    m_f.Open();
  }

  void Run(int steps) {
    for (int i = 0; i < steps && !::testing::Test::HasFatalFailure(); ++i) {
      int op = Pick(0, 99);
      // Grow first, then keep the size moving around a few hundred.
      const bool grow = m_model.order.size() < 250;
      if (op < (grow ? 45 : 30))
        Insert();
      else if (op < 60)
        Delete();
      else if (op < 72)
        Replace();
      else if (op < 86)
        Search();
      else if (op < 98)
        Walk();
      else
        Reopen();
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "at step " << i;
        return;
      }
      auto problems = m_f.Check();
      ASSERT_TRUE(problems.empty()) << "step " << i << ": " << problems.front();
      ASSERT_EQ(BaseRecordCount(m_f.h), m_model.order.size());
    }
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

  std::mt19937 m_rng;
  OpenFolder m_f;
  Model m_model;
};

class FolderModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FolderModel, RandomOperationsMatchTheModel) {
  Runner run(GetParam());
  run.Run(1500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FolderModel, ::testing::Range(1u, 9u));

}  // namespace
}  // namespace tazlon::folder
