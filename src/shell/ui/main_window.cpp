#include "shell/ui/main_window.h"

namespace tazlon {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_prompter(this) {
  setWindowTitle(QStringLiteral("Tazlon"));
  resize(800, 600);
}

}  // namespace tazlon
