/*
 * Converts between the integer settings and the typed values that the option dialogs edit. Each
 * dialog has three steps: an ...Of function fills its values, a Write... function puts them in the
 * profile with one PutStrings call, and for the Reply and Options dialogs an Apply... function
 * copies them to the settings in memory. Writing and applying are separate calls, and neither
 * checks that the other was made. The Reply dialog's cuts and roundings are repeated in all three
 * steps, so file and memory agree.
 */
#include "options/option_values.h"

#include <algorithm>

namespace tazlon {

namespace {

// With first 100 and step 10, 204 gives (104 + 5) / 10 = 10, the entry 200, while 205 gives 11,
// the entry 210. 999 gives 90, which is held at the last index, 40, the entry 500.
int Nearest(int value, int first, int step, int entries) {
  const int offset = value - first;
  // Rounds half up for values between two entries; negative ones go to 0.
  const int index = offset < 0 ? 0 : (offset + step / 2) / step;
  return std::clamp(index, 0, entries - 1);
}

std::string Cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

std::string Flag(bool b) {
  return b ? "1" : "0";
}

}  // namespace

int MaxLineIndex(int maxLine) {
  return Nearest(maxLine, kMaxLineFirst, kMaxLineStep, kMaxLineEntries);
}
int MaxLineOfIndex(int index) {
  return kMaxLineFirst + kMaxLineStep * std::clamp(index, 0, kMaxLineEntries - 1);
}
int RmargemIndex(int rmargem) {
  // With a step of 2 an odd value goes up: 41 gives (1 + 1) / 2 = 1, the entry 42.
  return Nearest(rmargem, kRmargemFirst, kRmargemStep, kRmargemEntries);
}
int RmargemOfIndex(int index) {
  return kRmargemFirst + kRmargemStep * std::clamp(index, 0, kRmargemEntries - 1);
}
int MargemIndex(int margem) {
  // This list starts at 0 and goes up by 1, so a value is its own index; 12 becomes 9.
  return std::clamp(margem, 0, kMargemEntries - 1);
}

std::string QuoteTaken(std::string_view typed) {
  return Cut(typed, kQuoteTaken);
}

ReplyOptionValues ReplyOptionsOf(const Settings& s, int replyCP) {
  ReplyOptionValues v;
  v.replyCP = std::clamp(replyCP, 0, kAsciiCodePage);
  v.fline = Cut(s.fline, kOptionTextMax);
  v.quote = QuoteTaken(s.quote);
  v.editor = Cut(s.editor, kOptionTextMax);
  // Going to an index and back puts the stored value on a list entry: 137 becomes 140.
  v.maxLine = MaxLineOfIndex(MaxLineIndex(s.maxLine));
  v.margem = MargemIndex(s.margem);
  v.rmargem = RmargemOfIndex(RmargemIndex(s.rmargem));
  v.qtAll = s.qtAll != 0;
  v.qtFirst = s.qtFirst != 0;
  v.killQuote = s.killQuote != 0;
  v.useEditor = s.useEditor != 0;
  v.inZip = s.inZip != 0;
  v.saveReply = s.saveReply != 0;
  v.defPriv = s.defPriv != 0;
  v.editFont = s.editFont != 0;
  v.ansiEdit = s.ansiEdit != 0;
  return v;
}

bool WriteReplyOptions(ProfileFile& global, const ReplyOptionValues& v, bool codePageChanged) {
  ProfileEntries e = {
      {"Fline", Cut(v.fline, kOptionTextMax)},
      {"Editor", Cut(v.editor, kOptionTextMax)},
      {"Quote", QuoteTaken(v.quote)},
      {"SaveReply", Flag(v.saveReply)},
      {"EditFont", Flag(v.editFont)},
      {"UseEditor", Flag(v.useEditor)},
      {"KillQuote", Flag(v.killQuote)},
      {"AnsiEdit", Flag(v.ansiEdit)},
      {"InZip", Flag(v.inZip)},
      {"QtAll", Flag(v.qtAll)},
      {"QtFirst", Flag(v.qtFirst)},
      {"DefPriv", Flag(v.defPriv)},
      {"MaxLine", std::to_string(MaxLineOfIndex(MaxLineIndex(v.maxLine)))},
      {"Margem", std::to_string(MargemIndex(v.margem))},
      {"Rmargem", std::to_string(RmargemOfIndex(RmargemIndex(v.rmargem)))},
  };
  if (codePageChanged) {
    e.emplace_back("ReplyCP", std::to_string(v.replyCP));
    // Code page 5 cannot be displayed, so no ViewCP entry is added for it.
    if (v.replyCP < kAsciiCodePage) e.emplace_back("ViewCP", std::to_string(v.replyCP));
  }
  return global.PutStrings(kMainSection, e);
}

void ApplyReplyOptions(Settings& s, const ReplyOptionValues& v) {
  s.fline = Cut(v.fline, kOptionTextMax);
  s.editor = Cut(v.editor, kOptionTextMax);
  s.quote = QuoteTaken(v.quote);
  s.saveReply = v.saveReply;
  s.editFont = v.editFont;
  s.useEditor = v.useEditor;
  s.killQuote = v.killQuote;
  s.ansiEdit = v.ansiEdit;
  s.inZip = v.inZip;
  s.qtAll = v.qtAll;
  s.qtFirst = v.qtFirst;
  s.defPriv = v.defPriv;
  s.maxLine = MaxLineOfIndex(MaxLineIndex(v.maxLine));
  s.margem = MargemIndex(v.margem);
  s.rmargem = RmargemOfIndex(RmargemIndex(v.rmargem));
}

int ButtonChoice(int toolbar, int barfix) {
  // barfix counts only while the toolbar is on: toolbar 0 gives 0 whatever barfix holds, 1 with
  // barfix 0 gives 1, and 1 with barfix 1 gives 2.
  return toolbar == 0 ? 0 : (barfix != 0 ? 2 : 1);
}

OptionValues OptionsOf(const Settings& s) {
  OptionValues v;
  v.playVol = std::clamp(s.playVol, 0, 2);
  v.buttons = ButtonChoice(s.toolbar, s.barfix);
  v.saveMsg = std::clamp(s.saveMsg, 0, 1);
  v.saveClip = s.saveClip != 0;
  v.askDel = s.askDel != 0;
  v.dispAnsi = s.dispAnsi != 0;
  // askExit packs two flags: bit 0 is askDelete and bit 1 is askRename, so 2 means askRename
  // alone. WriteOptions and ApplyOptions must pack them the same way.
  v.askDelete = (s.askExit & 1) != 0;
  v.askRename = (s.askExit & 2) != 0;
  v.beep = s.beep != 0;
  v.searchCase = s.searchCase != 0;
  v.printFnt = s.printFnt != 0;
  return v;
}

bool WriteOptions(ProfileFile& global, const OptionValues& v, bool buttonsChanged) {
  ProfileEntries e = {
      {"AskDel", Flag(v.askDel)},
      {"Beep", Flag(v.beep)},
      {"SearchCase", Flag(v.searchCase)},
      {"DispAnsi", Flag(v.dispAnsi)},
      {"SaveClip", Flag(v.saveClip)},
      {"PrintFnt", Flag(v.printFnt)},
      {"AskExit", std::to_string(2 * v.askRename + v.askDelete)},
      {"SaveMsg", std::to_string(v.saveMsg)},
      {"PlayVol", std::to_string(v.playVol)},
  };
  if (buttonsChanged) {
    // The reverse of ButtonChoice, as Toolbar and Barfix: 0 is stored as 0 and 0, 1 as 1 and 0, 2
    // as 1 and 1.
    e.emplace_back("Toolbar", Flag(v.buttons != 0));
    e.emplace_back("Barfix", Flag(v.buttons == 2));
  }
  return global.PutStrings(kMainSection, e);
}

void ApplyOptions(Settings& s, const OptionValues& v) {
  s.askDel = v.askDel;
  s.beep = v.beep;
  s.searchCase = v.searchCase;
  s.dispAnsi = v.dispAnsi;
  s.saveClip = v.saveClip;
  s.printFnt = v.printFnt;
  // Built from the two flags alone, so any higher bit askExit held before is dropped.
  s.askExit = 2 * v.askRename + v.askDelete;
  s.saveMsg = v.saveMsg;
  s.playVol = v.playVol;
  s.toolbar = v.buttons != 0;
  s.barfix = v.buttons == 2;
}

BbsOptionValues BbsOptionsOf(const BoardProfile& b, const ProfileFile& profile) {
  BbsOptionValues v;
  v.sig = b.sig;
  v.add1 = b.add1;
  v.add2 = b.add2;
  v.tags = b.tags != 0;
  v.forMe = b.forMe != 0;
  v.saveNew = b.saveNew != 0;
  v.codeMode = b.codeMode != 0;
  // Comes straight from the profile, unlike the other values, which are taken from `b`.
  v.tagFile = profile.GetString(kMainSection, "TagFile", "TAZLON.TAG", kTagFileMax);
  return v;
}

bool WriteBbsOptions(ProfileFile& profile, const BbsOptionValues& v) {
  // The three texts are cut before their leading spaces are escaped, so the limit of 77 counts
  // characters as the user typed them.
  ProfileEntries e = {
      {"SaveNew", Flag(v.saveNew)},
      {"Tags", Flag(v.tags)},
      {"CodeMode", Flag(v.codeMode)},
      {"ForMe", Flag(v.forMe)},
      {"Sig", EscapeLeadingSpaces(Cut(v.sig, kSignatureMax))},
      {"Add1", EscapeLeadingSpaces(Cut(v.add1, kSignatureMax))},
      {"Add2", EscapeLeadingSpaces(Cut(v.add2, kSignatureMax))},
  };
  // With taglines off, a file name changed in the dialog is left out of the write.
  if (v.tags) e.emplace_back("TagFile", Cut(v.tagFile, kTagFileMax));
  return profile.PutStrings(kMainSection, e);
}

}  // namespace tazlon
