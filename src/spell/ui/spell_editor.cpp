#include "spell/ui/spell_editor.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <array>
#include <cstdint>
#include <memory>

#include "core/prompter.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/ui/qt_text.h"
#include "spell/spell_run.h"
#include "spell/ui/spell_dialogs.h"
#include "spell/update.h"

namespace tazlon::spell {
namespace fs = std::filesystem;

namespace {

SpellService* g_instance = nullptr;
constexpr int kSpellHelpContext = 610;

// One byte of the Windows set for every UTF-16 unit, so that positions in the
// copy are positions in the edit. Characters the set lacks become "?", which
// ends a word: the dictionary holds no word with them.
const std::array<std::uint8_t, 65536>& UnitToWindows() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<std::uint8_t, 65536>>();
    t->fill('?');
    for (int b = 1; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const QString u = FromWindows(std::string_view(&c, 1));
      if (u.size() == 1) (*t)[u[0].unicode()] = static_cast<std::uint8_t>(b);
    }
    return t;
  }();
  return *table;
}

std::string ToWindowsSameLength(const QString& text) {
  const auto& table = UnitToWindows();
  std::string out(static_cast<std::size_t>(text.size()), '\0');
  const QChar* p = text.constData();
  for (qsizetype i = 0; i < text.size(); ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>(table[p[i].unicode()]);
  return out;
}

QString LabelOf(SpellService& s, int position) {
  const auto& entries = s.Entries();
  if (position < 1 || position > static_cast<int>(entries.size())) return {};
  return FromWindows(entries[static_cast<std::size_t>(position - 1)].second);
}

bool IsQuotedLine(const QString& line) {
  const int i = line.indexOf(QLatin1Char('>'));
  return i >= 0 && i < 6;
}

bool IsAddress(QStringView token) {
  return token.contains(QLatin1String("://")) ||
         token.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ||
         token.contains(QLatin1Char('@'));
}

}  // namespace

// --- The service -----------------------------------------------------------

SpellService::SpellService(Prompter& prompter, Settings& settings, fs::path dir,
                           QWidget* dialogParent)
    : QObject(dialogParent),
      m_prompter(prompter),
      m_settings(settings),
      m_parent(dialogParent),
      m_wait(std::make_unique<QtWaitBox>(dialogParent)),
      m_dict(
          std::make_unique<SpellDictionary>(prompter, dir, DictionaryUserDir(dir), m_wait.get())),
      m_found(FoundDictionaries(m_dict->Dir(), m_dict->UserDir())) {
  g_instance = this;
}

SpellService::~SpellService() {
  m_dict->DictionaryClose();
  if (g_instance == this) g_instance = nullptr;
}

SpellService* SpellService::Instance() {
  return g_instance;
}

const std::vector<std::pair<std::string, std::string>>& SpellService::Entries() const {
  return m_settings.spellDicts.empty() ? m_found : m_settings.spellDicts;
}

int SpellService::Current() const {
  if (!m_settings.spellDicts.empty()) return m_settings.spellLang;
  // Found dictionaries: the one chosen from the menu while it is still there,
  // else the default (which is not written to the settings).
  const int position = m_settings.spellLang;
  if (position >= 1 && position <= static_cast<int>(m_found.size())) return position;
  return DefaultDictionary(m_found);
}

bool SpellService::OpenCurrent() {
  const int position = Current();
  if (position < 1) return false;
  const auto& entries = Entries();
  if (position > static_cast<int>(entries.size()) ||
      !m_dict->DictionaryOpen(entries[static_cast<std::size_t>(position - 1)].first)) {
    m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kCannotUse),
                           ToWindows(LabelOf(*this, position)));
    NotifyChanged();
    return false;
  }
  NotifyChanged();
  return true;
}

