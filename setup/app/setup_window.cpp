/*
 * Runs the installer as a chain of event-loop steps, so the window can repaint between them. Begin
 * posts OnStart; if the installer starts, OnCopyTick handles one copy step per tick until it is
 * done or fails. An upgrade then ends at once, while a new installation goes through OnGroup and
 * the OnMenuTick polling. Every path ends in Finish, which closes the installer and emits the
 * result. m_progress selects what paintEvent draws: the logo or the bar.
 */
#include "app/setup_window.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tazlon::setup {

SetupWindow::SetupWindow(SetupOptions options, SetupAsker& asker, Prompter& prompter,
                         QWidget* parent)
    : QWidget(parent), m_installer(std::move(options), asker, prompter), m_logo(Logo()) {
  setObjectName(QStringLiteral("TazSET"));
  setWindowTitle(QStringLiteral("TazSET"));
  // Single shot: the next tick is armed only after a step returns Copied, so a slow copy never has
  // ticks queued behind it.
  m_copyTimer.setSingleShot(true);
  m_copyTimer.setInterval(1000);
  connect(&m_copyTimer, &QTimer::timeout, this, &SetupWindow::OnCopyTick);
  m_menuTimer.setInterval(m_menuMs);
  connect(&m_menuTimer, &QTimer::timeout, this, &SetupWindow::OnMenuTick);
  m_line1 = new QLabel(this);
  m_line2 = new QLabel(this);
  for (QLabel* l : {m_line1, m_line2}) {
    l->setAlignment(Qt::AlignCenter);
    l->hide();
  }
}

void SetupWindow::SetIntervals(int copyMs, int menuMs) {
  m_copyTimer.setInterval(copyMs);
  // Kept apart from the timer because OnCopyTick also uses it as the delay before OnGroup.
  m_menuMs = menuMs;
  m_menuTimer.setInterval(menuMs);
}

void SetupWindow::Begin() {
  QTimer::singleShot(0, this, &SetupWindow::OnStart);
}

QImage SetupWindow::Logo() {
  // Drawn dark on light: the window shows it inverted, light on dark.
  QImage image(730, 284, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont big(QStringLiteral("DejaVu Sans"), 1, QFont::Black);
  big.setPixelSize(150);
  QPainterPath word;
  word.addText(0, 0, big, QStringLiteral("TAZLON"));
  const QRectF r = word.boundingRect();
  // Text starts on the baseline, so its bounds have a negative top; subtracting r.x() and r.y()
  // puts the word's top at 40 and centres it.
  word.translate((image.width() - r.width()) / 2 - r.x(), 40 - r.y());
  QLinearGradient shade(0, 40, 0, 200);
  shade.setColorAt(0, QColor(10, 10, 60));
  shade.setColorAt(1, QColor(60, 60, 140));
  p.fillPath(word, shade);
  p.setPen(QPen(Qt::black, 6));
  p.drawLine(40, 222, 690, 222);
  QFont small(QStringLiteral("DejaVu Sans"), 1, QFont::Bold);
  small.setPixelSize(30);
  p.setFont(small);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 230, 730, 50), Qt::AlignCenter, QStringLiteral("QWK mail reader  -  setup"));
  return image;
}

void SetupWindow::PlaceLines() {
  const int y = height() * 3 / 4;
  const int h = fontMetrics().height() + 4;
  m_line1->setGeometry(0, y, width(), h);
  m_line2->setGeometry(0, y + h, width(), h);
}

void SetupWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceLines();
}

void SetupWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (!m_progress) {
    // Writes the inverse of each source pixel, so the white ground comes out black.
    p.setCompositionMode(QPainter::RasterOp_NotSource);
    p.drawImage(QRect(0, 0, width(), height() * 2 / 3), m_logo);
    return;
  }
  // The bar below the two lines: empty in the window colour, done in the text colour.
  const int h = fontMetrics().height() + 4;
  const QRect bar(width() / 4, height() * 3 / 4 + 2 * h + 8, width() / 2, h);
  p.setPen(QPen(palette().windowText().color(), 2));
  p.setBrush(palette().window());
  p.drawRect(bar);
  QRect done = bar.adjusted(1, 1, -1, -1);
  // Multiplies before dividing, since percent / 100 alone is 0 below 100: a 318-pixel inside at 50
  // percent fills 159.
  done.setWidth(done.width() * m_installer.percent() / 100);
  p.fillRect(done, palette().windowText());
}

void SetupWindow::OnStart() {
  if (!m_installer.Start()) {
    Finish();
    return;
  }
  m_progress = true;
  m_line1->setText(QString::fromStdString(m_installer.line1()));
  m_line1->show();
  m_line2->show();
  PlaceLines();
  update();
  m_copyTimer.start();
}

void SetupWindow::OnCopyTick() {
  m_copyTimer.stop();
  const Installer::Step step = m_installer.CopyNext();
  m_line2->setText(QString::fromStdString(m_installer.line2()));
  update();
  switch (step) {
    case Installer::Step::Copied:
      m_copyTimer.start();
      return;
    case Installer::Step::Failed:
      Finish();
      return;
    case Installer::Step::Done:
      if (m_installer.upgrade()) {
        Finish();
      } else {
        // Going back to the event loop first lets the repaint requested above show before the
        // group question.
        QTimer::singleShot(m_menuMs, this, &SetupWindow::OnGroup);
      }
      return;
  }
}

void SetupWindow::OnGroup() {
  // Finish can't stop the one-shot that leads here, unlike the two member timers.
  if (m_finished) return;
  if (!m_installer.AskGroup()) {
    Finish();
    return;
  }
  m_installer.StartMenuEntry();
  m_menuTimer.start();
}

void SetupWindow::OnMenuTick() {
  if (m_installer.MenuTick() != Installer::Menu::Waiting) {
    m_menuTimer.stop();
    Finish();
  }
}

void SetupWindow::Finish() {
  // Set before Close and the signal, the flag makes a nested or later call do nothing, so finished
  // is emitted once.
  if (m_finished) return;
  m_finished = true;
  m_copyTimer.stop();
  m_menuTimer.stop();
  m_progress = false;
  m_line1->hide();
  m_line2->hide();
  update();
  const bool complete = m_installer.Close();
  emit finished(complete);
}

}  // namespace tazlon::setup
