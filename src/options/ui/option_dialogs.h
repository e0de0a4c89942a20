// The option dialogs: "Reply" (creply), "Options" (options) and "BBS
// options" (bbsoptions). Each shows the values it is given and, on OK, hands
// what the user chose to its `store` hook, which writes the keys; when that
// fails the user has been told and the dialog stays open. Cancel hands
// nothing on.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "options/option_values.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tazlon {

class ReplyOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ReplyOptionsDialog(const ReplyOptionValues& v, QWidget* parent = nullptr);
  ReplyOptionValues values() const;
  std::function<bool(const ReplyOptionValues&)> store;
  void accept() override;

  QButtonGroup* codePages() const { return m_codePages; }
  QLineEdit* firstLine() const { return m_fline; }
  QLineEdit* quoteField() const { return m_quote; }
  QLineEdit* editorField() const { return m_editor; }
  QComboBox* maxLineBox() const { return m_maxLine; }
  QComboBox* margemBox() const { return m_margem; }
  QComboBox* rmargemBox() const { return m_rmargem; }

 signals:
  void helpRequested(int context);

 private:
  ReplyOptionValues m_start;
  QButtonGroup* m_codePages = nullptr;
  QLineEdit* m_fline = nullptr;
  QLineEdit* m_quote = nullptr;
  QLineEdit* m_editor = nullptr;
  QComboBox* m_maxLine = nullptr;
  QComboBox* m_margem = nullptr;
  QComboBox* m_rmargem = nullptr;
  QCheckBox *m_qtAll, *m_qtFirst, *m_killQuote, *m_useEditor, *m_inZip, *m_saveReply, *m_defPriv,
      *m_editFont, *m_ansiEdit;
};

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit OptionsDialog(const OptionValues& v, QWidget* parent = nullptr);
  OptionValues values() const;
  std::function<bool(const OptionValues&)> store;
  void accept() override;

  QButtonGroup* playVolume() const { return m_playVol; }
  QButtonGroup* buttonsChoice() const { return m_buttons; }
  QButtonGroup* saveMsgChoice() const { return m_saveMsg; }

 signals:
  void helpRequested(int context);

 private:
  QButtonGroup* m_playVol = nullptr;
  QButtonGroup* m_buttons = nullptr;
  QButtonGroup* m_saveMsg = nullptr;
  QCheckBox *m_saveClip, *m_askDel, *m_dispAnsi, *m_askDelete, *m_askRename, *m_beep, *m_searchCase,
      *m_printFnt;
};

class BbsOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit BbsOptionsDialog(const BbsOptionValues& v, QWidget* parent = nullptr);
  BbsOptionValues values() const;
  std::function<bool(const BbsOptionValues&)> store;
  void accept() override;

  QLineEdit* signatureField() const { return m_sig; }
  QLineEdit* address1Field() const { return m_add1; }
  QLineEdit* address2Field() const { return m_add2; }
  QLineEdit* tagFileField() const { return m_tagFile; }
  QCheckBox* taglinesBox() const { return m_tags; }

 signals:
  void helpRequested(int context);

 private:
  QLineEdit *m_sig, *m_add1, *m_add2, *m_tagFile;
  QCheckBox *m_tags, *m_forMe, *m_saveNew, *m_codeMode;
};

}  // namespace tazlon
