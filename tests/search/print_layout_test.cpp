// The printed lines of a message and their pages: the header with the long
// names, the DOS glyphs of the text, wrapping at the page's width, the end
// at a sound part, ANSI texts, and how many lines fill how many pages.
#include "search/print_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tazlon {
namespace {

PrintItem Item(std::string text) {
  PrintItem item;
  item.fields.from = "SYSOP                    ";
  item.fields.to = "ALL                      ";
  item.fields.subject = "Caf\xE9                     ";  // Windows set
  item.fields.area = "General       ";
  item.fields.dateTime = "12/16/26 19:30";
  item.source.bbsName = "Caf\x82 BBS";  // board code page (CP 437)
  item.source.bbsId = "CAFE";
  item.text = std::move(text);
  return item;
}

std::vector<std::string> Utf8Lines(const std::vector<PrintLine>& lines) {
  std::vector<std::string> out;
  for (const PrintLine& l : lines) out.push_back(ToUtf8(l));
  return out;
}

TEST(PrintLayout, HeaderLinesThenTheTextInItsDosGlyphs) {
  PrintItem item = Item("caf\x82 \xC9\xCD\xBB\r\xE3\tx\x01\xE3\xE3\xE3");
  const std::vector<std::string> lines = Utf8Lines(PrintLines(item));
  const std::vector<std::string> want = {
      "",
      "------------------------>8============ Caf\xC3\xA9 BBS - 12/16/26 19:30",
      " From: SYSOP                      To: ALL                      ",
      " Subj: Caf\xC3\xA9                       Area: General       ",
      "",
      "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97",  // CR dropped, box glyphs
      "        x\xE2\x98\xBA",                             // tab to column 8, smiley
  };  // the empty lines at the end are not printed
  EXPECT_EQ(lines, want);
}

TEST(PrintLayout, LongNamesOfTheBoardGoIntoTheHeader) {
  PrintItem item = Item("x");
  item.fields.fromUtf8 = "Jo\xC3\xA3o da Silva Sauro Bastos de Almeida";
  item.fields.toUtf8 = "Ana";
  item.fields.subjectUtf8 = "\xE3\x81\x82 a subject much longer than the twenty-five of the header";
  const std::vector<PrintLine> printed = PrintLines(item);
  const std::vector<std::string> lines = Utf8Lines(printed);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2],
            " From: Jo\xC3\xA3o da Silva Sauro Bastos de Almeida  To: Ana                      ");
  // Over 80 columns: the rest of the line follows on the next one.
  EXPECT_EQ(printed[3].size(), 80u);
  EXPECT_EQ(lines[3] + lines[4],
            " Subj: \xE3\x81\x82 a subject much longer than the twenty-five of the header  Area: "
            "General       ");
}

TEST(PrintLayout, LongLinesWrapAtThePageWidth) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> lengths;  // of the text's lines
  };
  const std::string a200(200, 'a');
  const std::string a80(80, 'a');
  const std::vector<Case> cases = {
      {"a 200-column line", a200 + "\xE3", {80, 80, 40}},
      {"exactly 80, then its line end", a80 + "\xE3" + "b\xE3", {80, 1}},
      {"80 then an empty line", a80 + "\xE3\xE3" + "b\xE3", {80, 0, 1}},
      {"LF and CR LF ends", "ab\ncd\r\nef", {2, 2, 2}},
      {"tabs count their columns", std::string(78, 'x') + "\tyz", {80, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PrintLine> lines = PrintLines(Item(c.text));
    ASSERT_EQ(lines.size(), 5 + c.lengths.size());
    for (std::size_t i = 0; i < c.lengths.size(); ++i)
      EXPECT_EQ(lines[5 + i].size(), c.lengths[i]) << i;
  }
  // Narrower pages wrap the header too.
  for (const PrintLine& l : PrintLines(Item(a200), 30)) EXPECT_LE(l.size(), 30u);
}

TEST(PrintLayout, TheTextEndsAtAnEmbeddedSoundPart) {
  const std::vector<std::string> lines =
      Utf8Lines(PrintLines(Item("Listen:\xE3[TALK]\x1B[8mABCDEF\xE3more")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.back(), "Listen:");
}

TEST(PrintLayout, AnAnsiTextPrintsAsTheScreenItDraws) {
  const std::vector<std::string> lines =
      Utf8Lines(PrintLines(Item("\x1B[2J\x1B[1;31mRed\x1B[0m \x1B[5Cgap\r\n\x1B[1;5H\xDB")));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "Red \xE2\x96\x88    gap");
}

TEST(PrintLayout, Utf8MessagesKeepTheirLetters) {
  PrintItem item = Item("\xE3\x81\x82 a\xC3\xA7\xC3\xA3o\xE3\x83\xBC\nnext\n");
  item.utf8 = true;
  const std::vector<std::string> lines = Utf8Lines(PrintLines(item));
  ASSERT_EQ(lines.size(), 7u);
  // 0xE3 starts these letters: it ends no line.
  EXPECT_EQ(lines[5], "\xE3\x81\x82 a\xC3\xA7\xC3\xA3o\xE3\x83\xBC");
  EXPECT_EQ(lines[6], "next");
}

TEST(PrintLayout, PagesHoldTheirLinesHeaderIncluded) {
  // 130 lines of text and the 5 header lines at 60 lines a page: 3 pages.
  std::string text;
  for (int i = 1; i <= 130; ++i) text += "line " + std::to_string(i) + "\xE3";
  const std::vector<PrintLine> lines = PrintLines(Item(text));
  ASSERT_EQ(lines.size(), 135u);
  EXPECT_EQ(PageStarts(lines.size(), 60), (std::vector<std::size_t>{0, 60, 120}));
  EXPECT_EQ(PageStarts(120, 60), (std::vector<std::size_t>{0, 60}));
  EXPECT_EQ(PageStarts(0, 60), (std::vector<std::size_t>{0}));
  // Two messages follow each other.
  EXPECT_EQ(PrintLines({Item(text), Item("x")}).size(), 141u);

  EXPECT_EQ(LinesPerPage(610, 10), 60);  // the last line's room holds the page number
  EXPECT_EQ(LinesPerPage(619.9, 10), 60);
  EXPECT_EQ(LinesPerPage(5, 10), 1);
  EXPECT_EQ(LinesPerPage(100, 0), 1);
  EXPECT_EQ(PageFooter(2, 3), "Page 2 of 3");
}

}  // namespace
}  // namespace tazlon
