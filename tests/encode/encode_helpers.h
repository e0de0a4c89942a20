// Helpers for the encoder and decoder tests.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "encode/decode_file.h"

namespace tazlon::test {

// Plays the decode dialog: each call takes the next answer; an answer with no
// path accepts the proposed target, Cancel ends. Records what was proposed.
class ScriptedChooser : public DecodeTargetChooser {
 public:
  struct Step {
    bool ok = true;
    std::optional<std::filesystem::path> target;
  };
  void Accept() { m_steps.push_back({true, std::nullopt}); }
  void AcceptAs(const std::filesystem::path& p) { m_steps.push_back({true, p}); }
  void Cancel() { m_steps.push_back({false, std::nullopt}); }

  bool ChooseTarget(const std::filesystem::path& source, std::filesystem::path& target) override {
    sources.push_back(source);
    proposed.push_back(target);
    if (m_steps.empty()) return false;
    const Step step = m_steps.front();
    m_steps.pop_front();
    if (step.target) target = *step.target;
    return step.ok;
  }

  std::vector<std::filesystem::path> sources;
  std::vector<std::filesystem::path> proposed;

 private:
  std::deque<Step> m_steps;
};

}  // namespace tazlon::test