bool SpellService::ChooseDictionary(int position) {
  const auto& entries = Entries();
  if (position < 1 || position > static_cast<int>(entries.size())) return false;
  if (position == Current() && m_dict->IsOpen()) return true;
  const std::string previous = m_dict->IsOpen() ? m_dict->BaseName() : std::string();
  m_dict->DictionaryClose();
  if (m_dict->DictionaryOpen(entries[static_cast<std::size_t>(position - 1)].first)) {
    m_settings.spellLang = position;
    GlobalIni().PutInt(kMainSection, "SpellLang", position);
    NotifyChanged();
    return true;
  }
  m_prompter.ErrorBoxStr(static_cast<int>(SpellText::kCannotUse),
                         ToWindows(LabelOf(*this, position)));
  // The dictionary in use before stays the one in use.
  if (!previous.empty()) m_dict->DictionaryOpen(previous);
  NotifyChanged();
  return false;
}

// --- The edit as the check run sees it ------------------------------------

std::string PlainTextSpellEditor::Text() {
  return ToWindowsSameLength(m_edit->toPlainText());
}

void PlainTextSpellEditor::Select(std::size_t start, std::size_t length) {
  QTextCursor c(m_edit->document());
  c.setPosition(static_cast<int>(start));
  c.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
  m_edit->setTextCursor(c);
  m_edit->ensureCursorVisible();
}

void PlainTextSpellEditor::ReplaceSelection(std::string_view text) {
  // One undo step for each replacement.
  QTextCursor c = m_edit->textCursor();
  c.beginEditBlock();
  c.insertText(FromWindows(text));
  c.endEditBlock();
  m_edit->setTextCursor(c);
}

SpellAnswer PlainTextSpellEditor::RunSpellDialog(std::string& word) {
  Settings& s = m_service.settings();
  if (m_service.setHelpContext) m_service.setHelpContext(kSpellHelpContext);
  SpellDialog d(m_service.Dictionary(), m_service.prompter(), word, m_edit->window());
  if (s.scPos) d.move(s.scPos->x, s.scPos->y);
  d.onMoved = [&s](int x, int y) {
    ProfileFile global = GlobalIni();
    if (!s.scPos) s.scPos.emplace(IntPair{-1, -1});
    SavePosition(global, "SCPos", x + 1, y + 1, 0, *s.scPos);
  };
  d.exec();
  if (d.answer() == SpellAnswer::kReplace) word = d.word();
  if (d.answer() != SpellAnswer::kDone) m_service.NotifyChanged();
  return d.answer();
}

void PlainTextSpellEditor::FocusEditor() {
  m_edit->setFocus();
}

// --- The check run over an edit --------------------------------------------

bool SpellCheckEdit(QPlainTextEdit* edit, bool selectionOnly, SpellService* service) {
  if (!service) service = SpellService::Instance();
  if (!edit || !service) return false;
  PlainTextSpellEditor adapter(edit, *service);
  return SpellCheckEdit(adapter, edit, selectionOnly, *service);
}

bool SpellCheckEdit(PlainTextSpellEditor& adapter, QPlainTextEdit* edit, bool selectionOnly,
                    SpellService& serviceRef) {
  SpellService* service = &serviceRef;
  SpellDictionary& dict = service->Dictionary();
  if (!dict.IsOpen()) {
    // Nothing to check against: say so rather than seem to find no fault.
    const QString label = LabelOf(*service, service->Current());
    service->prompter().ErrorBoxStr(
        static_cast<int>(SpellText::kCannotUse),
        label.isEmpty() ? std::string(" none chosen") : ToWindows(label));
    return false;
  }
  std::size_t start = 0;
  std::size_t end = std::string::npos;
  if (selectionOnly) {
    const QTextCursor c = edit->textCursor();
    start = static_cast<std::size_t>(c.selectionStart());
    end = static_cast<std::size_t>(c.selectionEnd());
  }
  if (!SpellCheckText(dict, adapter, service->prompter(), start, end,
                      service->settings().spellMin)) {
    service->prompter().ErrorBoxPath(LoadStr(static_cast<int>(SpellText::kCannotUse)),
                                     dict.DctPath());
    return false;
  }
  return true;
}

// --- Underlines as the user types ------------------------------------------

