/*
 * Builds the reply, general and BBS option dialogs and turns their controls back into plain value
 * structs. Small helpers make the radio groups, ticks, text fields, number lists and button row,
 * and each constructor fills them from the values it is given. On OK, accept() collects values()
 * and hands them to the `store` hook; the dialog closes only if the hook agrees or none is set.
 * The dialogs write no settings themselves. Text is held as Windows bytes and converted at the
 * edges, except the reply quote, which follows the reply code page.
 */
#include "options/ui/option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/commands.h"
#include "core/ui/qt_text.h"

namespace tazlon {

namespace {

// A group of radio buttons with ids 0.. in the order given.
QButtonGroup* Radios(QDialog* d, const QString& title, std::initializer_list<QString> labels,
                     int checked, const QString& name, QLayout* into) {
  auto* box = new QGroupBox(title, d);
  auto* layout = new QVBoxLayout(box);
  auto* group = new QButtonGroup(d);
  group->setObjectName(name);
  // The ids are given by hand so that checkedId() is the stored value itself. The order of the
  // labels is therefore part of the profile format: a new label may only go at the end.
  int id = 0;
  for (const QString& label : labels) {
    auto* b = new QRadioButton(label, box);
    group->addButton(b, id++);
    layout->addWidget(b);
  }
  // A stored value with no button, such as 7 in a group of three, leaves the group unchecked.
  // checkedId() is then -1, which the values() methods must handle.
  if (QAbstractButton* b = group->button(checked)) b->setChecked(true);
  into->addWidget(box);
  return group;
}

QCheckBox* Tick(QDialog* d, const QString& label, bool on, const QString& name, QLayout* into) {
  auto* b = new QCheckBox(label, d);
  b->setObjectName(name);
  b->setChecked(on);
  into->addWidget(b);
  return b;
}

QLineEdit* Text(QDialog* d, const std::string& value, int maxLength, const QString& name) {
  auto* e = new QLineEdit(FromWindows(value), d);
  e->setObjectName(name);
  // The limit also cuts text already in the field, so a longer stored value is shown shortened and
  // is saved that way on OK.
  e->setMaxLength(maxLength);
  return e;
}

QComboBox* NumberList(QDialog* d, int first, int step, int entries, int index,
                      const QString& name) {
  auto* box = new QComboBox(d);
  box->setObjectName(name);
  // Row i shows first + step * i. With first 10 and step 5, row 3 would read 25. The caller
  // converts between rows and values in both directions.
  for (int i = 0; i < entries; ++i) box->addItem(QString::number(first + step * i));
  box->setCurrentIndex(index);
  return box;
}

QDialogButtonBox* Buttons(QDialog* d, int helpContext, std::function<void(int)> help) {
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, d);
  buttons->button(QDialogButtonBox::Cancel)->setText(QObject::tr("&Cancel"));
  buttons->button(QDialogButtonBox::Help)->setText(QObject::tr("&Help"));
  // accept() is virtual, so connecting the base class's method still reaches the override in each
  // dialog, and with it the `store` hook. Cancel goes to reject(), which these dialogs leave
  // alone, so nothing is stored.
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  // The context number and the callback are copied into the connection, because both parameters
  // are gone by the time Help is pressed.
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, d,
                   [help, helpContext] { help(helpContext); });
  return buttons;
}

// The quote template is kept in the reply code page: with a DOS code page
// (0..3) its bytes are shown as the message view shows them, and taken back
// to the same bytes.
bool DosQuote(int codePage) {
  // Decides for both directions of the quote conversion. Outside 0..3 the quote is treated as
  // ordinary Windows text.
  return codePage >= 0 && codePage < 4;
}

QString QuoteToScreen(const std::string& bytes, int codePage) {
  if (!DosQuote(codePage)) return FromWindows(bytes);
  QString out;
  // The bytes are read as unsigned: with a signed char, 0x82 would come out as a negative number
  // and not as 130.
  for (unsigned char b : bytes) {
    const char32_t glyph = GlyphOf(codePage, b);
    out += QString::fromUcs4(&glyph, 1);
  }
  return out;
}

