#include "view/ui/header_panel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include "core/cp1252.h"
#include "core/ui/qt_text.h"
#include "view/ui/screen_painter.h"

namespace tazlon {
namespace {

constexpr int kRows[4] = {4, 22, 40, 58};
const char* const kLeftLabels[4] = {"Area:", "From:", "To:", "Subj:"};
const char* const kRightLabels[4] = {"Number:", "Date:", "Lines:", "Status:"};

}  // namespace

HeaderPanel::HeaderPanel(QWidget* parent) : QWidget(parent) {
  setColors(0x808080, 0x80FFFF, 0xC0C0C0);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedHeight(kHeight);
}

void HeaderPanel::setColors(Rgb back, Rgb label, Rgb text) {
  m_back = ToQColor(back);
  m_label = ToQColor(label);
  m_text = ToQColor(text);
  update();
}

QColor HeaderPanel::statusColor() const {
  return m_back == QColor(Qt::red) ? QColor(Qt::white) : QColor(Qt::red);
}

void HeaderPanel::setFields(const HeaderFields& fields) {
  m_fields = fields;
  m_hasFields = true;
  update();
}

void HeaderPanel::clearFields() {
  m_fields = HeaderFields{};
  m_hasFields = false;
  update();
}

double HeaderPanel::unit() const {
  return QFontMetricsF(font()).averageCharWidth() / 4.0;
}

QSize HeaderPanel::sizeHint() const {
  return QSize(static_cast<int>(300 * unit() + 0.5), kHeight);
}

void HeaderPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), m_back);
  const double u = unit();
  const double lineH = 18;
  auto rowRect = [&](double x0, double x1, int row) {
    return QRectF(x0, kRows[row], x1 - x0, lineH);
  };
  p.setPen(m_label);
  for (int row = 0; row < 4; ++row) {
    p.drawText(rowRect(0, 24 * u, row), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromLatin1(kLeftLabels[row]));
    p.drawText(rowRect(164 * u, 200 * u, row), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromLatin1(kRightLabels[row]));
  }
  if (!m_hasFields) return;
  const HeaderFields& f = m_fields;
  // The area shows its whole name and From, To and Subject their long forms
  // where the board sent them; what does not fit ends in "…".
  const std::string number = f.number.substr(0, f.archived ? 7 : 21);
  auto name = [](const std::string& utf8, const std::string& windows) {
    return utf8.empty() ? FromWindows(windows.substr(0, kHeaderNameWidth))
                        : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  };
  const QString left[4] = {
      FromWindows(f.archived ? f.area.substr(0, kHeaderArchiveSourceWidth) : f.area),
      name(f.fromUtf8, f.from), name(f.toUtf8, f.to), name(f.subjectUtf8, f.subject)};
  const std::string right[4] = {number, f.dateTime.substr(0, 14), f.lines.substr(0, 7),
                                f.status.substr(0, kStatusWidth)};
  const QFontMetrics metrics(font());
  for (int row = 0; row < 4; ++row) {
    p.setPen(m_text);
    const QRectF r = rowRect(26 * u, 162 * u, row);
    p.drawText(
        r, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(left[row].trimmed(), Qt::ElideRight, static_cast<int>(r.width())));
    p.setPen(row == 3 && f.privateMessage ? statusColor() : m_text);
    p.drawText(rowRect(202 * u, 298 * u, row), Qt::AlignLeft | Qt::AlignVCenter,
               FromWindows(right[row]));
  }
}

}  // namespace tazlon
