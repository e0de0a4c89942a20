// setup's main window "TazSET": the logo over the whole screen, then the two
// progress lines and the bar while the files are copied. Its timers drive an
// Installer: the start command, one row a copy tick, the menu step's
// half-second ticks, and the closing.
#pragma once

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/installer.h"

namespace tazlon::setup {

class SetupWindow : public QWidget {
  Q_OBJECT
 public:
  SetupWindow(SetupOptions options, SetupAsker& asker, Prompter& prompter,
              QWidget* parent = nullptr);

  // The copy tick (1 s) and the menu tick (500 ms); tests make them short.
  void SetIntervals(int copyMs, int menuMs);
  // Posts the start command.
  void Begin();

  Installer& installer() { return m_installer; }
  bool progressMode() const { return m_progress; }
  QString line1() const { return m_line1->text(); }
  QString line2() const { return m_line2->text(); }

  // The logo, drawn by the program (730 x 284).
  static QImage Logo();

 signals:
  // setup is over; `complete` tells whether everything was installed.
  void finished(bool complete);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnStart();
  void OnCopyTick();
  void OnGroup();
  void OnMenuTick();
  void Finish();
  void PlaceLines();

  Installer m_installer;
  QTimer m_copyTimer;
  QTimer m_menuTimer;
  int m_menuMs = 500;
  QLabel* m_line1;
  QLabel* m_line2;
  QImage m_logo;
  bool m_progress = false;
  bool m_finished = false;
};

}  // namespace tazlon::setup
