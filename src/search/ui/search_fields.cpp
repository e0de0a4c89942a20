#include "search/ui/search_fields.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "search/ui/search_progress_bar.h"

namespace tazlon {

SearchFields MakeSearchFields(QDialog* dialog) {
  SearchFields f;
  f.text = new QLineEdit(dialog);
  f.text->setObjectName(QStringLiteral("field138"));
  f.text->setMaxLength(static_cast<int>(kSearchTextLength));
  auto* label = new QLabel(QDialog::tr("Find &what:"), dialog);
  label->setBuddy(f.text);
  f.matchCase = new QCheckBox(QDialog::tr("Match &case"), dialog);
  f.matchCase->setObjectName(QStringLiteral("field139"));
  f.wholeWord = new QCheckBox(QDialog::tr("Whole w&ord"), dialog);
  f.accents = new QCheckBox(QDialog::tr("Ignore &accents"), dialog);
  f.findNext = new QPushButton(QDialog::tr("&Find Next"), dialog);
  f.findNext->setObjectName(QStringLiteral("field1"));
  f.findNext->setDefault(true);
  f.done = new QPushButton(QDialog::tr("&Done"), dialog);
  f.done->setObjectName(QStringLiteral("field2"));
  f.bar = new SearchProgressBar(4, dialog);
  f.bar->setObjectName(QStringLiteral("field244"));

  f.grid = new QGridLayout(dialog);
  f.grid->addWidget(label, 0, 0);
  f.grid->addWidget(f.text, 0, 1);
  f.grid->addWidget(f.findNext, 0, 2);
  auto* boxes = new QVBoxLayout;
  boxes->addWidget(f.matchCase);
  boxes->addWidget(f.wholeWord);
  boxes->addWidget(f.accents);
  f.grid->addLayout(boxes, 1, 1);
  f.grid->addWidget(f.bar, 2, 0, 1, 3);
  return f;
}

SearchOptions CheckedOptions(const QCheckBox* matchCase, const QCheckBox* wholeWord,
                             const QCheckBox* accents) {
  SearchOptions o;
  o.matchCase = matchCase->isChecked();
  o.wholeWord = wholeWord->isChecked();
  o.ignoreAccents = accents->isChecked();
  return o;
}

}  // namespace tazlon
