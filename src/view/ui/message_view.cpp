#include "view/ui/message_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "core/codepage.h"
#include "core/cp1252.h"
#include "core/profile_file.h"
#include "core/ui/qt_text.h"
#include "packet/packet_tables.h"
#include "view/ui/screen_painter.h"

namespace tazlon {
namespace {

constexpr int kCmdTop = 190, kCmdBottom = 191, kCmdPageUp = 192, kCmdPageDown = 193,
              kCmdLineUp = 194, kCmdLineDown = 195;

}  // namespace

MessageView::MessageView(QWidget* parent)
    : QWidget(parent), m_font(std::make_unique<DosFont>(kCp437, 12)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  UpdateMetrics();
}

MessageView::~MessageView() = default;

void MessageView::setDisplayFont(int codePage, int size) {
  m_font = std::make_unique<DosFont>(codePage, size);
  UpdateMetrics();
  Unmark();
  update();
}

QSize MessageView::sizeForCells(int columns, int lines) const {
  return QSize(columns * m_font->cellWidth(), lines * m_font->cellHeight());
}

void MessageView::setColors(const ViewColors& colors) {
  m_colors = colors;
  Unmark();
  update();
}

void MessageView::showText(std::string text, long highlightOffset, int highlightLength, bool utf8) {
  UpdateMetrics();
  m_model.SetText(std::move(text), highlightOffset, highlightLength, m_askBeforeAnsi, m_prompter,
                  utf8);
  m_soundSignalled = false;
  m_marking = false;
  unsetCursor();
  Unmark();
  EmitScrollState();
  update();
}

void MessageView::clearText() {
  m_model.Clear();
  Unmark();
  EmitScrollState();
  update();
}

ScrollResult MessageView::scroll(ScrollCode code, int thumbLine, bool fromKeyboard) {
  const ScrollResult r = m_model.Scroll(code, thumbLine, fromKeyboard);
  if (r.changed) {
    Unmark();
    EmitScrollState();
    update();
  }
  if (r.wantNextUnread) emit nextUnreadRequested();
  return r;
}

bool MessageView::runScrollCommand(int command) {
  switch (command) {
    case kCmdTop:
      scroll(ScrollCode::Top);
      return true;
    case kCmdBottom:
      scroll(ScrollCode::Bottom);
      return true;
    case kCmdPageUp:
      scroll(ScrollCode::PageUp);
      return true;
    case kCmdPageDown:
      scroll(ScrollCode::PageDown);
      return true;
    case kCmdLineUp:
      scroll(ScrollCode::LineUp);
      return true;
    case kCmdLineDown:
      scroll(ScrollCode::LineDown);
      return true;
    default:
      return false;
  }
}

void MessageView::attachScrollBar(QScrollBar* bar) {
  if (m_bar) disconnect(m_bar, nullptr, this, nullptr);
  m_bar = bar;
  if (!bar) return;
  connect(bar, &QScrollBar::actionTriggered, this, [this](int action) {
    if (!m_bar) return;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        scroll(ScrollCode::LineDown);
        break;
      case QAbstractSlider::SliderSingleStepSub:
        scroll(ScrollCode::LineUp);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        scroll(ScrollCode::PageDown);
        break;
      case QAbstractSlider::SliderPageStepSub:
        scroll(ScrollCode::PageUp);
        break;
      case QAbstractSlider::SliderToMinimum:
        scroll(ScrollCode::Top);
        break;
      case QAbstractSlider::SliderToMaximum:
        scroll(ScrollCode::Bottom);
        break;
      case QAbstractSlider::SliderMove:
        scroll(ScrollCode::Thumb, m_bar->sliderPosition());
        break;
      default:
        break;
    }
    // The view decides where it stands; the bar follows.
    EmitScrollState();
  });
  EmitScrollState();
}

void MessageView::EmitScrollState() {
  const int first = m_model.firstLine();
  const int maximum = m_model.ScrollMax();
  const bool enabled = m_model.CanScroll();
  if (m_bar) {
    const QSignalBlocker block(m_bar);
    m_bar->setRange(0, maximum);
    m_bar->setPageStep(m_model.PageSize());
    m_bar->setSingleStep(1);
    m_bar->setSliderPosition(std::min(first, maximum));
    m_bar->setValue(std::min(first, maximum));
    m_bar->setEnabled(enabled);
  }
  emit scrollStateChanged(first, maximum, m_model.PageSize(), enabled);
}

