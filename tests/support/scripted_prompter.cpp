#include "support/scripted_prompter.h"

#include <gtest/gtest.h>

namespace tazlon::test {
namespace {

tazlon::Answer DefaultAnswer(const Box& box) {
  using A = tazlon::Answer;
  static const std::vector<std::vector<A>> byButtons = {{A::Ok},
                                                        {A::Ok, A::Cancel},
                                                        {A::Yes, A::No},
                                                        {A::Yes, A::No, A::Cancel},
                                                        {A::Retry, A::Cancel},
                                                        {A::Abort, A::Retry, A::Ignore}};
  const auto& list = byButtons[static_cast<std::size_t>(box.buttons)];
  const std::size_t i = static_cast<std::size_t>(box.defaultButton - 1);
  return i < list.size() ? list[i] : list.front();
}

}  // namespace

tazlon::Answer ScriptedPrompter::Show(const Box& box) {
  m_boxes.push_back(box);
  if (box.buttons == Buttons::Ok) return tazlon::Answer::Ok;
  if (m_answers.empty()) {
    ADD_FAILURE() << "unscripted question: " << box.text;
    return DefaultAnswer(box);
  }
  tazlon::Answer a = m_answers.front();
  m_answers.pop_front();
  return a;
}

std::vector<std::string> ScriptedPrompter::texts() const {
  std::vector<std::string> out;
  for (const auto& b : m_boxes) out.push_back(b.text);
  return out;
}

std::vector<std::string> ScriptedPrompter::errors() const {
  std::vector<std::string> out;
  for (const auto& b : m_boxes) {
    if (b.caption == kCaptionError) out.push_back(b.text);
  }
  return out;
}

}  // namespace tazlon::test