std::string QuoteFromScreen(const QString& text, int codePage) {
  if (!DosQuote(codePage)) return ToWindows(text);
  std::string out;
  // Going through UCS-4 makes each character one step, even one that takes two units in a QString.
  // Each step adds exactly one byte to the result.
  for (char32_t c : text.toUcs4()) {
    int found = -1;
    // There is no reverse table, so all bytes from 0x20 up are tried until one has this glyph. The
    // lowest match wins: if 0x41 shows as "A", the search stops there with found = 65. Control
    // bytes below 0x20 are never chosen by this search.
    for (int b = 0x20; b < 256 && found < 0; ++b)
      if (GlyphOf(codePage, static_cast<unsigned char>(b)) == c) found = b;
    if (found < 0) {
      // Typed from the keyboard in the Windows set: the code page's own byte.
      const std::string w = ToWindows(QString::fromUcs4(&c, 1));
      // A character that gives no Windows byte either becomes a question mark, so the quote keeps
      // its length.
      found = w.empty() ? '?' : WindowsByteToPacket(static_cast<unsigned char>(w[0]), codePage);
    }
    out += static_cast<char>(found);
  }
  return out;
}

}  // namespace

// --- Reply ------------------------------------------------------------------------------

ReplyOptionsDialog::ReplyOptionsDialog(const ReplyOptionValues& v, QWidget* parent)
    : QDialog(parent), m_start(v) {
  setWindowTitle(tr("Reply"));
  setObjectName(QStringLiteral("creply"));
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  // The ids run from 0, "CP 860/850", to 5, "ASCII 7bits", and are the replyCP values themselves.
  m_codePages = Radios(
      this, tr("Character Set"),
      {tr("CP 860/850"), tr("CP 850"), tr("CP 437"), tr("MAC"), tr("CP 1007 "), tr("ASCII 7bits")},
      v.replyCP, QStringLiteral("charset"), left);
  auto* texts = new QFormLayout;
  m_fline = Text(this, v.fline, static_cast<int>(kOptionTextMax), QStringLiteral("fline"));
  // Made empty and filled on the next line, because Text() would read the bytes as Windows text.
  // The limit of 4 is already set by then, so a longer template shows only its first four
  // characters.
  m_quote = Text(this, {}, 4, QStringLiteral("quote"));
  m_quote->setText(QuoteToScreen(v.quote, v.replyCP));
  texts->addRow(tr("First line:"), m_fline);
  texts->addRow(tr("Quote:"), m_quote);
  // The lists work in rows and the settings in real values. MaxLineIndex and RmargemIndex pick the
  // opening row here, and MaxLineOfIndex and RmargemOfIndex turn it back in values(); each pair
  // must agree with the first and step constants passed to the list.
  m_maxLine = NumberList(this, kMaxLineFirst, kMaxLineStep, kMaxLineEntries,
                         MaxLineIndex(v.maxLine), QStringLiteral("maxLine"));
  texts->addRow(tr("Max lin:"), m_maxLine);
  m_margem =
      NumberList(this, 0, 1, kMargemEntries, MargemIndex(v.margem), QStringLiteral("margem"));
  texts->addRow(tr("Indent paragraf"), m_margem);
  m_rmargem = NumberList(this, kRmargemFirst, kRmargemStep, kRmargemEntries,
                         RmargemIndex(v.rmargem), QStringLiteral("rmargem"));
  texts->addRow(tr("Right  margin"), m_rmargem);
  left->addLayout(texts);
  m_qtAll = Tick(this, tr("Quote empty lines"), v.qtAll, QStringLiteral("qtAll"), right);
  m_qtFirst = Tick(this, tr("Quote fst line only"), v.qtFirst, QStringLiteral("qtFirst"), right);
  m_killQuote = Tick(this, tr("Kill long quotes"), v.killQuote, QStringLiteral("killQuote"), right);
  m_useEditor =
      Tick(this, tr("Use Internal Editor"), v.useEditor, QStringLiteral("useEditor"), right);
  m_inZip = Tick(this, tr("Use Internal  ZIP"), v.inZip, QStringLiteral("inZip"), right);
  m_saveReply =
      Tick(this, tr("Save your replies"), v.saveReply, QStringLiteral("saveReply"), right);
  m_defPriv =
      Tick(this, tr("Def. new msg is PRIVATE"), v.defPriv, QStringLiteral("defPriv"), right);
  m_editFont = Tick(this, tr("Fixed Pitch Font"), v.editFont, QStringLiteral("editFont"), right);
  auto* external = new QGroupBox(tr(" External Editor"), this);
  auto* externalLayout = new QVBoxLayout(external);
  m_editor = Text(this, v.editor, static_cast<int>(kOptionTextMax), QStringLiteral("editor"));
  externalLayout->addWidget(m_editor);
  // The tick is created as a child of the dialog, but adding it to this layout moves it into the
  // group box, since the layout belongs to that box.
  m_ansiEdit = Tick(this, tr("Windows Editor (CP 1007)"), v.ansiEdit, QStringLiteral("ansiEdit"),
                    externalLayout);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(external);
  layout->addWidget(Buttons(this, help::kReplyOptions, [this](int c) { emit helpRequested(c); }));
}

