// setup: installs the reader from its distribution disk.
//
//   setup [/D | --dictionaries]       the window and its questions
//   setup --yes --dir DIR [--upgrade | --dictionaries] [--spell en,pt,es,fr | --spell none]
//         [--no-menu] [--disk DIR]    the same steps without questions
//
// The disk is the directory setup runs from unless --disk names another. The
// question-free run installs into DIR: an earlier installation there is
// upgraded with --upgrade, re-installed without it; --dictionaries adds only
// dictionaries and help to it. It installs the dictionaries --spell names (by
// default the one of the user's language) and makes the menu entry in the
// group "Tazlon" unless --no-menu. Exit code 0 only when all of it was done.
#include <unistd.h>
#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/installer.h"
#include "app/setup_dialogs.h"
#include "app/setup_window.h"
#include "core/console_prompter.h"
#include "core/conversation.h"
#include "core/paths.h"
#include "core/ui/qt_prompter.h"

namespace {

using namespace tazlon;
using namespace tazlon::setup;
namespace fs = std::filesystem;

// An empty `error` means the line was accepted; main() checks it before anything else.
struct CommandLine {
  bool yes = false;
  bool dictionariesOnly = false;
  bool upgrade = false;
  bool noMenu = false;
  std::string dir;
  std::string disk;
  std::string spell;  // empty: the user's language
  std::string error;
};

CommandLine Parse(int argc, char** argv) {
  CommandLine c;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as it stands, even one that begins with a dash, and moves `i` past
    // it so that the loop does not read it as an option.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        c.error = a + " needs a value";
        return;
      }
      into = argv[++i];
    };
    // Only the first two characters count, so "/Dict" works like "/D".
    if (a.size() >= 2 && (a.compare(0, 2, "/D") == 0 || a.compare(0, 2, "/d") == 0)) {
      c.dictionariesOnly = true;
    } else if (a == "--dictionaries") {
      c.dictionariesOnly = true;
    } else if (a == "--yes") {
      c.yes = true;
    } else if (a == "--upgrade") {
      c.upgrade = true;
    } else if (a == "--no-menu") {
      c.noMenu = true;
    } else if (a == "--dir") {
      value(c.dir);
    } else if (a == "--disk") {
      value(c.disk);
    } else if (a == "--spell") {
      value(c.spell);
    } else {
      c.error = "unknown argument: " + a;
    }
  }
  // The combinations are checked after the loop because options may come in any order; a message
  // set here replaces an earlier one.
  if (c.upgrade && c.dictionariesOnly) c.error = "--upgrade and --dictionaries exclude each other";
  if (c.yes && c.dir.empty()) c.error = "--yes needs --dir DIR";
  return c;
}

// Asks the kernel for the running program's path, so the result does not depend on how setup was
// called; the current directory stands in when the link cannot be read.
fs::path OwnDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : exe.parent_path();
}

fs::path UserDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty variable counts as unset, as the XDG rules want.
  if (xdg && *xdg) return xdg;
  return HomeDir() / ".local" / "share";
}

// The menu-entry server: beside setup, else on the PATH.
fs::path ProgmanProgram() {
  std::error_code ec;
  if (fs::is_regular_file(OwnDirectory() / "progman", ec)) return OwnDirectory() / "progman";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // Without a further colon, find() gives npos and min() turns it into the end of the string, so
    // the last entry is tried too. For "/a:/b" the ends are 2 and 5, then start becomes 6 and the
    // loop stops.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "progman";
    // Empty PATH entries are passed over, so the current directory is not searched through them.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // An empty path tells the installer to start no server.
  return {};
}

