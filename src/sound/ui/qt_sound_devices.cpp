#include "sound/ui/qt_sound_devices.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

namespace tazlon {
namespace {

QAudioFormat ToQt(const PcmFormat& f) {
  QAudioFormat q;
  q.setSampleRate(f.rate);
  q.setChannelCount(f.channels);
  q.setSampleFormat(f.bits == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
  return q;
}

std::string ErrorText(QAudio::Error e) {
  switch (e) {
    case QAudio::NoError:
      return {};
    case QAudio::OpenError:
      return "the sound device cannot be opened";
    case QAudio::IOError:
      return "the sound device failed";
    case QAudio::UnderrunError:
      return "the sound device ran dry";
    case QAudio::FatalError:
      return "the sound device is lost";
  }
  return "the sound device failed";
}

}  // namespace

QtSoundSource::QtSoundSource(QObject* parent) : QObject(parent) {}
QtSoundSource::~QtSoundSource() {
  Stop();
}

bool QtSoundSource::available() const {
  return !QMediaDevices::defaultAudioInput().isNull();
}

bool QtSoundSource::Start(const PcmFormat& format,
                          std::function<void(std::span<const std::uint8_t>)> deliver,
                          std::string& error) {
  Stop();
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    error = "no recording device";
    return false;
  }
  m_source = std::make_unique<QAudioSource>(device, ToQt(format));
  m_deliver = std::move(deliver);
  m_io = m_source->start();
  if (!m_io || m_source->error() != QAudio::NoError) {
    error = ErrorText(m_source->error());
    if (error.empty()) error = "the recording cannot start";
    m_source.reset();
    m_io = nullptr;
    return false;
  }
  connect(m_io, &QIODevice::readyRead, this, &QtSoundSource::Drain);
  return true;
}

void QtSoundSource::Drain() {
  if (!m_io) return;
  const QByteArray bytes = m_io->readAll();
  if (!bytes.isEmpty() && m_deliver) {
    m_deliver({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
               static_cast<std::size_t>(bytes.size())});
  }
}

void QtSoundSource::Stop() {
  if (!m_source) return;
  // What the device still holds belongs to the take.
  auto source = std::move(m_source);
  Drain();
  source->stop();
  m_io = nullptr;
  m_deliver = nullptr;
}

QtSoundSink::QtSoundSink(QObject* parent) : QObject(parent) {}
QtSoundSink::~QtSoundSink() {
  Stop();
}

bool QtSoundSink::available() const {
  return !QMediaDevices::defaultAudioOutput().isNull();
}

bool QtSoundSink::Play(std::vector<std::uint8_t> pcm, const PcmFormat& format, double volume,
                       std::string& error) {
  Stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    error = "no sound output";
    return false;
  }
  m_bytes =
      QByteArray(reinterpret_cast<const char*>(pcm.data()), static_cast<qsizetype>(pcm.size()));
  m_buffer.setBuffer(&m_bytes);
  m_buffer.open(QIODevice::ReadOnly);
  m_sink = std::make_unique<QAudioSink>(device, ToQt(format));
  m_sink->setVolume(volume);
  connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    if (state != QAudio::IdleState || !m_sink) return;
    // Played to its end: the output is closed once the signal has returned.
    QTimer::singleShot(0, this, [this] {
      Stop();
      if (onFinished) onFinished();
    });
  });
  m_sink->start(&m_buffer);
  if (m_sink->error() != QAudio::NoError) {
    error = ErrorText(m_sink->error());
    Stop();
    return false;
  }
  m_paused = false;
  return true;
}

void QtSoundSink::Pause() {
  if (m_sink && !m_paused) {
    m_sink->suspend();
    m_paused = true;
  }
}

void QtSoundSink::Resume() {
  if (m_sink && m_paused) {
    m_sink->resume();
    m_paused = false;
  }
}

void QtSoundSink::Stop() {
  if (m_sink) {
    auto sink = std::move(m_sink);
    sink->disconnect(this);
    sink->stop();
  }
  m_buffer.close();
  m_bytes.clear();
  m_paused = false;
}

}  // namespace tazlon
