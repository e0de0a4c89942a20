#include "sound/ui/record_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompter.h"

namespace tazlon {

RecordBar::RecordBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bar"));
  setMinimumSize(200, 20);
}

void RecordBar::setPercent(int percent) {
  if (percent == m_percent) return;
  m_percent = percent;
  update();
}

void RecordBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.fillRect(r, palette().window());
  p.setPen(palette().windowText().color());
  p.drawRect(r);
  // Four marks divide the bar into its five seconds.
  for (int i = 1; i < 5; ++i) {
    const int x = r.left() + r.width() * i / 5;
    p.drawLine(x, r.bottom() - r.height() / 4, x, r.bottom());
  }
  p.fillRect(QRect(r.left(), r.top(), r.width() * m_percent / 100, r.height() + 1),
             palette().windowText());
}

RecordDialog::RecordDialog(SoundSource& source, SoundSink& sink, int playVol, Prompter& prompter,
                           QWidget* parent)
    : QDialog(parent), m_recorder(source), m_sink(sink), m_playVol(playVol), m_prompter(prompter) {
  setObjectName(QStringLiteral("RECORD"));
  setWindowTitle(QStringLiteral("Record"));
  auto* layout = new QVBoxLayout(this);
  m_bar = new RecordBar(this);
  layout->addWidget(m_bar);
  auto* row = new QHBoxLayout;
  m_start = new QPushButton(QStringLiteral("Start"), this);
  m_stop = new QPushButton(QStringLiteral("Stop"), this);
  m_again = new QPushButton(QStringLiteral("Again"), this);
  m_play = new QPushButton(QStringLiteral("Play"), this);
  for (QPushButton* b : {m_start, m_stop, m_again, m_play}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &RecordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RecordDialog::reject);

  connect(m_start, &QPushButton::clicked, this, [this] {
    std::string error;
    if (!m_recorder.Start(error) && !error.empty()) m_prompter.ErrorBox("Record:\n", error);
    Refresh();
  });
  connect(m_stop, &QPushButton::clicked, this, [this] { m_recorder.Stop(); });
  connect(m_again, &QPushButton::clicked, this, [this] { m_recorder.Again(); });
  connect(m_play, &QPushButton::clicked, this,
          [this] { PlayVoice(m_sink, m_recorder.samples(), m_playVol, m_prompter); });
  m_recorder.onChange = [this] { Refresh(); };
  m_timer.setInterval(500);
  connect(&m_timer, &QTimer::timeout, this, [this] { m_recorder.Tick(); });
  m_timer.start();
  Refresh();
}

RecordDialog::~RecordDialog() {
  m_recorder.onChange = nullptr;
}

void RecordDialog::Refresh() {
  const bool recording = m_recorder.recording();
  const bool some = m_recorder.recorded() > 0;
  m_start->setEnabled(!recording && !m_recorder.full());
  m_stop->setEnabled(recording);
  m_again->setEnabled(!recording && some);
  m_play->setEnabled(!recording && some && m_sink.available());
  m_bar->setPercent(m_recorder.percent());
}

void RecordDialog::accept() {
  m_timer.stop();
  // A take still running is ended and kept, not dropped.
  m_samples = m_recorder.Accept();
  QDialog::accept();
}

void RecordDialog::reject() {
  m_timer.stop();
  m_recorder.Cancel();
  m_samples.clear();
  QDialog::reject();
}

std::vector<std::uint8_t> RecordVoice(SoundSource& source, SoundSink& sink, int playVol,
                                      Prompter& prompter, QWidget* parent) {
  RecordDialog dialog(source, sink, playVol, prompter, parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.samples();
}

}  // namespace tazlon
