// The reader's Prompter: message boxes owned by the main window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "shell/prompter.h"

namespace tazlon {

class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget* owner = nullptr) : m_owner(owner) {}
  void SetOwner(QWidget* owner) { m_owner = owner; }

  Answer Show(const Box& box) override;
  void pump() override;

 private:
  QPointer<QWidget> m_owner;
};

// The Qt side of the Windows character set.
QString FromWindows(std::string_view windows);
std::string ToWindows(const QString& text);

}  // namespace tazlon
