// The fields both Search dialogs (the packet's and the folders') share:
// "Find what" with its label, the three option boxes, Find Next, Done and the
// progress bar, laid out in the dialog's grid. Column 2 of row 1 is left to
// the dialog (Done goes there, alone or with more buttons).
#pragma once

#include "search/packet_search.h"

class QCheckBox;
class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace tazlon {

class SearchProgressBar;

struct SearchFields {
  QLineEdit* text = nullptr;
  QCheckBox* matchCase = nullptr;
  QCheckBox* wholeWord = nullptr;
  QCheckBox* accents = nullptr;
  QPushButton* findNext = nullptr;
  QPushButton* done = nullptr;
  SearchProgressBar* bar = nullptr;
  QGridLayout* grid = nullptr;
};

// Makes the fields as children of `dialog` and sets its layout to the grid.
SearchFields MakeSearchFields(QDialog* dialog);

// The options the three boxes give.
SearchOptions CheckedOptions(const QCheckBox* matchCase, const QCheckBox* wholeWord,
                             const QCheckBox* accents);

}  // namespace tazlon
