// The help window: HTML pages, one anchor per help context number.
#pragma once

#include <QTextBrowser>

namespace tazlon {

// The page of a help language (0 English, 1 Portuguese, 2 Spanish, 3 French):
// "qrc:/help/<base>.html" when that page exists, else the English one.
QUrl HelpPage(int language);

class HelpWindow : public QTextBrowser {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the page of `language` at `context` (0: the contents).
  void ShowContext(int language, int context);
};

}  // namespace tazlon
