// The packet file dialog, Rename, Select BBS, board information and
// Directories, driven without a display.
#include <sys/time.h>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <ctime>
#include <fstream>

#include "packet/bbs_profiles.h"
#include "packet/ui/packet_dialogs.h"
#include "session_fixture.h"

using namespace tazlon;
namespace fs = std::filesystem;

namespace {

// Drives the dialogs by setting widgets, emitting their signals or calling accept(), then compares
// the widgets, the settings in memory and the files on disk. Tests that touch settings first
// create a SampleSession, which points the settings directory into a temporary one, and only then
// call GlobalIni(). Stored values are checked through a new GlobalIni() rather than the object
// given to the dialog. Touch makes the files for the packet list with a known local modification
// time, because the list shows date and time.
void Touch(const fs::path& p, int year, int month, int day, int hour, int minute, int second) {
  // The temporary stream closes at the end of this statement; a write after utimes would replace
  // the time set below.
  std::ofstream(p) << "x";
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out whether summer time applies on that date; a fixed value could shift the
  // hour.
  tm.tm_isdst = -1;
  const timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ::utimes(p.c_str(), times);
}

QStringList Row(QTreeWidgetItem* item) {
  return {item->text(0), item->text(1), item->text(2)};
}

}  // namespace

class PacketDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void rowFormShowsNameDateAndTime() {
    QCOMPARE(
        PacketFileRow(QStringLiteral("TAZLON.QWK"), "12/14/26 19:45:07", 0, QStringLiteral("/")),
        QStringLiteral("tazlon.qwk  \t12/14/26  19:45:07"));
    // Order 1 puts the day first, so 01/02/27 becomes 02.01.27 with the given separator. The name
    // is lowered and padded to 12 characters, the width of an 8.3 name, before the tab.
    QCOMPARE(PacketFileRow(QStringLiteral("A.QW1"), "01/02/27 08:00:00", 1, QStringLiteral(".")),
             QStringLiteral("a.qw1       \t02.01.27  08:00:00"));
  }

  void packetDialogListsPacketsAndTakesATypedName() {
    test::TempDir dir;
    Touch(dir / "TAZLON.QWK", 2026, 12, 14, 19, 45, 7);
    Touch(dir / "other.q01", 2026, 12, 1, 8, 5, 0);
    Touch(dir / "TAZLON.REP", 2026, 12, 14, 20, 0, 0);
    fs::create_directories(dir / "old.qwk");  // a directory is no packet
    PacketFileDialog open(QStringLiteral("Open QWK"), 76, QString::fromStdString(dir.path()), 0,
                          QStringLiteral("/"));
    // Of the four entries only the .QWK and the .q01 file are listed; the reply file is filtered
    // out.
    QCOMPARE(open.list()->topLevelItemCount(), 2);
    QCOMPARE(Row(open.list()->topLevelItem(0)),
             (QStringList{QStringLiteral("other.q01   "), QStringLiteral("12/01/26"),
                          QStringLiteral("08:05:00")}));
    QCOMPARE(Row(open.list()->topLevelItem(1)),
             (QStringList{QStringLiteral("tazlon.qwk  "), QStringLiteral("12/14/26"),
                          QStringLiteral("19:45:07")}));

    // Delete and Rename list replies and everything else as well.
    PacketFileDialog del(QStringLiteral("Delete File"), 73, QString::fromStdString(dir.path()), 2,
                         QStringLiteral("-"));
    QCOMPARE(del.list()->topLevelItemCount(), 2);  // the first filter: packets
    // The first dialog must keep its own date order and separator after a second one was made with
    // others.
    QCOMPARE(open.list()->topLevelItem(0)->text(1), QStringLiteral("12/01/26"));
    QCOMPARE(del.list()->topLevelItem(0)->text(1), QStringLiteral("26-12-01"));

    // Double click takes the file; a typed name without extension is a .QWK.
    open.list()->setCurrentItem(open.list()->topLevelItem(1));
    emit open.list()->itemDoubleClicked(open.list()->topLevelItem(1), 0);
    QCOMPARE(open.result(), int(QDialog::Accepted));
    // The row shows the name in lower case, but the path must keep the spelling on disk, which
    // matters where file names are case-sensitive.
    QCOMPARE(open.path(), QString::fromStdString((dir / "TAZLON.QWK").string()));
    PacketFileDialog typed(QStringLiteral("Open QWK"), 76, QString::fromStdString(dir.path()), 0,
                           QStringLiteral("/"));
    typed.nameField()->setText(QStringLiteral("TAZLON"));
    typed.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(typed.path(), QString::fromStdString((dir / "TAZLON.QWK").string()));
  }

  void selectBbsDeletesBoardsAndEndsWithNoneLeft() {
    test::SampleSession s;  // private settings place
    ProfileFile global = GlobalIni();
    std::vector<std::string> boards;
    // With no boards it returns false after telling the user through the prompter.
    QVERIFY(!RunSelectBbs(s.prompter, global, boards, nullptr));
    QCOMPARE(QString::fromStdString(s.prompter.texts().back()),
             QStringLiteral("No BBS data available\nOpen .QWK to get it"));

    global.PutInt("BBSs", "ONE", 3);
    global.PutInt("BBSs", "TWO", 5);
    // Only ONE gets a profile file, so deleting TWO also covers a board that has none.
    BoardProfileFile("ONE").PutString("Tazlon", "Door", "X");
    boards = KnownBoards(global);
    {
      SelectBbsDialog d(global, boards);
      QCOMPARE(d.list()->currentRow(), 0);
      d.list()->setCurrentRow(1);
      emit d.list()->itemDoubleClicked(d.list()->item(1));
      QCOMPARE(d.chosen(), std::optional<std::string>("TWO"));
    }
    // A new dialog starts on row 0, so the first Delete takes ONE and the second takes TWO.
    SelectBbsDialog d(global, boards);
    // Delete removes the row, the profile and the key; the last one ends the dialog.
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("&Delete")) {
        b->click();
        QVERIFY(!fs::exists(BoardProfileFile("ONE").path()));
        QCOMPARE(KnownBoards(GlobalIni()), (std::vector<std::string>{"TWO"}));
        b->click();
      }
    }
    // A QDialog's result is Rejected from the start, so this alone does not show that Delete ran;
    // the empty boards list below does.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.chosen());
    QVERIFY(boards.empty());
    QVERIFY(KnownBoards(GlobalIni()).empty());
  }

  void infoShowsTheBoardAndThePacket() {
    test::SampleSession s;
    QVERIFY(s.OpenSample());
    InfoDialog d(*s.session);
    QCOMPARE(d.Field(QStringLiteral("ID:")), QStringLiteral("SAMPLE"));
    QCOMPARE(d.Field(QStringLiteral("City:")), QStringLiteral("Harbor City, ME"));
    QCOMPARE(d.Field(QStringLiteral("Phone:")), QStringLiteral("1-207-555-0142"));
    QCOMPARE(d.Field(QStringLiteral("Sysop:")), QStringLiteral("Nora Quill"));
    // The packet's eighth area, Selected Msgs, is gathered by the reader and is not counted as a
    // conference here.
    QCOMPARE(d.Field(QStringLiteral("Areas:")), QStringLiteral("7"));
    QCOMPARE(d.Field(QStringLiteral("File:")), QStringLiteral("TAZLON.QWK"));
    QCOMPARE(d.Field(QStringLiteral("Size:")), QStringLiteral("24576"));
    QCOMPARE(d.Field(QStringLiteral("Total Messages:")), QStringLiteral("16"));
    QCOMPARE(d.Field(QStringLiteral("Door:")), QStringLiteral("QUAYMAIL"));
    QCOMPARE(d.Field(QStringLiteral("User:")), QStringLiteral("ALEX MARLOWE"));
  }

  void directoriesAreStoredAndCreated() {
    test::SampleSession s;
    ProfileFile global = GlobalIni();
    DirectoriesDialog d(s.settings, global);
    QCOMPARE(d.field(172)->maxLength(), 64);
    QCOMPARE(d.field(1047)->maxLength(), 126);
    const std::string up = (s.root / "up" / "new").string();
    // The slash typed at the end must be gone from the stored path, which is compared with up.
    d.field(170)->setText(QString::fromStdString(up) + QStringLiteral("/"));
    d.field(1047)->clear();
    d.accept();
    QVERIFY(fs::is_directory(up));  // nested and missing before
    QCOMPARE(QString::fromStdString(s.settings.dirUp), QString::fromStdString(up));
    QCOMPARE(QString::fromStdString(GlobalIni().GetString("Tazlon", "DirUp")),
             QString::fromStdString(up));
    // An empty attachment directory means the save directory.
    QCOMPARE(s.settings.dirAtac, s.settings.dirSave);
  }

  void directoriesNotWrittenAreToldAndNothingChanges() {
    test::SampleSession s;
    ProfileFile global = GlobalIni();
    const std::string dnBefore = s.settings.dirDn;
    fs::remove(global.path());
    // A directory in the file's place makes the write fail even for root, whom file permissions
    // would not stop. The remove above has to come first, since a directory cannot be made over an
    // existing file.
    fs::create_directories(global.path());  // the settings file cannot be written
    DirectoriesDialog d(s.settings, global);
    std::filesystem::path told;
    d.writeFailed = [&told](const std::filesystem::path& p) { told = p; };
    // Needed for the isVisible check below: a dialog that was never shown would count as hidden
    // whether or not accept() closed it.
    d.show();
    d.field(171)->setText(QString::fromStdString((s.root / "elsewhere").string()));
    d.accept();
    QCOMPARE(QString::fromStdString(told.string()), QString::fromStdString(global.path().string()));
    QVERIFY(d.isVisible());
    // After the failed write neither the settings in memory nor the disk may show the new
    // directory.
    QCOMPARE(s.settings.dirDn, dnBefore);
    QVERIFY(!fs::exists(s.root / "elsewhere"));
  }

  void directoriesKeepEveryLetter() {
    // What is typed is the directory made, stored and shown again: UTF-8 from
    // end to end, letters the Windows set has ("Á") and those it has not.
    test::SampleSession s;
    ProfileFile global = GlobalIni();
    const QString area =
        QString::fromStdString(s.root.path().string()) + QStringLiteral("/\u00C1rea");
    const QString docs = QString::fromStdString(s.root.path().string()) +
                         QStringLiteral("/\u0414\u043E\u043A\u0438");
    {
      // The inner scope destroys this dialog, so the one made later must take its texts from the
      // settings.
      DirectoriesDialog d(s.settings, global);
      d.field(171)->setText(area);
      d.field(173)->setText(docs);
      d.accept();
    }
    QVERIFY(fs::is_directory(fs::path(area.toStdString())));
    QVERIFY(fs::is_directory(fs::path(docs.toStdString())));
    QCOMPARE(QString::fromStdString(s.settings.dirDn), area);
    QCOMPARE(QString::fromStdString(GlobalIni().GetString("Tazlon", "DirDn")), area);
    // Goes through LoadSettings as well, so the Cyrillic name is checked on its way back from the
    // file.
    QCOMPARE(QString::fromStdString(LoadSettings(GlobalIni()).dirSave), docs);
    DirectoriesDialog again(s.settings, global);
    QCOMPARE(again.field(171)->text(), area);
    QCOMPARE(again.field(173)->text(), docs);
  }
};

// Supplies main() and runs the private slots as tests. The .moc include after it is needed because
// a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(PacketDialogsTest)
#include "packet_dialogs_test.moc"
