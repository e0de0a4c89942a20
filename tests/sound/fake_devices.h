// Sound devices for tests: a recording source that delivers exactly 11025
// bytes for every second the test lets pass, and a sink that keeps what it is
// given.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/devices.h"

namespace tazlon::test {

class FakeSource : public SoundSource {
 public:
  bool available() const override { return present; }
  bool Start(const PcmFormat& format, std::function<void(std::span<const std::uint8_t>)> deliver,
             std::string& error) override {
    if (refuse) {
      error = "no device";
      return false;
    }
    m_rate = format.rate * format.channels * format.bits / 8;
    m_deliver = std::move(deliver);
    m_running = true;
    ++starts;
    return true;
  }
  void Stop() override { m_running = false; }
  bool running() const { return m_running; }

  // Lets `ms` milliseconds of recording pass, delivered in pieces of 100 ms.
  // The bytes count up from 0 through the whole life of the source, so gaps
  // and repeats show.
  void Advance(int ms) {
    for (int t = 0; t < ms && m_running; t += 100) {
      const int step = std::min(100, ms - t);
      m_elapsedMs += step;
      const long due = m_elapsedMs * m_rate / 1000 - m_delivered;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(due));
      for (auto& b : bytes) b = static_cast<std::uint8_t>(m_counter++);
      m_delivered += due;
      m_deliver(bytes);
    }
  }
  // Every byte ever delivered, in order.
  std::uint8_t ByteAt(std::size_t index) const { return static_cast<std::uint8_t>(index); }

  bool present = true;
  bool refuse = false;
  int starts = 0;

 private:
  std::function<void(std::span<const std::uint8_t>)> m_deliver;
  bool m_running = false;
  long m_rate = 0;
  long m_elapsedMs = 0;
  long m_delivered = 0;
  std::uint32_t m_counter = 0;
};

class FakeSink : public SoundSink {
 public:
  bool available() const override { return present; }
  bool Play(std::vector<std::uint8_t> pcm, const PcmFormat& format, double volume,
            std::string& error) override {
    if (failWith.size()) {
      error = failWith;
      return false;
    }
    played.push_back(pcm);
    formats.push_back(format);
    volumes.push_back(volume);
    m_playing = true;
    m_paused = false;
    return true;
  }
  void Pause() override { m_paused = true; }
  void Resume() override { m_paused = false; }
  void Stop() override { m_playing = m_paused = false; }
  bool playing() const override { return m_playing; }
  bool paused() const override { return m_paused; }
  // The sound reaches its end.
  void Finish() {
    m_playing = m_paused = false;
    if (onFinished) onFinished();
  }

  bool present = true;
  std::string failWith;
  std::vector<std::vector<std::uint8_t>> played;
  std::vector<PcmFormat> formats;
  std::vector<double> volumes;

 private:
  bool m_playing = false;
  bool m_paused = false;
};

}  // namespace tazlon::test
