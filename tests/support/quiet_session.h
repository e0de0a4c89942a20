// What a PacketSession talks to when a test drives it without a window: a
// view that only notes the titles, the messages shown and the beeps, and a
// program runner that starts nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packet/packet_session.h"

namespace tazlon::test {

struct QuietView : SessionView {
  std::vector<std::string> titles;
  std::vector<int> shown;
  int beeps = 0;

  void SetTitle(const std::string& title) override { titles.push_back(title); }
  void StateChanged() override {}
  bool SelectArea() override { return false; }
  void ShowMessage(int index) override { shown.push_back(index); }
  void ClearView() override {}
  void ShowNewFiles() override {}
  void ShowWait(const std::string&) override {}
  void HideWait() override {}
  void StopSound() override {}
  void CloseModelessDialogs() override {}
  std::optional<std::string> AskRename(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SelectBoard() override { return std::nullopt; }
  void DisplayCodePageChanged(int) override {}
  void MakeBeep(Beep) override { ++beeps; }
};

struct IdleRunner : ProgramRunner {
  bool Start(const std::filesystem::path&, const std::vector<std::string>&) override {
    return false;
  }
  bool Running() override { return false; }
};

}  // namespace tazlon::test