void MessageView::UpdateMetrics() {
  const int columns = std::max(1, width() / m_font->cellWidth());
  const int lines = std::max(1, height() / m_font->cellHeight());
  if (columns != m_model.columns() || lines != m_model.visibleLines()) {
    m_model.SetMetrics(columns, lines);
  }
}

void MessageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateMetrics();
  Unmark();
  EmitScrollState();
}

void MessageView::Unmark() {
  m_selecting = false;
  m_marked = false;
}

void MessageView::setMarkingMode(bool on) {
  m_marking = on;
  if (on) {
    setCursor(Qt::CrossCursor);
  } else {
    unsetCursor();
    m_selecting = false;
  }
}

void MessageView::setMarkedRange(const CellRange& range) {
  m_selStart = QPoint(range.fromColumn, range.fromRow);
  m_selEnd = QPoint(range.toColumn, range.toRow);
  m_marked = true;
  m_selecting = false;
  update();
}

std::string MessageView::markedText() {
  if (!m_marked) return {};
  m_model.BuildScreen(m_colors);  // the screen as it is drawn now
  return m_model.MarkedText({m_selStart.y(), m_selStart.x(), m_selEnd.y(), m_selEnd.x()});
}

ClipboardAction MessageView::copyToClipboard(ClipKind kind, const HeaderFields& fields,
                                             const MessageSource& source, int packetCodePage,
                                             ProfileFile* tagFile) {
  const bool needsMark = kind == ClipKind::CopyMarked || kind == ClipKind::MarkedAsTagline ||
                         kind == ClipKind::AppendMarked;
  ClipboardAction action;
  if (needsMark && !m_marked) {
    setMarkingMode(false);
    return action;
  }
  // A UTF-8 message is copied in the board's code page like any other: each
  // letter it has becomes its byte, the others "?"; line ends stay.
  const bool utf8 = m_model.layout().utf8;
  const std::string text =
      utf8 ? TextToCodePage(m_model.text(), true, packetCodePage) : m_model.text();
  std::string marked = needsMark ? markedText() : std::string();
  if (needsMark && utf8) {
    const std::string letters =
        m_model.MarkedUtf8({m_selStart.y(), m_selStart.x(), m_selEnd.y(), m_selEnd.x()});
    marked.clear();
    char32_t letter = 0;
    for (std::size_t i = 0; i < letters.size();) {
      const std::size_t n = std::max<std::size_t>(DecodeUtf8(letters, i, letter), 1);
      const std::string_view one = std::string_view(letters).substr(i, n);
      marked += static_cast<unsigned char>(one[0]) < 0x80
                    ? std::string(one)
                    : TextToCodePage(one, true, packetCodePage);
      i += n;
    }
  }
  action = CopyToClipboard(kind, marked, fields, source, text, packetCodePage);
  QClipboard* clipboard = QApplication::clipboard();
  if (action.tagline) {
    if (tagFile) AddTagline(*tagFile, action.text);
  } else if (action.replace) {
    clipboard->setText(FromWindows(action.text));
  } else if (action.append) {
    clipboard->setText(clipboard->text() + FromWindows(action.text));
  }
  Unmark();
  setMarkingMode(false);
  update();
  return action;
}

QImage MessageView::Logo() {
  QImage logo(356, 200, QImage::Format_RGB32);
  logo.fill(Qt::black);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 3));
  p.drawRoundedRect(QRectF(6, 6, 344, 188), 14, 14);
  // An envelope.
  const QRectF env(28, 52, 96, 64);
  p.drawRect(env);
  p.drawLine(env.topLeft(), env.center());
  p.drawLine(env.topRight(), env.center());
  QFont big(QStringLiteral("DejaVu Sans"));
  big.setPixelSize(54);
  big.setBold(true);
  p.setFont(big);
  p.drawText(QRectF(130, 30, 220, 100), Qt::AlignCenter, QStringLiteral("Tazlon"));
  QFont small(QStringLiteral("DejaVu Sans"));
  small.setPixelSize(16);
  p.setFont(small);
  p.drawText(QRectF(10, 140, 336, 40), Qt::AlignCenter,
             QStringLiteral("offline reader for QWK mail packets"));
  return logo;
}

void MessageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_model.empty()) {
    painter.fillRect(rect(), ToQColor(m_colors.background));
    static const QImage logo = Logo();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawImage((width() - logo.width()) / 2, (height() - logo.height()) / 2, logo);
    return;
  }
  Screen::FeedResult feed;
  const Screen& screen = m_model.BuildScreen(m_colors, &feed);
  const bool ansi = m_model.layout().ansi;
  const QColor margin = ToQColor(ansi ? 0x000000 : m_colors.background);
  const int usedW = screen.columns() * m_font->cellWidth();
  const int usedH = screen.rows() * m_font->cellHeight();
  if (usedW < width()) painter.fillRect(usedW, 0, width() - usedW, height(), margin);
  if (usedH < height()) painter.fillRect(0, usedH, usedW, height() - usedH, margin);
  PaintScreen(painter, screen, *m_font, QPoint(0, 0));
  if (m_marked || m_selecting) PaintSelection(painter);
  if (ansi && !m_soundSignalled) {
    m_soundSignalled = true;  // once per shown text, not on every repaint
    for (int i = 0; i < feed.beeps; ++i) QApplication::beep();
    if (feed.stop == Screen::Stop::SoundMarker) {
      emit soundMarkerReached(feed.sound == SoundPart::Talk ? 1 : 2, feed.soundOffset);
    }
  }
}

void MessageView::PaintSelection(QPainter& painter) const {
  const int cw = m_font->cellWidth(), ch = m_font->cellHeight();
  QPoint a = m_selStart, b = m_selEnd;
  if (b.y() < a.y() || (b.y() == a.y() && b.x() < a.x())) std::swap(a, b);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QColor invert(Qt::white);
  const int right = m_model.columns() * cw;
  for (int row = a.y(); row <= b.y(); ++row) {
    const int x0 = row == a.y() ? a.x() * cw : 0;
    const int x1 = row == b.y() ? b.x() * cw : right;
    if (x1 > x0) painter.fillRect(x0, row * ch, x1 - x0, ch, invert);
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QPoint MessageView::CellAt(QPoint pixel) const {
  const int cw = m_font->cellWidth(), ch = m_font->cellHeight();
  const int col = std::clamp((pixel.x() + cw / 2) / cw, 0, m_model.columns());
  const int row = std::clamp(pixel.y() / ch, 0, m_model.visibleLines() - 1);
  return QPoint(col, row);
}

void MessageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_marking) {
    Unmark();
    m_selecting = true;
    m_selStart = m_selEnd = CellAt(event->position().toPoint());
    grabMouse();
    update();
    return;
  }
  QWidget::mousePressEvent(event);
}

void MessageView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_selecting) return;
  const QPoint p = CellAt(event->position().toPoint());
  // Points before the start are ignored.
  if (p.y() < m_selStart.y() || (p.y() == m_selStart.y() && p.x() < m_selStart.x())) return;
  if (p != m_selEnd) {
    m_selEnd = p;
    update();
  }
}

void MessageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit rightButtonReleased();
    return;
  }
  if (event->button() == Qt::LeftButton && m_selecting) {
    mouseMoveEvent(event);
    releaseMouse();
    m_selecting = false;
    m_marked = true;
    m_marking = false;
    unsetCursor();
    update();
    emit markingFinished();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void MessageView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      scroll(ScrollCode::PageDown, 0, true);
      return;
    case Qt::Key_Home:
      scroll(ScrollCode::Top);
      return;
    case Qt::Key_End:
      scroll(ScrollCode::Bottom);
      return;
    case Qt::Key_PageUp:
      scroll(ScrollCode::PageUp);
      return;
    case Qt::Key_PageDown:
      scroll(ScrollCode::PageDown);
      return;
    case Qt::Key_Up:
      scroll(ScrollCode::LineUp);
      return;
    case Qt::Key_Down:
      scroll(ScrollCode::LineDown);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void MessageView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 40;  // three lines a notch
  for (int i = 0; i < std::abs(steps); ++i) {
    scroll(steps > 0 ? ScrollCode::LineUp : ScrollCode::LineDown);
  }
  event->accept();
}

QImage MessageView::snapshot() {
  QImage img(size(), QImage::Format_RGB32);
  render(&img);
  return img;
}

}  // namespace tazlon
