// The Record dialog: takes of voice one behind the other (at most 55141
// samples), a bar that fills over five seconds, and Play to hear what was
// recorded. OK keeps the recording (a take still running is stopped first
// and kept); Cancel drops it.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "sound/devices.h"

class QPushButton;

namespace tazlon {

class Prompter;

class RecordBar : public QWidget {
  Q_OBJECT
 public:
  explicit RecordBar(QWidget* parent = nullptr);
  void setPercent(int percent);
  QSize sizeHint() const override { return {240, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_percent = 0;
};

class RecordDialog : public QDialog {
  Q_OBJECT
 public:
  // `sink` plays the recording back; `playVol` is the PlayVol setting.
  RecordDialog(SoundSource& source, SoundSink& sink, int playVol, Prompter& prompter,
               QWidget* parent = nullptr);
  ~RecordDialog() override;

  // What OK kept (empty after Cancel).
  const std::vector<std::uint8_t>& samples() const { return m_samples; }
  Recorder& recorder() { return m_recorder; }

  // The buttons, by their dialog ids.
  QPushButton* startButton() const { return m_start; }
  QPushButton* stopButton() const { return m_stop; }
  QPushButton* againButton() const { return m_again; }
  QPushButton* playButton() const { return m_play; }

  void accept() override;
  void reject() override;

 private:
  void Refresh();

  Recorder m_recorder;
  SoundSink& m_sink;
  int m_playVol;
  Prompter& m_prompter;
  QTimer m_timer;
  RecordBar* m_bar = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_stop = nullptr;
  QPushButton* m_again = nullptr;
  QPushButton* m_play = nullptr;
  std::vector<std::uint8_t> m_samples;
};

// Runs the dialog; the recorded samples, or nothing after Cancel.
std::vector<std::uint8_t> RecordVoice(SoundSource& source, SoundSink& sink, int playVol,
                                      Prompter& prompter, QWidget* parent);

}  // namespace tazlon
