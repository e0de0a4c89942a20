#include "packet/qwk_header.h"

#include <gtest/gtest.h>

#include "support/qwk_builder.h"

namespace tazlon {
namespace {

TEST(QwkHeader, BlockCountField) {
  struct Case {
    std::string field;
    std::int32_t count;
  } cases[] = {
      {"     2", 2},
      {"2     ", 2},
      {"   659", 659},
      {"  12  ", 12},
      {"0     ", 0},
      {"      ", -1},
      {"12ab  ", -1},
      {" 1 2  ", -1},
      {"-3    ", -1},
      {"999999", 999999},
      {std::string("7\0\0\0\0\0", 6), 7},
  };
  for (const auto& c : cases) {
    QwkHeader h = QwkHeader::Blank();
    std::copy(c.field.begin(), c.field.end(), h.bytes.begin() + qwk::kBlocksOffset);
    EXPECT_EQ(h.BlockCount(), c.count) << "'" << c.field << "'";
  }
}

TEST(QwkHeader, StatusLabels) {
  struct Case {
    char status;
    std::string label;
    bool priv;
  } cases[] = {
      {' ', "Pub Ur    ", false}, {'-', "Pub Rd    ", false}, {'+', "Prv Ur    ", true},
      {'*', "Prv Rd    ", true},  {'~', "Cmt Ur    ", true},  {'`', "Cmt Rd    ", true},
      {'%', "Passwd    ", true},  {'V', "          ", true},  {'\0', "          ", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusLabel(c.status), c.label) << c.status;
    EXPECT_EQ(IsPrivateStatus(c.status), c.priv) << c.status;
  }
}

TEST(QwkHeader, BuiltFieldsReadBack) {
  test::QwkMessageSpec m;
  m.status = '*';
  m.number = "1234";
  m.to = "A NAME LONGER THAN TWENTY-FIVE";
  m.subject = "Re: hi";
  m.conference = 0x1234;
  const QwkHeader h = test::MakeHeader(m, 659);
  EXPECT_EQ(h.Status(), '*');
  EXPECT_EQ(h.Number(), "1234   ");
  EXPECT_EQ(h.NumberValue(), 1234u);
  EXPECT_EQ(h.To(), "A NAME LONGER THAN TWENTY");
  EXPECT_EQ(h.FieldTrimmed(qwk::kSubjectOffset, qwk::kNameWidth), "Re: hi");
  EXPECT_EQ(h.BlockCount(), 659);
  EXPECT_EQ(h.Conference(), 0x1234);
  EXPECT_EQ(static_cast<unsigned char>(h.bytes[123]), 0x34);  // little-endian
  EXPECT_EQ(h.ActiveFlag(), qwk::kActive);

  QwkHeader z = h;
  z.bytes[30] = '\0';
  z.bytes[124] = '\0';
  z.BlankZeros();
  EXPECT_EQ(z.bytes[30], ' ');
  EXPECT_EQ(z.bytes[124], '\0');  // the conference number is binary
}

TEST(QwkHeader, LooksLikeHeader) {
  test::QwkMessageSpec m;
  const QwkHeader good = test::MakeHeader(m, 3);
  EXPECT_TRUE(LooksLikeHeader(good.bytes.data(), true));
  QwkHeader killed = good;
  killed.SetActiveFlag(qwk::kKilled);
  EXPECT_TRUE(LooksLikeHeader(killed.bytes.data(), true));
  QwkHeader text = good;
  text.SetActiveFlag(' ');
  EXPECT_FALSE(LooksLikeHeader(text.bytes.data(), false));
  QwkHeader zero = good;
  zero.SetField(qwk::kBlocksOffset, qwk::kBlocksWidth, "0");
  EXPECT_FALSE(LooksLikeHeader(zero.bytes.data(), false));
  QwkHeader badDate = good;
  badDate.SetField(qwk::kDateOffset, qwk::kDateWidth,
                   "Gr\xE1"
                   "e au");
  EXPECT_TRUE(LooksLikeHeader(badDate.bytes.data(), false));
  EXPECT_FALSE(LooksLikeHeader(badDate.bytes.data(), true));
}

}  // namespace
}  // namespace tazlon