SpellHighlighter::SpellHighlighter(QTextDocument* document, SpellService* service)
    : QSyntaxHighlighter(document), m_service(service ? service : SpellService::Instance()) {
  if (m_service) {
    connect(m_service, &SpellService::dictionaryChanged, this, [this] { rehighlight(); });
  }
}

bool SpellHighlighter::Check(const QString& word, QStringList* suggestions) {
  if (!m_service) return true;
  SpellDictionary& dict = m_service->Dictionary();
  if (!dict.IsOpen()) return true;
  if (!dict.InLookup() && !dict.LookupBegin()) return true;
  const bool ok = dict.CheckWord(ToWindowsSameLength(word));
  if (!ok && suggestions) {
    for (const std::string& s : dict.SuggestionList()) suggestions->append(FromWindows(s));
  }
  return ok;
}

bool SpellHighlighter::IsAccepted(const QString& word) {
  return Check(word, nullptr);
}

QStringList SpellHighlighter::Suggestions(const QString& word) {
  QStringList list;
  Check(word, &list);
  return list;
}

void SpellHighlighter::Skip(const QString& word) {
  if (!m_service) return;
  SpellSkip(m_service->Dictionary(), ToWindowsSameLength(word));
  m_service->NotifyChanged();
}

QTextCursor SpellHighlighter::WordAt(QTextCursor cursor) {
  const QTextBlock block = cursor.block();
  const std::string line = ToWindowsSameLength(block.text());
  const auto at = static_cast<std::size_t>(cursor.positionInBlock());
  std::size_t i = at;
  while (i > 0 && !IsWordSeparator(line[i - 1])) --i;
  std::size_t j = at;
  while (j < line.size() && !IsWordSeparator(line[j])) ++j;
  if (i < j) {
    const auto first = static_cast<unsigned char>(line[i]);
    if (first >= 124 && first <= 191) ++i;
  }
  QTextCursor word(block);
  if (i >= j) {
    word.setPosition(cursor.position());
    return word;
  }
  word.setPosition(block.position() + static_cast<int>(i));
  word.setPosition(block.position() + static_cast<int>(j), QTextCursor::KeepAnchor);
  return word;
}

void SpellHighlighter::highlightBlock(const QString& text) {
  if (!m_service || !m_service->Dictionary().IsOpen() || IsQuotedLine(text)) return;
  const std::string line = ToWindowsSameLength(text);
  const auto spellMin = static_cast<std::size_t>(std::max(m_service->settings().spellMin, 1));
  QTextCharFormat underline;
  underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  underline.setUnderlineColor(Qt::red);
  std::size_t i = 0;
  while (i < line.size()) {
    // A token between blanks: an address is left whole.
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t tokenEnd = i;
    while (tokenEnd < line.size() && line[tokenEnd] != ' ' && line[tokenEnd] != '\t') ++tokenEnd;
    if (IsAddress(QStringView(text).mid(static_cast<qsizetype>(i),
                                        static_cast<qsizetype>(tokenEnd - i)))) {
      i = tokenEnd;
      continue;
    }
    while (i < tokenEnd) {
      while (i < tokenEnd && IsWordSeparator(line[i])) ++i;
      std::size_t j = i;
      while (j < tokenEnd && !IsWordSeparator(line[j])) ++j;
      std::size_t pos = i;
      i = j;
      if (pos == j) continue;
      const auto first = static_cast<unsigned char>(line[pos]);
      if (first >= 124 && first <= 191) ++pos;
      const std::string_view word(line.data() + pos, j - pos);
      if (word.size() < spellMin || word.find_first_of("0123456789") != std::string_view::npos) {
        continue;
      }
      SpellDictionary& dict = m_service->Dictionary();
      if (!dict.InLookup() && !dict.LookupBegin()) return;
      if (!dict.CheckWord(word)) {
        setFormat(static_cast<int>(pos), static_cast<int>(word.size()), underline);
      }
    }
  }
}

}  // namespace tazlon::spell
