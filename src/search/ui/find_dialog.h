// "Search": finds the next message of the open packet holding a text, shows
// it with the match highlighted, and goes on from there at the next
// "Find Next". Modeless; "Match case" changes the setting only while the
// dialog is open.
#pragma once

#include <QDialog>
#include <functional>

#include "search/packet_search.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tazlon {

class CommandHost;
class PacketSession;
class SearchProgressBar;

class FindDialog : public QDialog {
  Q_OBJECT
 public:
  FindDialog(CommandHost& host, PacketSession& session, QWidget* parent = nullptr);

  QLineEdit* textField() const { return m_text; }
  QCheckBox* caseBox() const { return m_case; }
  QCheckBox* wordBox() const { return m_word; }
  QCheckBox* accentsBox() const { return m_accents; }
  QPushButton* findNextButton() const { return m_findNext; }
  QPushButton* doneButton() const { return m_done; }
  SearchProgressBar* progressBar() const { return m_bar; }

  // The error beep at the end of the packet (QApplication::beep unless
  // replaced, e.g. by a test).
  std::function<void()> onBeep;

  void FindNext();

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowHit(const SearchHit& hit);
  SearchOptions Options() const;

  CommandHost& m_host;
  PacketSession& m_session;
  PacketSearch m_search;
  int m_caseAtOpen = 0;
  QLineEdit* m_text = nullptr;
  QCheckBox* m_case = nullptr;
  QCheckBox* m_word = nullptr;
  QCheckBox* m_accents = nullptr;
  QPushButton* m_findNext = nullptr;
  QPushButton* m_done = nullptr;
  SearchProgressBar* m_bar = nullptr;
};

}  // namespace tazlon
