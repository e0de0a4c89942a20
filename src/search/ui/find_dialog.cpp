/*
 * Runs one packet search from a modeless dialog and moves the session to the message found.
 * FindNext passes the typed text and the checked options to PacketSearch, which keeps the place
 * between clicks. ShowHit then turns the hit's display position into an area and a position, and
 * has the session show that message with the match as its highlight. The "Match case" setting is
 * live while the dialog is open, and closeEvent puts the opening value back, so a way of closing
 * must go through close().
 */
#include "search/ui/find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/commands.h"
#include "core/settings.h"
#include "core/ui/command_registry.h"
#include "core/ui/qt_text.h"
#include "packet/packet_session.h"
#include "search/ui/search_fields.h"
#include "search/ui/search_progress_bar.h"

namespace tazlon {

namespace {

// The text of the last search, shown again when the dialog reopens.
QString& LastText() {
  static QString text;
  return text;
}

// Area and position of message `message` at display position `d`: the area
// holding `d`, and the place the message has in that area's current order.
std::pair<int, int> AreaPositionOf(const PacketTables& t, int d, int message) {
  // An area holds the display positions from first up to first + count - 1: with first 10 and
  // count 5 it takes 10 to 14. The message is then looked up by index, since d gives only the area
  // here. {-1, -1} means no place was found.
  for (int area = 0; area < t.AreaCount(); ++area) {
    const int first = t.FirstPosition(area);
    const int count = t.areas[static_cast<std::size_t>(area)].count;
    if (d < first || d >= first + count) continue;
    for (int position = 0; position < count; ++position)
      if (MessageAt(t, area, position) == message) return {area, position};
  }
  return {-1, -1};
}

}  // namespace

FindDialog::FindDialog(CommandHost& host, PacketSession& session, QWidget* parent)
    : QDialog(parent), m_host(host), m_session(session) {
  setObjectName(QStringLiteral("find"));
  setWindowTitle(tr("Search"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  onBeep = [] { QApplication::beep(); };
  Settings& settings = host.settings();
  // Kept before the check box can change the setting, for closeEvent to restore.
  m_caseAtOpen = settings.searchCase;
  if (settings.sePos) move(settings.sePos->x, settings.sePos->y);

  const SearchFields f = MakeSearchFields(this);
  m_text = f.text;
  m_case = f.matchCase;
  m_word = f.wholeWord;
  m_accents = f.accents;
  m_findNext = f.findNext;
  m_done = f.done;
  m_bar = f.bar;
  m_text->setText(LastText());
  m_text->selectAll();
  // Set before toggled is connected, so filling in the box doesn't write the setting.
  m_case->setChecked(settings.searchCase != 0);
  connect(m_case, &QCheckBox::toggled, this,
          [this](bool on) { m_host.settings().searchCase = on ? 1 : 0; });
  f.grid->addWidget(m_done, 1, 2, Qt::AlignTop);

  connect(m_findNext, &QPushButton::clicked, this, &FindDialog::FindNext);
  connect(m_done, &QPushButton::clicked, this, &QDialog::close);
  host.SetHelpContext(help::kSearch);
}

SearchOptions FindDialog::Options() const {
  return CheckedOptions(m_case, m_word, m_accents);
}

void FindDialog::FindNext() {
  const QString text = m_text->text();
  if (text.isEmpty()) {
    close();
    return;
  }
  // Remembered before the packet check, so the text returns at reopening even if no search could
  // run.
  LastText() = text;
  if (!m_session.packetOpen()) return;
  // A search without a match leaves Done as the default button; this makes Enter mean "Find Next"
  // again.
  m_done->setDefault(false);
  m_findNext->setDefault(true);
  const std::optional<SearchHit> hit =
      m_search.FindNext(m_session.tables(), ToWindows(text), Options(), [this](int percent) {
        m_bar->setValue(percent);
        // The search runs inside this call, without returning to the event loop, so the bar is
        // redrawn at once.
        m_bar->repaint();
      });
  if (hit) {
    ShowHit(*hit);
    return;
  }
  m_bar->setValue(100);
  if (onBeep) onBeep();
  // At the end of the packet Enter closes the dialog instead of starting over from the first
  // message.
  m_findNext->setDefault(false);
  m_done->setDefault(true);
  m_done->setFocus();
}

void FindDialog::ShowHit(const SearchHit& hit) {
  PacketTables& t = m_session.tables();
  const auto [area, position] = AreaPositionOf(t, hit.displayPosition, hit.message);
  if (area < 0) return;
  // The match takes the place of the keyword highlight while the message is
  // shown; a match in the header fields highlights nothing in the text.
  MessageEntry& entry = t.messages[static_cast<std::size_t>(hit.message)];
  const std::uint16_t keywordOffset = entry.keywordOffset;
  const std::uint16_t keywordLength = entry.keywordLength;
  // Must be set before ShowCurrent and put back after it: the packet's own keyword mark is only
  // lent to the match.
  entry.keywordOffset = hit.inText() ? static_cast<std::uint16_t>(hit.offset) : 0;
  entry.keywordLength = hit.inText() ? static_cast<std::uint16_t>(hit.length) : 0;
  m_session.SetPosition(area, position);
  m_session.ShowCurrent();
  entry.keywordOffset = keywordOffset;
  entry.keywordLength = keywordLength;
}

void FindDialog::closeEvent(QCloseEvent* e) {
  m_host.settings().searchCase = m_caseAtOpen;
  m_search.Forget();
  emit closed();
  QDialog::closeEvent(e);
}

void FindDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  // The move in the constructor comes before the dialog is visible and isn't saved.
  if (!isVisible()) return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  IntPair remembered = m_host.settings().sePos.value_or(IntPair{});
  ProfileFile ini = GlobalIni();
  // The difference of the two y values is the height of the frame above the client area: client
  // 130 and frame 100 give 30.
  SavePosition(ini, "SEPos", frame.x() + 1, client.y(), client.y() - frame.y(), remembered);
  m_host.settings().sePos = remembered;
}

void FindDialog::keyPressEvent(QKeyEvent* e) {
  // Esc is "Done" (QDialog would only hide a modeless dialog).
  if (e->key() == Qt::Key_Escape) {
    // close() leads to closeEvent, which restores the setting and emits closed().
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace tazlon
