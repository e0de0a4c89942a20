// Select Area and Select Message over the sample packet: what they list, how
// choosing moves the reading position, sorting, ">>"/"<<", Cancel and Done,
// the stored position; screenshots of both into the build tree.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "packet/ui/select_dialogs.h"
#include "session_fixture.h"

using namespace tazlon;

namespace {

// Sample packet areas: 0 Main Board (4), 1 Tazlon Support (3), 2 ANSI Gallery
// (2), 3 Programmers (5), 4 Announcements (0), 5 and 6 "Retro Computing"
// Europe and Americas (1 each), 7 Selected Msgs (the two personal ones).
constexpr int kAnnouncements = 4;
constexpr int kSelected = 7;

QStringList Column(QTreeWidget* list, int column) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    out << list->topLevelItem(i)->text(column).trimmed();
  return out;
}

void Shot(QWidget& w, const char* name) {
  QDir().mkpath(QStringLiteral(TAZLON_BINARY_DIR "/screenshots"));
  QVERIFY(
      w.grab().save(QStringLiteral(TAZLON_BINARY_DIR "/screenshots/") + QString::fromLatin1(name)));
}

}  // namespace

class SelectDialogsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::SampleSession> m_s;
  PacketSession& session() { return *m_s->session; }

 private slots:
  void init() {
    m_s = std::make_unique<test::SampleSession>();
    QVERIFY(m_s->OpenSample());
  }
  void cleanup() { m_s.reset(); }

  void selectAreaListsAreasWithMessagesAndAllOnRequest() {
    session().SetPosition(kSelected, 0);  // where opening leaves the reader
    SelectAreaDialog d(session());
    d.show();
    QCOMPARE(d.list()->topLevelItemCount(), 7);  // Announcements has no messages
    QCOMPARE(d.total()->text(), QStringLiteral("16"));
    QCOMPARE(Column(d.list(), 1).join(QLatin1Char(',')),
             QStringLiteral("0004,0003,0002,0005,0001,0001,0002"));
    QCOMPARE(d.list()->currentItem()->text(0).trimmed(), QStringLiteral("Selected Msgs"));
    // Names alike in their first 15 characters are listed whole, told apart.
    QCOMPARE(d.list()->topLevelItem(4)->text(0).left(15),
             d.list()->topLevelItem(5)->text(0).left(15));
    QVERIFY(d.list()->topLevelItem(4)->text(0) != d.list()->topLevelItem(5)->text(0));
    Shot(d, "select-area.png");

    // "All Areas" lists the empty one too and is kept for the board.
    d.allAreas()->setChecked(true);
    QCOMPARE(d.list()->topLevelItemCount(), 8);
    QCOMPARE(d.rows()[kAnnouncements], kAnnouncements);
    QCOMPARE(BoardProfileFile("SAMPLE").GetInt(kMainSection, "DispAll", 0), 1);
    d.allAreas()->setChecked(false);
    QCOMPARE(BoardProfileFile("SAMPLE").GetInt(kMainSection, "DispAll", 1), 0);
  }

  void selectAreaChoosesAtOnceAndCancelGoesBack() {
    session().SetPosition(1, 2);
    {
      SelectAreaDialog d(session());
      d.list()->setCurrentItem(d.list()->topLevelItem(3));  // Programmers
      QCOMPARE(session().area(), 3);
      d.reject();
      QCOMPARE(session().area(), 1);
      QCOMPARE(session().position(), 2);
      QVERIFY(m_s->view.shown.empty());  // Cancel shows nothing
    }
    SelectAreaDialog d(session());
    d.list()->setCurrentItem(d.list()->topLevelItem(2));
    d.accept();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(session().area(), 2);
    QCOMPARE(session().position(), 0);
  }

  void selectAreaWithTheCurrentAreaUnlistedTakesTheFirst() {
    session().SetPosition(kAnnouncements, 0);
    SelectAreaDialog d(session());
    QCOMPARE(session().area(), 0);
    QCOMPARE(d.list()->currentItem(), d.list()->topLevelItem(0));
  }

  void selectMessageListsSortsAndShows() {
    session().SetPosition(0, 0);
    auto* d = new SelectMessageDialog(session());
    d->show();
    QCOMPARE(d->windowTitle(), QStringLiteral("Main Board"));
    QCOMPARE(d->columnTitle()->text(), QStringLiteral("Subject:"));
    QVERIFY(d->sortButton(SortChoice::Subject)->isChecked());
    QCOMPARE(Column(d->list(), 0).join(QLatin1Char(',')), QStringLiteral("1201,1202,1203,1204"));
    QCOMPARE(Column(d->list(), 2).at(1).trimmed(), QStringLiteral("Re: New mail door is up"));
    QCOMPARE(m_s->view.shown, (std::vector<int>{0}));  // the current message is shown
    QCOMPARE(Column(d->list(), 1).at(0), QStringLiteral("#"));
    Shot(*d, "select-message.png");

    // Choosing a row shows that message and marks it read in the list.
    d->list()->setCurrentItem(d->list()->topLevelItem(3));
    QCOMPARE(m_s->view.shown.back(), 3);
    QCOMPARE(Column(d->list(), 1).at(3), QStringLiteral("#"));
    QCOMPARE(session().position(), 3);

    // By From: the column title and order change, the shown message keeps its row.
    d->sortButton(SortChoice::From)->click();
    QCOMPARE(d->columnTitle()->text(), QStringLiteral("From:"));
    QCOMPARE(Column(d->list(), 2).at(0).trimmed(), QStringLiteral("DEREK OAKES"));
    QCOMPARE(Column(d->list(), 0).join(QLatin1Char(',')), QStringLiteral("1202,1204,1203,1201"));
    QCOMPARE(MessageAt(session().tables(), 0, session().position()), 3);
    QCOMPARE(d->list()->currentItem(), d->list()->topLevelItem(1));
    d->sortButton(SortChoice::To)->click();
    QCOMPARE(d->columnTitle()->text(), QStringLiteral("To:"));
    d->sortButton(SortChoice::Unsorted)->click();
    QCOMPARE(d->columnTitle()->text(), QStringLiteral("Subject:"));

    // Done keeps the new order for the board.
    d->Done();
    QCOMPARE(BoardProfileFile("SAMPLE").GetInt(kMainSection, "SortMsg", -1), 0);
    QCOMPARE(session().sortChoice(), SortChoice::Unsorted);
  }

  void selectMessageStepsAreasAndBeepsAtTheEnds() {
    session().SetPosition(0, 1);
    auto* d = new SelectMessageDialog(session());
    d->PreviousArea();  // no area before the first: stays
    QCOMPARE(session().area(), 0);
    d->NextArea();
    QCOMPARE(session().area(), 1);
    QCOMPARE(session().position(), 0);
    QCOMPARE(d->windowTitle(), QStringLiteral("Tazlon Support"));
    QCOMPARE(d->list()->topLevelItemCount(), 3);
    d->NextArea();
    d->NextArea();
    d->NextArea();  // over Announcements, which has none
    QCOMPARE(session().area(), 5);
    d->NextArea();
    d->NextArea();
    QCOMPARE(session().area(), kSelected);
    d->NextArea();  // the last area with messages: stays
    QCOMPARE(session().area(), kSelected);
    QCOMPARE(d->list()->topLevelItemCount(), 2);
    d->PreviousArea();  // the previous area, at its last message
    QCOMPARE(session().area(), 6);
    QCOMPARE(session().position(), 0);
    d->PreviousArea();
    d->PreviousArea();
    QCOMPARE(session().area(), 3);
    QCOMPARE(session().position(), 4);
    QCOMPARE(m_s->view.shown.back(), MessageAt(session().tables(), 3, 4));
    d->close();
  }

  void selectMessageCancelGoesBackToTheMessageShownBefore() {
    session().SetPosition(1, 2);
    session().ShowCurrent();
    const int before = m_s->view.shown.back();
    auto* d = new SelectMessageDialog(session());
    d->NextArea();
    d->sortButton(SortChoice::From)->click();
    d->list()->setCurrentItem(d->list()->topLevelItem(1));
    QVERIFY(m_s->view.shown.back() != before);
    d->CancelBack();
    QCOMPARE(session().area(), 1);
    QCOMPARE(m_s->view.shown.back(), before);
    QCOMPARE(MessageAt(session().tables(), 1, session().position()), before);
    // The order chosen meanwhile stays for the open packet, not for the board.
    QCOMPARE(session().sortChoice(), SortChoice::From);
    QCOMPARE(BoardProfileFile("SAMPLE").GetInt(kMainSection, "SortMsg", -1), -1);
  }

  void selectMessageStoresAndReusesItsPlace() {
    session().SetPosition(0, 0);
    auto* d = new SelectMessageDialog(session());
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    d->move(123, 87);
    QTRY_VERIFY(GlobalIni().GetString(kMainSection, "SMPos", "").size() > 0);
    const std::string stored = GlobalIni().GetString(kMainSection, "SMPos", "");
    QCOMPARE(QString::fromStdString(stored), QStringLiteral("123,87"));
    d->close();
    auto* again = new SelectMessageDialog(session());
    QCOMPARE(again->pos(), QPoint(123, 87));
    again->close();
  }
};

QTEST_MAIN(SelectDialogsTest)
#include "select_dialogs_test.moc"
