// The reader's main window.
#pragma once

#include <QMainWindow>

#include "shell/ui/qt_prompter.h"

namespace tazlon {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  Prompter& prompter() { return m_prompter; }

 private:
  QtPrompter m_prompter;
};

}  // namespace tazlon