ReplyOptionValues ReplyOptionsDialog::values() const {
  // Starts from the values the dialog was opened with, so a field without a control here passes
  // through unchanged.
  ReplyOptionValues v = m_start;
  // -1 means no button is checked, as when the stored code page was out of range. The old value is
  // then kept rather than replaced by a guess.
  v.replyCP = m_codePages->checkedId() < 0 ? m_start.replyCP : m_codePages->checkedId();
  v.fline = ToWindows(m_fline->text());
  // The code page is the one the field was filled with, not the one just chosen. If the dialog
  // opened with 2 and the user picks 5, the characters on screen still came from 2, and reading
  // them by 5 would not match how they were drawn.
  v.quote = QuoteTaken(QuoteFromScreen(m_quote->text(), m_start.replyCP));
  v.editor = ToWindows(m_editor->text());
  v.maxLine = MaxLineOfIndex(m_maxLine->currentIndex());
  // This list starts at 0 and steps by 1, so the row is the value: row 4 means 4. Changing its
  // start or step would call for a conversion like those beside it.
  v.margem = m_margem->currentIndex();
  v.rmargem = RmargemOfIndex(m_rmargem->currentIndex());
  v.qtAll = m_qtAll->isChecked();
  v.qtFirst = m_qtFirst->isChecked();
  v.killQuote = m_killQuote->isChecked();
  v.useEditor = m_useEditor->isChecked();
  v.inZip = m_inZip->isChecked();
  v.saveReply = m_saveReply->isChecked();
  v.defPriv = m_defPriv->isChecked();
  v.editFont = m_editFont->isChecked();
  v.ansiEdit = m_ansiEdit->isChecked();
  return v;
}

void ReplyOptionsDialog::accept() {
  // The values are collected afresh at each OK, so after a failed store the user can change
  // something and try again. Without a hook the dialog simply closes.
  if (store && !store(values())) return;
  QDialog::accept();
}

// --- Options ----------------------------------------------------------------------------

