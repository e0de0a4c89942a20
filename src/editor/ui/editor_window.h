// The internal editor window ("mredit"): the reply's text in an EditorEdit,
// its own menu and dispatch (its command numbers overlap the main window's),
// the "Col=nn" item, the line-count notice, Include file, Attach file,
// Change Header, spelling, and a draft saved aside every few seconds so a
// crash loses nothing.
//
// The window owns the text it edits: Start copies the prepared text in,
// Result hands a copy out. When the user saves or cancels, the window hides,
// emits ended() and calls onEnded, so the reply is finished at once.
//
// Closing the window by its close box asks the header dialog in its "&Save"
// mode: OK saves; Cancel (or Esc) goes back to the text, which is never
// thrown away by that dialog. "&Cancel reply" asks first when the text
// changed.
//
// An attached file is only recorded (copied beside the replies, listed for
// the packet) when the reply that carries its line is stored: ReplyStored().
//
// The Talk and Music menus give the reply voice (recorded, or from a WAV
// file) or music (a MIDI file). The window keeps that sound with the text:
// it takes over the sound block the reply came with, and on "&Save reply"
// puts the block the stored reply carries into the reply.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_sound.h"
#include "editor/ui/editor_edit.h"
#include "reply/compose.h"

class QLabel;
class QMenu;
class QAction;

namespace tazlon {
namespace spell {
class SpellHighlighter;
}

class MidiPlayer;
class Prompter;
class QtSoundSink;
class QtSoundSource;
class SoundSink;
class SoundSource;
struct BoardProfile;
struct Settings;

class EditorWindow : public QMainWindow, public ReplyEditor {
  Q_OBJECT
 public:
  // `settings` gives the margins, fonts, colours, `MaxLine`, `EdLin` and
  // `DirSave`; both outlive the window.
  EditorWindow(Settings& settings, Prompter& prompter, QWidget* parent = nullptr);
  ~EditorWindow() override;

  // --- Hooks the reader fills ---------------------------------------------------------
  // The header dialog in `mode` for the reply in progress; true on OK.
  std::function<bool(HeaderMode mode)> runHeader;
  // Editing ended (saved or cancelled).
  std::function<void()> onEnded;
  // Records `file` as the stored reply's attachment.
  std::function<void(const std::filesystem::path& file)> recordAttachment;
  // Chooses a file with filter string `filterId`, starting in `dir`.
  std::function<std::optional<std::filesystem::path>(int filterId,
                                                     const std::filesystem::path& dir)>
      chooseFile;
  // Opens help at `context`.
  std::function<void(int context)> openHelp;

  // The reply code page (a DOS text included is taken to be in it).
  std::function<int()> replyCodePage;
  // The board the reply goes to: its CodeMode codes the sound, its
  // signature and address lines stand between the text and the sound.
  std::function<const BoardProfile*()> board;
  // The Record dialog; the samples kept, or nothing after Cancel.
  std::function<std::vector<std::uint8_t>()> recordVoice;
  // Records and plays through these from now on (tests).
  void SetSoundDevices(SoundSource& source, SoundSink& voice, SoundSink& music);
  // The reply's voice or music.
  const ReplySound& sound() const { return m_sound; }
  // Where the draft is kept (default: beside the settings).
  void SetDraftPath(std::filesystem::path path) { m_draftPath = std::move(path); }
  const std::filesystem::path& draftPath() const { return m_draftPath; }
  // Writes the draft now when the text changed since the last one.
  void SaveDraft();

  // --- ReplyEditor -----------------------------------------------------------------
  bool Start(ReplyInProgress& reply, const std::string& text) override;
  bool Editing() override { return m_editing; }
  EditResult Result() override;

  // The composer stored the reply this window handed out.
  void ReplyStored();

  // --- Commands --------------------------------------------------------------------
  void RunCommand(int command);
  bool CommandEnabled(int command);
  QAction* action(int command) const;
  void Save();
  void CancelEditing();

  EditorEdit* textEdit() const { return m_edit; }
  // The underliner of misspelled words (null while no dictionary service exists).
  spell::SpellHighlighter* underliner() const { return m_underliner; }
  QLabel* columnsLabel() const { return m_columns; }

 signals:
  void ended();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildMenus();
  void UpdateActions();
  void ApplyFont();
  void ApplyColours();
  void SizeToMargins();
  void ShowColumns(int columns);
  void TextSettled();
  void IncludeFile();
  void AttachFile();
  void ChangeHeader();
  void ChooseFont();
  void ChooseColour(bool text);
  void SpellCheck(bool selectionOnly);
  void FillDictionaries();
  void ChooseDictionary(int position);
  void ShowContextMenu(const QPoint& at);
  void End(EditResult::Outcome outcome);
  void DropDraft();
  void OfferDraft();
  void SetTitle();
  std::optional<std::filesystem::path> Choose(int filterId);
  void AddVoice(bool record);
  void InsertMusic();
  void PlayMusic();
  void StopSound();
  std::string SoundBlockFor(const std::string& text);

  Settings& m_settings;
  Prompter& m_prompter;
  EditorEdit* m_edit = nullptr;
  QLabel* m_columns = nullptr;
  QMenu* m_spellMenu = nullptr;
  std::vector<QAction*> m_dictionaryActions;
  spell::SpellHighlighter* m_underliner = nullptr;
  bool m_spelling = false;
  std::map<int, QAction*> m_actions;
  std::map<int, std::function<void()>> m_handlers;
  ReplyInProgress* m_reply = nullptr;
  bool m_handedOut = false;  // saved; the composer has not yet stored it
  bool m_editing = false;
  bool m_lineWarned = false;
  bool m_sizing = false;
  QString m_initial;
  EditResult m_result;
  std::filesystem::path m_attachFile;
  std::string m_attachName;
  std::filesystem::path m_draftPath;
  QString m_drafted;
  QTimer m_draftTimer;
  ReplySound m_sound;
  std::unique_ptr<QtSoundSource> m_qtSource;
  std::unique_ptr<QtSoundSink> m_qtVoice;
  std::unique_ptr<QtSoundSink> m_qtMusic;
  std::unique_ptr<MidiPlayer> m_midi;
  SoundSource* m_source = nullptr;
  SoundSink* m_voiceSink = nullptr;
  SoundSink* m_musicSink = nullptr;
};

}  // namespace tazlon
