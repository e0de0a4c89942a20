// The help window: HTML pages, one anchor per help context number, and the
// F1 filter that opens them from any dialog or open menu.
#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <functional>

namespace tazlon {

// The page of a help language (0 English, 1 Portuguese, 2 Spanish, 3 French).
// In order: "<programDir>/help/<base>.html" (what setup installs), the page
// built into the program ("qrc:/help/<base>.html"), then the same two for
// English ("tazlon"). An empty `programDir` looks only inside the program.
QUrl HelpPage(int language, const QString& programDir);
// The same with the directory of the running program.
QUrl HelpPage(int language);

// The dynamic property through which a dialog, a window or a menu names its
// help topic. FILTERFUNC gives it to a dialog when the dialog first shows
// (the context its command set just before); a menu may carry its own.
inline constexpr char kHelpContextProperty[] = "helpContext";

class HelpWindow : public QTextBrowser {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows the page of `language` at `context` (0: the contents). While a
  // modal dialog runs, the window moves under that dialog so that the dialog
  // does not block it; when the dialog goes it comes back to its owner.
  void ShowContext(int language, int context);
  // Where the installed pages are looked for (default: the program's directory).
  void SetProgramDir(const QString& dir) { m_programDir = dir; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MoveUnder(QWidget* parent);
  void FollowModal();

  QPointer<QWidget> m_owner;
  QPointer<QWidget> m_modal;
  QString m_programDir;
};

// F1 while a dialog or a menu of the program is active: opens help at the
// topic of that dialog or menu (its kHelpContextProperty, else the current
// help context) and swallows the key. F1 elsewhere (the main window, the
// editor window, the help window) goes on to their own F1 keys. Installed
// on the application by the window that owns help.
class FILTERFUNC : public QObject {
  Q_OBJECT
 public:
  FILTERFUNC(std::function<int()> currentContext, std::function<void(int)> openHelp,
             QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<int()> m_currentContext;
  std::function<void(int)> m_openHelp;
};

}  // namespace tazlon
