#include "packet/ui/select_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "packet/packet_session.h"
#include "packet/ui/packet_dialogs.h"

namespace tazlon {

namespace {

QTreeWidget* MakeList(QWidget* parent, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  list->setColumnCount(static_cast<int>(headers.size()));
  list->setHeaderLabels(headers);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  list->setFont(mono);
  return list;
}

}  // namespace

// --- Select Area -------------------------------------------------------------------

SelectAreaDialog::SelectAreaDialog(PacketSession& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
  setWindowTitle(tr("Select Area"));
  setObjectName(QStringLiteral("selarea"));
  m_startArea = session.area();
  m_startPosition = session.position();
  m_list = MakeList(this, {tr("Area"), tr("Msgs")});
  m_list->setMinimumSize(300, 320);
  m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_list->header()->setStretchLastSection(false);
  m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  m_all = new QCheckBox(tr("All Areas"), this);
  m_all->setChecked(session.board().dispAll != 0);
  m_total = new QLabel(this);
  m_total->setText(QString::number(session.tables().MessageCount()));
  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(new QLabel(tr("Total"), this));
  totalRow->addWidget(m_total, 1);
  totalRow->addWidget(m_all);
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(totalRow);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &SelectAreaDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SelectAreaDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [this] { emit helpRequested(503); });
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item) return;
    const int row = m_list->indexOfTopLevelItem(item);
    if (row >= 0 && static_cast<std::size_t>(row) < m_rows.size())
      m_session.SetPosition(m_rows[static_cast<std::size_t>(row)], 0);
  });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(m_all, &QCheckBox::toggled, this, [this](bool on) {
    m_session.board().dispAll = on ? 1 : 0;
    m_session.profile().PutInt(kMainSection, "DispAll", on ? 1 : 0);
    Fill();
  });
  Fill();
}

void SelectAreaDialog::Fill() {
  const PacketTables& t = m_session.tables();
  const int current = m_session.area();
  m_list->blockSignals(true);
  m_list->clear();
  m_rows = ListedAreas(t, m_all->isChecked());
  int select = -1;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const AreaEntry& a = t.areas[static_cast<std::size_t>(m_rows[i])];
    QString text = FromWindows(a.listText);
    QString name = text.section(QLatin1Char('\t'), 0, 0);
    QString count = text.section(QLatin1Char('\t'), 1);
    auto* item = new QTreeWidgetItem(m_list, {name, count});
    item->setTextAlignment(1, Qt::AlignRight);
    if (m_rows[i] == current) select = static_cast<int>(i);
  }
  m_list->blockSignals(false);
  if (select < 0 && !m_rows.empty()) {
    // The current area is not listed: the first listed one becomes current.
    select = 0;
    m_session.SetPosition(m_rows[0], 0);
  }
  if (select >= 0) {
    m_list->blockSignals(true);
    m_list->setCurrentItem(m_list->topLevelItem(select));
    m_list->blockSignals(false);
  }
}

void SelectAreaDialog::accept() {
  if (m_rows.empty()) return;
  m_session.SetPosition(m_session.area(), 0);
  QDialog::accept();
}

void SelectAreaDialog::reject() {
  m_session.SetPosition(m_startArea, m_startPosition);
  QDialog::reject();
}

// --- Select Message ---------------------------------------------------------------

SelectMessageDialog::SelectMessageDialog(PacketSession& session, QWidget* parent)
    : QDialog(parent), m_session(session) {
  setObjectName(QStringLiteral("selmsg"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  m_startArea = session.area();
  m_startPosition = session.position();
  m_startSort = session.sortChoice();
  m_startMessage = MessageAt(session.tables(), m_startArea, m_startPosition);
  if (auto p = session.settings().smPos) {
    move(p->x, p->y);
    m_remembered = *p;
  }

  m_column = new QLabel(this);
  m_column->setObjectName(QStringLiteral("field102"));
  m_list = MakeList(this, {tr("Number"), QString(), QString()});
  m_list->setHeaderHidden(true);
  m_list->setMinimumSize(460, 300);
  m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  const char* labels[] = {"&Unsorted", "&Subject", "&From", "&To"};
  auto* sortRow = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    m_sort[i] = new QRadioButton(tr(labels[i]), this);
    sortRow->addWidget(m_sort[i]);
    connect(m_sort[i], &QRadioButton::clicked, this,
            [this, i] { ChooseSort(static_cast<SortChoice>(i)); });
  }
  m_sort[static_cast<int>(m_startSort)]->setChecked(true);
  auto* prev = new QPushButton(QStringLiteral("<<"), this);
  auto* next = new QPushButton(QStringLiteral(">>"), this);
  auto* done = new QPushButton(tr("Done"), this);
  auto* cancel = new QPushButton(tr("&Cancel"), this);
  auto* help = new QPushButton(tr("&Help"), this);
  done->setDefault(true);
  auto* buttonRow = new QHBoxLayout;
  for (QPushButton* b : {prev, next, done, cancel, help}) buttonRow->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_column);
  layout->addWidget(m_list, 1);
  layout->addLayout(sortRow);
  layout->addLayout(buttonRow);

  connect(prev, &QPushButton::clicked, this, &SelectMessageDialog::PreviousArea);
  connect(next, &QPushButton::clicked, this, &SelectMessageDialog::NextArea);
  connect(done, &QPushButton::clicked, this, &SelectMessageDialog::Done);
  connect(cancel, &QPushButton::clicked, this, &SelectMessageDialog::CancelBack);
  connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(503); });
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_filling || !item) return;
    const int row = m_list->indexOfTopLevelItem(item);
    m_session.SetPosition(m_session.area(), row);
    m_session.ShowCurrent();
    item->setText(1, QStringLiteral("#") + item->text(1).mid(1));
  });
  // Shown first, so that its row already carries the read mark.
  m_session.ShowCurrent();
  Fill();
}

