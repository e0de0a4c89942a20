#include "shell/ui/help_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include "core/settings.h"

namespace tazlon {

namespace {

// The installed page first, then the built-in one.
QUrl PageOf(const QString& base, const QString& programDir) {
  if (!programDir.isEmpty()) {
    const QFileInfo installed(QDir(programDir).filePath(QStringLiteral("help/%1.html").arg(base)));
    if (installed.isFile() && installed.isReadable())
      return QUrl::fromLocalFile(installed.absoluteFilePath());
  }
  if (QFile::exists(QStringLiteral(":/help/%1.html").arg(base)))
    return QUrl(QStringLiteral("qrc:/help/%1.html").arg(base));
  return {};
}

}  // namespace

QUrl HelpPage(int language, const QString& programDir) {
  const QUrl page = PageOf(QString::fromStdString(HelpFileBase(language)), programDir);
  if (!page.isEmpty()) return page;
  const QUrl english = PageOf(QString::fromStdString(HelpFileBase(0)), programDir);
  return english.isEmpty() ? QUrl(QStringLiteral("qrc:/help/tazlon.html")) : english;
}

QUrl HelpPage(int language) {
  return HelpPage(language, QCoreApplication::applicationDirPath());
}

// --- The window ------------------------------------------------------------------------

HelpWindow::HelpWindow(QWidget* parent)
    : QTextBrowser(parent), m_owner(parent), m_programDir(QCoreApplication::applicationDirPath()) {
  setWindowFlag(Qt::Window);
  setWindowTitle(tr("Tazlon Help"));
  setObjectName(QStringLiteral("help"));
  setOpenExternalLinks(false);
  resize(620, 520);
}

void HelpWindow::ShowContext(int language, int context) {
  FollowModal();
  QUrl url = HelpPage(language, m_programDir);
  if (context > 0) url.setFragment(QString::number(context));
  show();
  setSource(url);
  if (context > 0) {
    scrollToAnchor(QString::number(context));
  } else {
    verticalScrollBar()->setValue(0);
  }
  raise();
  activateWindow();
}

void HelpWindow::FollowModal() {
  // A modal dialog blocks every window that is not its own: under it, the
  // help can be read and scrolled while the dialog waits for its answer.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == this || (modal && isAncestorOf(modal))) modal = nullptr;
  if (m_modal) m_modal->removeEventFilter(this);
  m_modal = modal;
  if (modal) modal->installEventFilter(this);
  MoveUnder(modal ? modal : m_owner.data());
}

void HelpWindow::MoveUnder(QWidget* parent) {
  if (parentWidget() == parent) return;
  const bool shown = isVisible();
  const QRect place = geometry();
  setParent(parent, windowFlags() | Qt::Window);
  setGeometry(place);
  if (shown) show();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_modal && event->type() == QEvent::Hide) {
    // The dialog ends and takes its children with it: back to the owner now,
    // and under the next modal dialog, if one is still running, once this
    // one has gone.
    m_modal->removeEventFilter(this);
    m_modal = nullptr;
    MoveUnder(m_owner);
    QTimer::singleShot(0, this, [this] {
      if (isVisible() && QApplication::activeModalWidget()) FollowModal();
    });
  }
  return QTextBrowser::eventFilter(watched, event);
}

// --- F1 --------------------------------------------------------------------------------

FILTERFUNC::FILTERFUNC(std::function<int()> currentContext, std::function<void(int)> openHelp,
                       QObject* parent)
    : QObject(parent),
      m_currentContext(std::move(currentContext)),
      m_openHelp(std::move(openHelp)) {}

bool FILTERFUNC::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    // Each command sets its context just before it shows its dialog: the
    // dialog keeps it, so F1 in a modeless one is right even after a menu
    // of the main window has changed the current context since.
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog && dialog->isWindow() && !dialog->property(kHelpContextProperty).isValid() &&
        m_currentContext)
      dialog->setProperty(kHelpContextProperty, m_currentContext());
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !m_openHelp) return false;
  QWidget* window = widget->window();
  const bool menu = qobject_cast<QMenu*>(window) != nullptr;
  if (!menu && !qobject_cast<QDialog*>(window)) return false;

  int context = m_currentContext ? m_currentContext() : 0;
  for (QObject* o = window; o; o = o->parent()) {
    const QVariant own = o->property(kHelpContextProperty);
    if (own.isValid()) {
      context = own.toInt();
      break;
    }
  }
  if (menu) {
    // The menus close first, as a click outside them would close them.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
      QApplication::activePopupWidget()->close();
  }
  m_openHelp(context);
  return true;
}

}  // namespace tazlon
