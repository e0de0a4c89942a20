// A packet open for the reply flows: a PacketSession over a packet built in
// code, the reply store, the reply and decode commands on a stand-in main
// window, the user played by a script of answers and by dialog handlers.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/prompter.h"
#include "core/settings.h"
#include "core/ui/command_registry.h"
#include "encode/ui/decode_commands.h"
#include "packet/packet_session.h"
#include "reply/reply_file.h"
#include "reply/ui/reply_commands.h"
#include "support/quiet_session.h"
#include "support/qwk_builder.h"
#include "support/temp_dir.h"

namespace tazlon::test {

// Answers questions from a queue; an unexpected question is noted and gets No
// (or Cancel), so a flow never blocks.
class Script : public Prompter {
 public:
  std::deque<Answer> answers;
  std::vector<Box> boxes;
  std::vector<std::string> unexpected;

  Answer Show(const Box& box) override {
    boxes.push_back(box);
    if (box.buttons == Buttons::Ok) return Answer::Ok;
    if (answers.empty()) {
      unexpected.push_back(box.text);
      return box.buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
    }
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void pump() override {}
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const Box& b : boxes)
      if (b.caption == kCaptionError) out.push_back(b.text);
    return out;
  }
  bool Showed(const std::string& prefix) const {
    for (const Box& b : boxes)
      if (b.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

using NullView = QuietView;

using NoRunner = IdleRunner;

// What the main window is to the commands.
struct Host : CommandHost {
  QWidget window;
  Script script;
  Settings* settingsRef = nullptr;
  CommandRegistry registry;
  std::vector<int> ran;
  QWidget* dialogParent() override { return &window; }
  Prompter& prompter() override { return script; }
  Settings& settings() override { return *settingsRef; }
  void SetHelpContext(int) override {}
  void OpenHelp(int) override {}
  void UpdateMenus() override {}
  void PostCommand(int command, int param) override {
    QTimer::singleShot(0, &window, [this, command, param] {
      ran.push_back(command);
      registry.Run(command, param);
    });
  }
  void ShowTextFile(const std::filesystem::path&) override {}
};

// Runs `act` on the next modal dialog of type D once it is shown (polling,
// so it also finds a dialog opened inside a handler's exec()).
template <class D>
void WhenShown(std::function<void(D*)> act, int attempts = 500) {
  QTimer::singleShot(10, [act, attempts] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      act(d);
    } else if (attempts > 0) {
      WhenShown<D>(act, attempts - 1);
    }
  });
}

struct ReplyFixture {
  TempDir root;
  Settings settings;
  NullView view;
  NoRunner runner;
  Host host;
  std::unique_ptr<PacketSession> session;
  std::unique_ptr<ReplyFile> store;
  std::unique_ptr<ReplyCommands> replies;
  std::unique_ptr<DecodeCommands> decode;
  QwkPacketSpec packet;

  ReplyFixture() {
    ::setenv("TAZLON_INI_DIR", (root / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (root / "prog").c_str(), 1);
    for (const char* d : {"prog", "ini", "work", "up", "save", "dn", "ata"})
      std::filesystem::create_directories(root / d);
    settings = LoadSettings(GlobalIni());
    settings.dirWork = (root / "work").string();
    settings.dirUp = (root / "up").string();
    settings.dirSave = (root / "save").string();
    settings.dirAtac = (root / "ata").string();
    settings.dirDn = (root / "dn").string();
    settings.killQuote = 0;
    settings.qtAll = 0;
    host.settingsRef = &settings;
    session = std::make_unique<PacketSession>(settings, host.script, view, runner);
    session->hooks().unzip = [this](const std::filesystem::path&, const std::filesystem::path& dir,
                                    Prompter&) {
      packet.WriteTo(dir);
      return ZipResult::kOk;
    };
    store = std::make_unique<ReplyFile>(host.script);
    replies = std::make_unique<ReplyCommands>(host, *session, *store);
    replies->Register(host.registry);
    decode = std::make_unique<DecodeCommands>(host, *session);
    decode->Register(host.registry);
    packet.bbsIdLine = "0,TESTBBS";
    packet.userName = "JOHN DOE";
    packet.conferences = {{0, "Main Board"}, {1, "Programming"}};
  }
  ~ReplyFixture() {
    replies.reset();
    ::unsetenv("TAZLON_INI_DIR");
    ::unsetenv("TAZLON_PROGRAM_DIR");
  }

  // The board's profile and tagline file, written before the packet opens.
  ProfileFile Profile() const { return ProfileFile(root / "prog" / "TESTBBS.PRO"); }
  ProfileFile Tags() const { return ProfileFile(root / "prog" / "TAZLON.TAG"); }

  bool Open() {
    const std::filesystem::path qwk = root / "dn" / "TESTBBS.QWK";
    WriteFileBytes(qwk, "stand-in");
    return session->Open(qwk.string()) == 1 && session->packetOpen();
  }
  // Shows the message at `position` of area `area`.
  void Show(int area, int position) {
    session->SetPosition(area, position);
    session->ShowCurrent();
  }
  // Runs a registered command as the main window would.
  void Run(int command) { host.registry.Run(command, 0); }
  int Count() const { return store->count(); }
  ReplyRead Reply(int index) const { return *store->ReadReply(index); }
};

// A text with 0xE3 line ends from lines.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string t;
  for (const auto& l : lines) t += l + "\xE3";
  return t;
}

}  // namespace tazlon::test
