// The sound devices through Qt Multimedia: QAudioSource records, QAudioSink
// plays. With no sound device they say so (available() is false) and the
// commands that need them do nothing.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <memory>

#include "sound/devices.h"

class QAudioSink;
class QAudioSource;
class QIODevice;

namespace tazlon {

class QtSoundSource : public QObject, public SoundSource {
  Q_OBJECT
 public:
  explicit QtSoundSource(QObject* parent = nullptr);
  ~QtSoundSource() override;
  bool available() const override;
  bool Start(const PcmFormat& format, std::function<void(std::span<const std::uint8_t>)> deliver,
             std::string& error) override;
  void Stop() override;

 private:
  void Drain();

  std::unique_ptr<QAudioSource> m_source;
  QIODevice* m_io = nullptr;
  std::function<void(std::span<const std::uint8_t>)> m_deliver;
};

class QtSoundSink : public QObject, public SoundSink {
  Q_OBJECT
 public:
  explicit QtSoundSink(QObject* parent = nullptr);
  ~QtSoundSink() override;
  bool available() const override;
  bool Play(std::vector<std::uint8_t> pcm, const PcmFormat& format, double volume,
            std::string& error) override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  bool playing() const override { return m_sink != nullptr; }
  bool paused() const override { return m_paused; }

 private:
  std::unique_ptr<QAudioSink> m_sink;
  QByteArray m_bytes;
  QBuffer m_buffer;
  bool m_paused = false;
};

}  // namespace tazlon
