// monolog: the speech server of the reader. It serves the conversation
// "MONOLOG"/"TALK" in the user's private conversation directory, speaks each
// poked text (UTF-8) with eSpeak NG through the sound output, and acknowledges
// the poke when the text has been spoken, so that the reader sends the next.
//
//   monolog [--wav-dir DIR] [--voice NAME]
//
// With --wav-dir it speaks into files instead: DIR/monolog-0001.wav and on,
// 16-bit mono at eSpeak's own rate. It runs until it is interrupted.
#include <espeak-ng/speak_lib.h>

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/conversation.h"
#include "sound/speech.h"
#include "sound/wav.h"

namespace {

namespace fs = std::filesystem;
using namespace tazlon;

std::vector<std::int16_t> g_samples;  // the speech of the text being synthesised

int CollectSamples(short* wav, int count, espeak_EVENT*) {
  if (wav && count > 0) g_samples.insert(g_samples.end(), wav, wav + count);
  return 0;
}

// Speech for `utf8`, at `rate` samples a second.
std::vector<std::int16_t> Synthesise(const std::string& utf8) {
  g_samples.clear();
  espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
               nullptr);
  espeak_Synchronize();
  return std::move(g_samples);
}

// Plays the samples through the default output and waits until they are
// heard (or the output fails: then nothing is heard and the poke is still
// acknowledged).
void Play(const std::vector<std::int16_t>& samples, int rate) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || samples.empty()) return;
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  QByteArray bytes(reinterpret_cast<const char*>(samples.data()),
                   static_cast<qsizetype>(samples.size() * sizeof(std::int16_t)));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QAudioSink sink(device, format);
  QEventLoop loop;
  QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State state) {
    if (state == QAudio::IdleState || state == QAudio::StoppedState) loop.quit();
  });
  // However the output behaves, the reader is not kept waiting much longer
  // than the speech lasts.
  QTimer::singleShot(static_cast<int>(1000.0 * samples.size() / rate) + 2000, &loop,
                     &QEventLoop::quit);
  sink.start(&buffer);
  if (sink.error() == QAudio::NoError) loop.exec();
  sink.stop();
}

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  fs::path wavDir;
  std::string voice = "en";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--wav-dir" && i + 1 < argc) {
      wavDir = argv[++i];
    } else if (a == "--voice" && i + 1 < argc) {
      voice = argv[++i];
    } else {
      std::fprintf(stderr, "usage: monolog [--wav-dir DIR] [--voice NAME]\n");
      return 2;
    }
  }
  if (!wavDir.empty() && !fs::is_directory(wavDir)) {
    std::fprintf(stderr, "monolog: %s is not a directory\n", wavDir.c_str());
    return 2;
  }

  // eSpeak NG is set up once for the life of the process.
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  if (rate <= 0) {
    std::fprintf(stderr, "monolog: eSpeak NG cannot start\n");
    return 1;
  }
  espeak_SetSynthCallback(CollectSamples);
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
    std::fprintf(stderr, "monolog: no voice %s\n", voice.c_str());
    return 1;
  }

  std::string error;
  const fs::path dir = ConversationDirectory(error);
  if (dir.empty()) {
    std::fprintf(stderr, "monolog: %s\n", error.c_str());
    return 1;
  }
  ConversationServer server;
  if (!server.Listen(dir, kSpeechService, kSpeechTopic, error)) {
    std::fprintf(stderr, "monolog: %s\n", error.c_str());
    return 1;
  }
  int spoken = 0;
  server.onPoke = [&](std::string_view text) {
    const std::vector<std::int16_t> samples = Synthesise(std::string(text));
    if (wavDir.empty()) {
      Play(samples, rate);
      return true;
    }
    char name[32];
    std::snprintf(name, sizeof name, "monolog-%04d.wav", ++spoken);
    std::ofstream out(wavDir / name, std::ios::binary | std::ios::trunc);
    if (!out || !WritePcm16Wav(out, samples, rate, 1)) {
      std::fprintf(stderr, "monolog: cannot write %s\n", (wavDir / name).c_str());
    }
    return true;
  };

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("monolog: serving %s/%s.%s\n", dir.c_str(), kSpeechService, kSpeechTopic);
  std::fflush(stdout);
  while (!g_stop) {
    server.Poll(std::chrono::milliseconds(100));
    QCoreApplication::processEvents();
  }
  espeak_Terminate();
  return 0;
}
