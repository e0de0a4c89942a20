// The header panel above the message view: labels and the fields of the shown
// message, in the colours of the settings.
#pragma once

#include <QColor>
#include <QWidget>

#include "view/header_fields.h"
#include "view/screen.h"

namespace tazlon {

class HeaderPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 84;

  explicit HeaderPanel(QWidget* parent = nullptr);

  // "CorBack", "CorLab", "CorText" as 0xRRGGBB (ColorFromSetting). The status
  // colour of private messages follows the background: red, or white on red.
  void setColors(Rgb back, Rgb label, Rgb text);
  QColor statusColor() const;

  // The values of the shown message; clearFields() leaves the labels alone.
  void setFields(const HeaderFields& fields);
  void clearFields();
  bool hasFields() const { return m_hasFields; }
  const HeaderFields& fields() const { return m_fields; }

  // Pixels per dialog unit (a quarter of the font's average character width).
  double unit() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_back, m_label, m_text;
  HeaderFields m_fields;
  bool m_hasFields = false;
};

}  // namespace tazlon
