#include "search/ui/search_progress_bar.h"

#include <QPainter>
#include <algorithm>

namespace tazlon {

SearchProgressBar::SearchProgressBar(int parts, QWidget* parent)
    : QWidget(parent), m_parts(std::max(1, parts)) {
  setMinimumHeight(12);
}

void SearchProgressBar::setValue(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == m_value) return;
  m_value = percent;
  update();
}

void SearchProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor text = palette().color(QPalette::WindowText);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.fillRect(r, palette().color(QPalette::Window));
  p.setPen(text);
  p.drawRect(r);
  for (int i = 1; i < m_parts; ++i) {
    const int x = r.left() + r.width() * i / m_parts;
    p.drawLine(x, r.bottom(), x, r.bottom() - r.height() / 4);
  }
  if (m_value > 0)
    p.fillRect(QRect(r.left(), r.top(), r.width() * m_value / 100, r.height()), text);
}

}  // namespace tazlon