// The answers of the question-free run.
class YesAsker : public SetupAsker {
 public:
  // Keeps references to the command line and the prompter, so both must outlive the asker.
  YesAsker(const CommandLine& c, int language, Prompter& prompter)
      : m_c(c), m_language(language), m_prompter(prompter) {}
  UpdateChoice AskUpdate(const std::string&, bool) override {
    // Adding dictionaries leaves the existing installation in place, so it is answered as an
    // upgrade too.
    return m_c.upgrade || m_c.dictionariesOnly ? UpdateChoice::Upgrade : UpdateChoice::Reinstall;
  }
  bool AskNew() override {
    // --upgrade with nothing to upgrade stops the run with a box instead of turning into a fresh
    // installation.
    if (!m_c.upgrade) return true;
    m_prompter.Show(Box{kCaptionError, kTextNoEarlierInstallation, Buttons::Ok, Icon::Error, 1});
    return false;
  }
  // Not empty here: Parse() refuses --yes without --dir.
  std::optional<std::string> AskDirectory(const std::string&) override { return m_c.dir; }
  std::optional<std::array<bool, kLanguageCount>> AskLanguages(
      const std::array<bool, kLanguageCount>& offered) override {
    std::array<bool, kLanguageCount> chosen{};
    static const char* const kCodes[kLanguageCount] = {"en", "pt", "es", "fr"};
    if (m_c.spell.empty()) {
      chosen[static_cast<std::size_t>(m_language)] = true;
    } else {
      for (int l = 0; l < kLanguageCount; ++l) {
        // The commas around the list make a code match only a whole entry: "pt,es" becomes
        // ",pt,es,", which holds ",es," but not ",en,". "none" matches no code and so chooses
        // nothing.
        const std::string list = "," + m_c.spell + ",";
        chosen[static_cast<std::size_t>(l)] =
            m_c.spell == "all" ||
            list.find(std::string(",") + kCodes[l] + ",") != std::string::npos;
      }
    }
    // A language that is not offered is dropped without a message, even when --spell names it.
    for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = chosen[i] && offered[i];
    return chosen;
  }
  std::optional<std::string> AskGroup(const std::vector<std::string>&) override {
    return std::string(kDefaultGroup);
  }

 private:
  const CommandLine& m_c;
  int m_language;
  Prompter& m_prompter;
};

// Collects what both kinds of run share. installationHint stays unset here; the question-free run
// fills it in afterwards.
SetupOptions Options(const CommandLine& c, int language) {
  SetupOptions o;
  o.diskDir = c.disk.empty() ? OwnDirectory() : fs::path(c.disk);
  o.userDataHome = UserDataHome();
  std::string error;
  o.conversationDir = ConversationDirectory(error);
  o.defaultDir = (HomeDir() / "tazlon").string();
  o.dictionariesOnly = c.dictionariesOnly;
  o.progmanProgram = ProgmanProgram();
  o.language = language;
  return o;
}

int RunWithoutQuestions(const CommandLine& c, int language) {
  // Boxes go to stderr, which leaves stdout to the progress lines.
  ConsolePrompter prompter(ConsolePrompter::Form::kCaptionText, stderr);
  YesAsker asker(c, language, prompter);
  SetupOptions o = Options(c, language);
  o.installationHint = fs::path(c.dir);
  Installer installer(o, asker, prompter);
  bool menuNeeded = false;
  if (installer.Start()) {
    Installer::Step step;
    while ((step = installer.CopyNext()) == Installer::Step::Copied) {
      std::fprintf(stdout, "%s\n", installer.line2().c_str());
    }
    // The menu entry is made only after a full copy of a fresh installation. The group is not
    // asked for here, so the installer keeps its default.
    if (step == Installer::Step::Done && !installer.upgrade() && !c.noMenu) {
      menuNeeded = true;
      installer.StartMenuEntry();
      Installer::Menu m;
      while ((m = installer.MenuTick()) == Installer::Menu::Waiting) {
        // With the up to 100 ms a tick may wait for the server, this makes about half a second a
        // round, so twelve ticks last about six seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
    }
  }
  // Also reached when Start() refused or a copy failed, since Close() shows the final box of every
  // run.
  const bool complete = installer.Close();
  // The menu counts only when it was attempted, so a complete run with --no-menu still returns 0.
  return complete && (!menuNeeded || installer.menuDone()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine c = Parse(argc, argv);
  if (!c.error.empty()) {
    std::fprintf(stderr, "setup: %s\n", c.error.c_str());
    return 2;
  }
  const int language = LanguageFromLocale(QLocale().name().toStdString());
  // Returns before QApplication is created, so the question-free run needs no display.
  if (c.yes) return RunWithoutQuestions(c, language);

  QApplication app(argc, argv);
  QtPrompter prompter;
  // The window's constructor takes the asker and the prompter, so they are built first without an
  // owner and are given the window once it exists.
  QtSetupAsker asker(nullptr);
  SetupWindow window(Options(c, language), asker, prompter);
  prompter.SetOwner(&window);
  asker.SetOwner(&window);
  // Stays 1 if the event loop ends without the window's finished signal.
  int code = 1;
  QObject::connect(&window, &SetupWindow::finished, &app, [&](bool complete) {
    code = complete ? 0 : 1;
    app.quit();
  });
  window.showFullScreen();
  window.Begin();
  app.exec();
  return code;
}