OptionsDialog::OptionsDialog(const OptionValues& v, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Options"));
  setObjectName(QStringLiteral("options"));
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  // Ids follow the stored values: PlayVol 0 "No play", 1 "Low vol.", 2 "Normal".
  m_playVol = Radios(this, tr(" TalkLines "), {tr("No play"), tr("Low vol."), tr("Normal")},
                     v.playVol, QStringLiteral("playVol"), left);
  // Id 0 must stay "Don't display": the options command posts the toolbar command for the new
  // choice only when this value is not 0.
  m_buttons =
      Radios(this, tr(" Buttons "),
             {tr("Don't display"), tr("Display movable buttons"), tr("Display fixed buttons")},
             v.buttons, QStringLiteral("buttons"), left);
  m_saveMsg = Radios(this, tr("Save .MSG"), {tr("By date"), tr("By BBS")}, v.saveMsg,
                     QStringLiteral("saveMsg"), left);
  m_saveClip = Tick(this, tr("Ask for save clipboard  on exit"), v.saveClip,
                    QStringLiteral("saveClip"), right);
  m_askDel = Tick(this, tr("Ask for save, del, etc"), v.askDel, QStringLiteral("askDel"), right);
  m_dispAnsi =
      Tick(this, tr("Ask for display ANSI msg."), v.dispAnsi, QStringLiteral("dispAnsi"), right);
  m_askDelete = Tick(this, tr("Ask for delete .QWK on exit"), v.askDelete,
                     QStringLiteral("askDelete"), right);
  m_askRename = Tick(this, tr("Ask for rename .QWK on exit"), v.askRename,
                     QStringLiteral("askRename"), right);
  m_beep = Tick(this, tr("Beep on personal messages"), v.beep, QStringLiteral("beep"), right);
  m_searchCase = Tick(this, tr("Case sensitive keywords search"), v.searchCase,
                      QStringLiteral("searchCase"), right);
  m_printFnt = Tick(this, tr("Use display font to print message"), v.printFnt,
                    QStringLiteral("printFnt"), right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(Buttons(this, help::kOptions, [this](int c) { emit helpRequested(c); }));
}

OptionValues OptionsDialog::values() const {
  // Unlike the reply dialog's, this starts from a default struct and not from the values passed
  // in. A field added to OptionValues has to be read here too, or OK would store its default.
  OptionValues v;
  // An unchecked group gives -1, which becomes 0: "No play", "Don't display" and "By date" are
  // what an out-of-range setting turns into on OK.
  v.playVol = std::max(0, m_playVol->checkedId());
  v.buttons = std::max(0, m_buttons->checkedId());
  v.saveMsg = std::max(0, m_saveMsg->checkedId());
  v.saveClip = m_saveClip->isChecked();
  v.askDel = m_askDel->isChecked();
  v.dispAnsi = m_dispAnsi->isChecked();
  v.askDelete = m_askDelete->isChecked();
  v.askRename = m_askRename->isChecked();
  v.beep = m_beep->isChecked();
  v.searchCase = m_searchCase->isChecked();
  v.printFnt = m_printFnt->isChecked();
  return v;
}

void OptionsDialog::accept() {
  // The same rule as in the reply dialog: the hook runs while the dialog is still up, and false
  // leaves it open with everything the user entered.
  if (store && !store(values())) return;
  QDialog::accept();
}

// --- BBS options ------------------------------------------------------------------------

BbsOptionsDialog::BbsOptionsDialog(const BbsOptionValues& v, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("BBS options"));
  setObjectName(QStringLiteral("bbsoptions"));
  // One limit serves the signature and both address lines.
  const int room = static_cast<int>(kSignatureMax);
  m_sig = Text(this, v.sig, room, QStringLiteral("sig"));
  m_add1 = Text(this, v.add1, room, QStringLiteral("add1"));
  m_add2 = Text(this, v.add2, room, QStringLiteral("add2"));
  m_tagFile = Text(this, v.tagFile, static_cast<int>(kTagFileMax), QStringLiteral("tagFile"));
  auto* form = new QFormLayout;
  form->addRow(tr("Signature:"), m_sig);
  form->addRow(tr("Address 1:"), m_add1);
  form->addRow(tr("Address 2:"), m_add2);
  auto* ticks = new QVBoxLayout;
  m_tags = Tick(this, tr("Use Taglines"), v.tags, QStringLiteral("tags"), ticks);
  auto* tagForm = new QFormLayout;
  tagForm->addRow(tr("Taglines File:"), m_tagFile);
  ticks->addItem(tagForm);
  m_forMe = Tick(this, tr("Archive personal msgs"), v.forMe, QStringLiteral("forMe"), ticks);
  m_saveNew = Tick(this, tr("Save New Files List"), v.saveNew, QStringLiteral("saveNew"), ticks);
  m_codeMode =
      Tick(this, tr("Alternate sound coding"), v.codeMode, QStringLiteral("codeMode"), ticks);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ticks);
  auto* buttons = Buttons(this, help::kBbsOptions, [this](int c) { emit helpRequested(c); });
  // Replaces the "&Help" set by Buttons(), so in this dialog the button has no shortcut letter.
  buttons->button(QDialogButtonBox::Help)->setText(tr("Help"));
  layout->addWidget(buttons);
}

BbsOptionValues BbsOptionsDialog::values() const {
  // Also built from a default struct, so each field the profile is to receive must be set below.
  BbsOptionValues v;
  v.sig = ToWindows(m_sig->text());
  v.add1 = ToWindows(m_add1->text());
  v.add2 = ToWindows(m_add2->text());
  v.tags = m_tags->isChecked();
  // Only the file name is trimmed: " tags.txt " is stored as "tags.txt", and a field of blanks as
  // an empty name. In the signature and address lines, spaces at either end are the user's text
  // and are passed on.
  v.tagFile = ToWindows(m_tagFile->text().trimmed());
  v.forMe = m_forMe->isChecked();
  v.saveNew = m_saveNew->isChecked();
  v.codeMode = m_codeMode->isChecked();
  return v;
}

void BbsOptionsDialog::accept() {
  // The hook writes the profile before the dialog closes. The command reads the board's options
  // back from it after Accepted, so closing must wait for a write that worked.
  if (store && !store(values())) return;
  QDialog::accept();
}

}  // namespace tazlon
