#include "reply/ui/header_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/commands.h"
#include "core/prompter.h"
#include "core/ui/qt_text.h"
#include "reply/long_header.h"

namespace tazlon {

// --- Message Header -----------------------------------------------------------------

HeaderDialog::HeaderDialog(HeaderForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  const HeaderForm::Offer& o = form.offer();
  setWindowTitle(tr("Message Header"));
  setObjectName(QStringLiteral("procheader"));

  m_to = new QComboBox(this);
  m_to->setEditable(true);
  m_to->setObjectName(QStringLiteral("to"));
  for (const std::string& name : o.addressees) m_to->addItem(FromWindows(name));
  m_to->setCurrentIndex(0);
  m_to->lineEdit()->setMaxLength(static_cast<int>(kFullAddresseeMax));
  m_to->setMinimumWidth(320);

  m_subject = new QLineEdit(FromWindows(o.subject), this);
  m_subject->setObjectName(QStringLiteral("subject"));
  m_subject->setMaxLength(static_cast<int>(kLongSubjectMax));  // whole, as QWKE doors take it

  m_area = new QComboBox(this);
  m_area->setObjectName(QStringLiteral("area"));
  for (const std::string& name : o.areas) m_area->addItem(FromWindows(name));
  m_area->setCurrentIndex(o.area);

  m_private = new QCheckBox(tr("Private"), this);
  m_private->setChecked(o.isPrivate);

  m_tagline = new QLineEdit(FromWindows(o.tagline), this);
  m_tagline->setObjectName(QStringLiteral("tagline"));
  m_tagline->setReadOnly(true);
  m_tagline->setEnabled(o.taglineEnabled);
  m_changeTag = new QPushButton(tr("Ch. Tag."), this);
  m_changeTag->setEnabled(o.changeTagEnabled);

  auto* form_ = new QFormLayout;
  form_->addRow(tr("To:"), m_to);
  form_->addRow(tr("Subj:"), m_subject);
  auto* areaRow = new QHBoxLayout;
  areaRow->addWidget(m_area, 1);
  areaRow->addWidget(m_private);
  form_->addRow(tr("Area:"), areaRow);
  auto* tagRow = new QHBoxLayout;
  tagRow->addWidget(m_tagline, 1);
  tagRow->addWidget(m_changeTag);
  form_->addRow(tr("Tagline:"), tagRow);

  auto* buttons = new QDialogButtonBox(this);
  m_ok = buttons->addButton(o.mode == HeaderMode::SaveOnClose ? tr("&Save") : tr("OK"),
                            QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  m_ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form_);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &HeaderDialog::TryAccept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_changeTag, &QPushButton::clicked, this, [this] {
    if (!chooseTagline) return;
    if (auto chosen = chooseTagline()) {
      m_form.TaglineChosen(chosen->first, chosen->second);
      m_tagline->setText(FromWindows(chosen->second));
    }
  });
  if (o.mode == HeaderMode::SaveOnClose) {
    m_ok->setFocus();
  } else {
    m_to->setFocus();
  }
}

void HeaderDialog::TryAccept() {
  if (m_form.Accept(ToWindows(m_to->currentText()), ToWindows(m_subject->text()),
                    m_area->currentIndex(), m_private->isChecked())) {
    accept();
  }
}

// --- Tagline --------------------------------------------------------------------------

TaglineDialog::TaglineDialog(TaglineEditor& editor, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_editor(editor), m_prompter(prompter) {
  setWindowTitle(tr("Tagline"));
  setObjectName(QStringLiteral("tagedit"));
  m_field = new QLineEdit(this);
  m_field->setMaxLength(static_cast<int>(kTaglineMax));
  m_field->setMinimumWidth(420);
  m_number = new QLabel(this);
  m_number->setObjectName(QStringLiteral("field144"));
  m_count = new QLabel(this);
  m_count->setObjectName(QStringLiteral("field143"));
  m_prev = new QPushButton(QStringLiteral("<"), this);
  m_next = new QPushButton(QStringLiteral(">"), this);
  m_add = new QPushButton(tr("&Add"), this);
  m_delete = new QPushButton(tr("&Delete"), this);
  m_undo = new QPushButton(tr("&Undo"), this);
  auto* help = new QPushButton(tr("&Help"), this);

  auto* numbers = new QHBoxLayout;
  numbers->addWidget(m_prev);
  numbers->addWidget(m_number);
  numbers->addWidget(new QLabel(tr("of"), this));
  numbers->addWidget(m_count);
  numbers->addWidget(m_next);
  numbers->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(m_add);
  row->addWidget(m_delete);
  row->addWidget(m_undo);
  row->addWidget(help);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_field);
  layout->addLayout(numbers);
  layout->addLayout(row);
  layout->addWidget(buttons);

  connect(m_prev, &QPushButton::clicked, this, [this] {
    m_editor.Move(-1, ToWindows(m_field->text()), m_prompter);
    Refresh();
  });
  connect(m_next, &QPushButton::clicked, this, [this] {
    m_editor.Move(+1, ToWindows(m_field->text()), m_prompter);
    Refresh();
  });
  connect(m_add, &QPushButton::clicked, this, [this] {
    m_editor.Add(ToWindows(m_field->text()), m_prompter);
    Refresh();
  });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    m_editor.Delete();
    Refresh();
  });
  connect(m_undo, &QPushButton::clicked, this, [this] {
    m_editor.Undo();
    Refresh();
  });
  connect(help, &QPushButton::clicked, this, [this] { emit helpRequested(help::kTaglines); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    m_chosen = m_editor.Accept(ToWindows(m_field->text()), m_prompter);
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Refresh();
}

void TaglineDialog::Refresh() {
  m_field->setText(FromWindows(m_editor.shown()));
  m_number->setText(QStringLiteral("%1").arg(m_editor.current(), 3, 10, QLatin1Char('0')));
  m_count->setText(QStringLiteral("%1").arg(m_editor.count(), 3, 10, QLatin1Char('0')));
  m_delete->setEnabled(m_editor.deleteEnabled());
}

}  // namespace tazlon
