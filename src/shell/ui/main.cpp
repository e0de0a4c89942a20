#include <QApplication>

#include "shell/ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tazlon"));
  tazlon::MainWindow window;
  window.show();
  return app.exec();
}