void SelectMessageDialog::Fill() {
  const PacketTables& t = m_session.tables();
  const int area = m_session.area();
  if (area < 0 || area >= t.AreaCount()) return;
  m_filling = true;
  const SortChoice choice = m_session.sortChoice();
  setWindowTitle(FromWindows(t.areas[static_cast<std::size_t>(area)].listText)
                     .section(QLatin1Char('\t'), 0, 0)
                     .trimmed());
  m_column->setText(QString::fromLatin1(ListColumnTitle(choice)));
  m_list->clear();
  const int count = t.areas[static_cast<std::size_t>(area)].count;
  for (int p = 0; p < count; ++p) {
    QString row = FromWindows(MessageListRow(t, m_session.sortKeys(), area, p, choice));
    new QTreeWidgetItem(m_list,
                        {row.section(QLatin1Char('\t'), 0, 0), row.section(QLatin1Char('\t'), 1, 1),
                         row.section(QLatin1Char('\t'), 2, 2)});
  }
  m_list->resizeColumnToContents(0);
  m_list->resizeColumnToContents(1);
  // The column title stands over the column it names.
  m_column->setIndent(m_list->frameWidth() + m_list->header()->sectionPosition(2) +
                      m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list));
  if (auto* item = m_list->topLevelItem(m_session.position())) m_list->setCurrentItem(item);
  m_filledArea = area;
  m_filling = false;
}

void SelectMessageDialog::Follow() {
  if (m_session.area() != m_filledArea) {
    Fill();
    return;
  }
  m_filling = true;
  if (auto* item = m_list->topLevelItem(m_session.position())) {
    m_list->setCurrentItem(item);
    item->setText(1, QStringLiteral("#") + item->text(1).mid(1));
  }
  m_filling = false;
}

void SelectMessageDialog::NextArea() {
  const int next = NextAreaWithMessages(m_session.tables(), m_session.area(), 1);
  if (next < 0) {
    QApplication::beep();
    return;
  }
  m_session.SetPosition(next, 0);
  m_session.ShowCurrent();
  Fill();
}

void SelectMessageDialog::PreviousArea() {
  const int prev = NextAreaWithMessages(m_session.tables(), m_session.area(), -1);
  if (prev < 0) {
    QApplication::beep();
    return;
  }
  m_session.SetPosition(prev, m_session.tables().areas[static_cast<std::size_t>(prev)].count - 1);
  m_session.ShowCurrent();
  Fill();
}

void SelectMessageDialog::ChooseSort(SortChoice c) {
  // Keep the message shown: find its new place in the new order.
  const int shown = MessageAt(m_session.tables(), m_session.area(), m_session.position());
  m_session.SetSortChoice(c);
  const int count = m_session.tables().areas[static_cast<std::size_t>(m_session.area())].count;
  for (int p = 0; p < count; ++p) {
    if (MessageAt(m_session.tables(), m_session.area(), p) == shown) {
      m_session.SetPosition(m_session.area(), p);
      break;
    }
  }
  Fill();
}

void SelectMessageDialog::Done() {
  if (m_session.sortChoice() != m_startSort) {
    m_session.board().sortMsg = static_cast<int>(m_session.sortChoice());
    m_session.profile().PutInt(kMainSection, "SortMsg", m_session.board().sortMsg);
  }
  close();
}

void SelectMessageDialog::CancelBack() {
  // Back to the message shown at opening, wherever the order now puts it.
  const PacketTables& t = m_session.tables();
  const int count =
      m_startArea < t.AreaCount() ? t.areas[static_cast<std::size_t>(m_startArea)].count : 0;
  int position = m_startPosition;
  for (int p = 0; p < count; ++p) {
    if (MessageAt(t, m_startArea, p) == m_startMessage) position = p;
  }
  m_session.SetPosition(m_startArea, position);
  m_session.ShowCurrent();
  close();
}

void SelectMessageDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  if (!isVisible()) return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  SavePosition(m_session.global(), "SMPos", frame.x() + 1, client.y(), client.y() - frame.y(),
               m_remembered);
  m_session.settings().smPos = m_remembered;
}

void SelectMessageDialog::closeEvent(QCloseEvent* e) {
  emit closed();
  QDialog::closeEvent(e);
}

}  // namespace tazlon
