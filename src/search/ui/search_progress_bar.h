// The search's progress bar: a frame in the window-text colour, tick marks
// that divide it into equal parts (each rising a quarter of the height from
// the bottom edge), and a bar over `value` percent of the width.
#pragma once

#include <QWidget>

namespace tazlon {

class SearchProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit SearchProgressBar(int parts = 4, QWidget* parent = nullptr);

  int value() const { return m_value; }
  void setValue(int percent);
  QSize sizeHint() const override { return {200, 16}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_parts;
  int m_value = 0;
};

}  // namespace tazlon
