// The Spell dialog over an edit, Select Dictionary and Update Dict, the
// dictionary switch and the underliner, on small dictionaries made here.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "core/profile_file.h"
#include "core/settings.h"
#include "spell/ui/spell_commands.h"
#include "spell/ui/spell_dialogs.h"
#include "spell/ui/spell_editor.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

using namespace tazlon;
using namespace tazlon::spell;
using tazlon::test::ReadFileBytes;
using tazlon::test::ScriptedPrompter;
using tazlon::test::TempDir;
using tazlon::test::WriteFileBytes;

namespace {

void MakeDictionary(const TempDir& dir, const std::string& base,
                    const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += w + "\r\n";
  WriteFileBytes(dir / (base + ".DCT"), text);
}

// Plays the user in the modal dialogs: each action gets the next modal
// dialog that opens, in order.
class DialogScript : public QObject {
 public:
  DialogScript() {
    connect(&m_timer, &QTimer::timeout, this, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) return;
      if (m_actions.empty()) {  // a dialog nobody expected: closed, and told
        ++unexpected;
        w->close();
        return;
      }
      auto act = std::move(m_actions.front());
      m_actions.pop_front();
      act(w);
    });
    m_timer.start(5);
  }
  void Then(std::function<void(QWidget*)> act) { m_actions.push_back(std::move(act)); }
  bool done() const { return m_actions.empty() && unexpected == 0; }
  int unexpected = 0;

 private:
  QTimer m_timer;
  std::deque<std::function<void(QWidget*)>> m_actions;
};

void Click(QWidget* dialog, const char* button) {
  auto* b = dialog->findChild<QPushButton*>(QLatin1String(button));
  QVERIFY(b);
  b->click();
}

void TypeWord(QWidget* dialog, const QString& word) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("1047"));
  QVERIFY(edit);
  edit->setText(word);
}

}  // namespace

class SpellDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> m_dir, m_ini;
  ScriptedPrompter m_prompter;
  Settings m_settings;
  std::unique_ptr<SpellService> m_service;

  void MakeService() {
    m_service.reset();
    m_service = std::make_unique<SpellService>(m_prompter, m_settings, m_dir->path());
  }

 private slots:
  void init() {
    m_dir = std::make_unique<TempDir>();
    m_ini = std::make_unique<TempDir>();
    qputenv("TAZLON_INI_DIR", m_ini->path().string().c_str());
    MakeDictionary(*m_dir, "TEST", {"and", "brown", "dog", "fox", "quick", "the"});
    MakeDictionary(*m_dir, "OTHR", {"other"});
    m_settings = Settings{};
    m_settings.spellDicts = {{"TEST", "Test"}, {"OTHR", "Other"}, {"MISS", "Missing"}};
    m_settings.spellLang = 1;
    m_prompter.clear();
    MakeService();
    QVERIFY(m_service->OpenCurrent());
    QCOMPARE(m_service->Dictionary().BaseName(), std::string("TEST"));
  }
  void cleanup() {
    m_service.reset();
    QVERIFY(m_prompter.allAnswered());
  }

  // A longer replacement keeps the next word's selection exact; each
  // replacement is one undo step; Skip lets the word pass from then on.
  void walksTheTextWithALongerReplacement() {
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("the qk brwn fox\nand brwn dog"));
    DialogScript script;
    script.Then([&](QWidget* d) {
      QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("qk"));
      TypeWord(d, QStringLiteral("quick"));
      Click(d, "change");
    });
    script.Then([&](QWidget* d) {
      QCOMPARE(edit.textCursor().selectionStart(), 10);
      QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("brwn"));
      auto* list = d->findChild<QListWidget*>(QStringLiteral("1068"));
      QVERIFY(list);
      QVERIFY(!list->findItems(QStringLiteral("brown"), Qt::MatchExactly).isEmpty());
      Click(d, "skip");  // the second "brwn" then passes
    });
    QVERIFY(SpellCheckEdit(&edit, false, m_service.get()));
    QVERIFY(script.done());
    QCOMPARE(edit.toPlainText(), QStringLiteral("the quick brwn fox\nand brwn dog"));
    QCOMPARE(m_prompter.boxes().size(), std::size_t(1));
    QCOMPARE(m_prompter.boxes()[0].text, std::string("Done !"));
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("the qk brwn fox\nand brwn dog"));
  }

  // Two replacements are two undo steps; the selection's check starts and ends
  // with the selection, and Esc stops the run without "Done !".
  void selectionAndEscape() {
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("xa the xb the xc"));
    QTextCursor c(edit.document());
    c.setPosition(3);
    c.setPosition(10, QTextCursor::KeepAnchor);  // "the xb t"
    edit.setTextCursor(c);
    DialogScript script;
    script.Then([&](QWidget* d) {
      QCOMPARE(edit.textCursor().selectedText(), QStringLiteral("xb"));
      TypeWord(d, QStringLiteral("brown"));
      Click(d, "change");
    });
    QVERIFY(SpellCheckEdit(&edit, true, m_service.get()));
    QVERIFY(script.done());
    QCOMPARE(edit.toPlainText(), QStringLiteral("xa the brown the xc"));

    edit.setPlainText(QStringLiteral("xa fox xb"));
    script.Then([&](QWidget* d) {
      TypeWord(d, QStringLiteral("dog"));
      Click(d, "change");
    });
    script.Then([&](QWidget* d) {
      TypeWord(d, QStringLiteral("fox"));
      Click(d, "change");
    });
    m_prompter.clear();
    QVERIFY(SpellCheckEdit(&edit, false, m_service.get()));
    QCOMPARE(edit.toPlainText(), QStringLiteral("dog fox fox"));
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("dog fox xb"));

    edit.setPlainText(QStringLiteral("xa xb"));
    script.Then([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    m_prompter.clear();
    QVERIFY(SpellCheckEdit(&edit, false, m_service.get()));
    QVERIFY(script.done());
    QVERIFY(m_prompter.boxes().empty());
    QCOMPARE(edit.toPlainText(), QStringLiteral("xa xb"));
  }

  // A replacement still rejected is refused and the dialog stays.
  void changeToARejectedWordIsRefused() {
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("brwn"));
    DialogScript script;
    script.Then([&](QWidget* d) {
      TypeWord(d, QStringLiteral("brwnn"));
      Click(d, "change");
      QVERIFY(d->isVisible());
      // A suggestion chosen from the list goes into the edit.
      auto* list = d->findChild<QListWidget*>(QStringLiteral("1068"));
      const auto items = list->findItems(QStringLiteral("brown"), Qt::MatchExactly);
      QVERIFY(!items.isEmpty());
      list->setCurrentItem(items[0]);
      Click(d, "change");
    });
    QVERIFY(SpellCheckEdit(&edit, false, m_service.get()));
    QCOMPARE(edit.toPlainText(), QStringLiteral("brown"));
  }

  // "&Add to Dic" twice with the same word, then Update Dict: the word is in
  // the list once, and the dictionary in use is open again.
  void addTwiceThenUpdate() {
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("Tazlonn and Tazlonx"));
    DialogScript script;
    for (int i = 0; i < 2; ++i) {
      script.Then([](QWidget* d) {
        TypeWord(d, QStringLiteral("Tazlon"));
        Click(d, "add");
      });
    }
    QVERIFY(SpellCheckEdit(&edit, false, m_service.get()));
    QVERIFY(script.done());
    QCOMPARE(edit.toPlainText(), QStringLiteral("Tazlon and Tazlon"));
    const ProfileFile ini(*m_dir / "TEST.INI");
    QCOMPARE(ini.GetInt("new", "words", 0), 2);

    // A word longer than a line of the list holds is refused, not added.
    edit.setPlainText(QStringLiteral("xq"));
    script.Then([&](QWidget* d) {
      TypeWord(d, QString(31, QLatin1Char('x')));
      Click(d, "add");
      QVERIFY(d->isVisible());
      Click(d, "done");
    });
    m_prompter.clear();
    SpellCheckEdit(&edit, false, m_service.get());
    QCOMPARE(m_prompter.errors().size(), std::size_t(1));
    QCOMPARE(ini.GetInt("new", "words", 0), 2);

    // The update of TEST, chosen in Select Dictionary while the settings name
    // OTHR: OTHR is the one open afterwards.
    QVERIFY(m_service->ChooseDictionary(2));
    script.Then([](QWidget* d) {
      auto* list = d->findChild<QListWidget*>(QStringLiteral("1053"));
      QVERIFY(list);
      QCOMPARE(list->count(), 2);
      QCOMPARE(list->currentItem()->text(), QStringLiteral("OTHR.DCT"));
      list->setCurrentRow(1);
      QTest::keyClick(d, Qt::Key_Return);
    });
    m_prompter.clear();
    UpdateDictionaryCommand(*m_service);
    QVERIFY(script.done());
    QVERIFY(m_prompter.boxes().empty());
    QCOMPARE(ReadFileBytes(*m_dir / "TEST.DCT"),
             std::string("and\r\nbrown\r\ndog\r\nfox\r\nquick\r\nTazlon\r\nthe\r\n"));
    QVERIFY(!ProfileFile(*m_dir / "TEST.INI").HasSection("new"));
    QCOMPARE(m_service->Dictionary().BaseName(), std::string("OTHR"));
    QVERIFY(!m_service->waitBox().box());
  }

  // Cancelling Select Dictionary, or Done in the Spell dialog, leaves every
  // dictionary file as it was, byte for byte.
  void cancelLeavesTheFilesAlone() {
    ProfileFile(*m_dir / "TEST.INI").PutStrings("new", {{"words", "1"}, {"1", "kiwi"}});
    MakeService();
    QVERIFY(m_service->OpenCurrent());
    std::map<std::string, std::string> before;
    for (const char* f : {"TEST.DCT", "TEST.IDX", "TEST.INI", "OTHR.DCT"})
      before[f] = ReadFileBytes(*m_dir / f);

    DialogScript script;
    script.Then([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    UpdateDictionaryCommand(*m_service);
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("brwn"));
    script.Then([](QWidget* d) {
      TypeWord(d, QStringLiteral("brown"));
      Click(d, "done");
    });
    SpellCheckEdit(&edit, false, m_service.get());
    QVERIFY(script.done());
    for (const auto& [name, bytes] : before) QCOMPARE(ReadFileBytes(*m_dir / name), bytes);
    QCOMPARE(edit.toPlainText(), QStringLiteral("brwn"));
    QVERIFY(m_service->Dictionary().IsOpen());
  }

  // "&Add to Dic" that cannot write the user's words: the box names the file
  // (UTF-8, as the file system spells it), and the word goes on as added for
  // this session.
  void addToDicThatCannotBeWritten() {
    // A user directory that cannot be made (its parent is a file), even by root.
    const std::filesystem::path blocked = *m_dir / "ficheiro \xC5\xBC";
    WriteFileBytes(blocked, "");
    SpellDictionary dict(m_prompter, m_dir->path(), blocked / "tazlon", nullptr);
    QVERIFY(dict.DictionaryOpen("OTHR"));
    m_prompter.clear();
    QVERIFY(dict.LookupBegin());
    SpellDialog dialog(dict, m_prompter, "kiwi");
    dialog.show();
    Click(&dialog, "add");
    QCOMPARE(dialog.answer(), SpellAnswer::kReplace);
    QCOMPARE(dialog.word(), std::string("kiwi"));
    QCOMPARE(m_prompter.boxes().size(), std::size_t(1));
    QVERIFY(m_prompter.boxes()[0].utf8);
    QCOMPARE(m_prompter.boxes()[0].text,
             "Writing File:\n " + (blocked / "tazlon" / "OTHR.INI").string());
    QVERIFY(dict.CheckWord("kiwi"));
  }

  // A switch to a dictionary that cannot be opened says so and keeps the one
  // in use; a check with no dictionary says so too.
  void failedSwitchAndNoDictionary() {
    QVERIFY(!m_service->ChooseDictionary(3));
    QCOMPARE(m_prompter.errors(),
             std::vector<std::string>{std::string("Can't use dictionary\n->Missing")});
    QVERIFY(m_service->Dictionary().IsOpen());
    QCOMPARE(m_service->Dictionary().BaseName(), std::string("TEST"));
    QCOMPARE(m_settings.spellLang, 1);

    QVERIFY(m_service->ChooseDictionary(2));
    QCOMPARE(m_settings.spellLang, 2);
    QCOMPARE(ProfileFile(m_ini->path() / kGlobalIniName).GetInt(kMainSection, "SpellLang", 0), 2);

    m_service->Dictionary().DictionaryClose();
    m_prompter.clear();
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("brwn"));
    QVERIFY(!SpellCheckEdit(&edit, false, m_service.get()));
    QCOMPARE(m_prompter.errors(),
             std::vector<std::string>{std::string("Can't use dictionary\n->Other")});
  }

  // A reader installed without setup has no Spell section: the dictionaries
  // beside it are offered and the English one opens, with nothing written on
  // the user's behalf; a choice from the menu keeps only `SpellLang`. A Spell
  // section decides as before.
  void dictionariesFoundWithoutASpellSection() {
    TempDir prog;
    MakeDictionary(prog, "Afri", {"huis"});  // first by name: English opens all the same
    MakeDictionary(prog, "Engl", {"house", "the"});
    MakeDictionary(prog, "Port", {"casa"});
    const std::vector<std::pair<std::string, std::string>> found = {
        {"Afri", "Afri"}, {"Engl", "English"}, {"Port", "Portuguese"}};
    const std::filesystem::path iniPath = m_ini->path() / kGlobalIniName;
    struct Case {
      const char* ini;
      std::vector<std::pair<std::string, std::string>> entries;
      const char* opened;
    };
    const Case cases[] = {
        {"[Tazlon]\r\nSpellMin=2\r\n", found, "Engl"},
        {"[Spell]\r\n", found, "Engl"},
        {"[Tazlon]\r\nSpellLang=1\r\n[Spell]\r\nPort=Portuguese\r\n",
         {{"Port", "Portuguese"}},
         "Port"},
    };
    for (const Case& c : cases) {
      WriteFileBytes(iniPath, c.ini);
      Settings settings = LoadSettings(GlobalIni());
      SpellService service(m_prompter, settings, prog.path());
      QCOMPARE(service.Entries(), c.entries);
      QVERIFY(service.OpenCurrent());
      SpellDictionary& dict = service.Dictionary();
      QCOMPARE(dict.BaseName(), std::string(c.opened));
      QVERIFY(dict.LookupBegin());
      QCOMPARE(dict.CheckWord("house"), dict.BaseName() == "Engl");
      dict.LookupEnd();
      QCOMPARE(ReadFileBytes(iniPath), std::string(c.ini));
    }
    QVERIFY(m_prompter.boxes().empty());

    WriteFileBytes(iniPath, cases[0].ini);
    {
      Settings settings = LoadSettings(GlobalIni());
      SpellService service(m_prompter, settings, prog.path());
      QCOMPARE(service.Current(), 2);
      QVERIFY(service.ChooseDictionary(3));
    }
    const ProfileFile ini(iniPath);
    QCOMPARE(ini.GetInt(kMainSection, "SpellLang", 0), 3);
    QVERIFY(!ini.HasSection(kSpellSection));
    Settings settings = LoadSettings(ini);
    SpellService service(m_prompter, settings, prog.path());
    QVERIFY(service.OpenCurrent());
    QCOMPARE(service.Dictionary().BaseName(), std::string("Port"));
  }

  // Underlines: rejected words only; quoted lines, addresses and words with
  // digits are left alone. Suggestions come from the same engine.
  void underlinesAsTheUserTypes() {
    QPlainTextEdit edit;
    SpellHighlighter underliner(edit.document(), m_service.get());
    edit.setPlainText(
        QStringLiteral("the brwn fox x2y\nJD> brwn\nfox http://brwn.org/qk www.qk.com"));
    auto underlined = [&](int blockNumber) {
      QStringList words;
      const QTextBlock b = edit.document()->findBlockByNumber(blockNumber);
      for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
          words << b.text().mid(r.start, r.length);
      }
      return words;
    };
    QCOMPARE(underlined(0), QStringList{QStringLiteral("brwn")});
    QVERIFY(underlined(1).isEmpty());
    QVERIFY(underlined(2).isEmpty());
    QVERIFY(underliner.Suggestions(QStringLiteral("brwn")).contains(QStringLiteral("brown")));
    QVERIFY(underliner.IsAccepted(QStringLiteral("fox")));

    QTextCursor at(edit.document());
    at.setPosition(6);
    QCOMPARE(SpellHighlighter::WordAt(at).selectedText(), QStringLiteral("brwn"));
    underliner.Skip(QStringLiteral("brwn"));
    QVERIFY(underlined(0).isEmpty());
  }
};

QTEST_MAIN(SpellDialogTest)
#include "spell_dialog_test.moc"
