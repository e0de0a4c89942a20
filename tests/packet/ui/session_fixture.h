// An open packet for the dialog tests: the sample packet opened by a
// PacketSession whose windows are recorded, with settings in a private place.
#pragma once

#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packet/packet_session.h"
#include "support/quiet_session.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

namespace tazlon::test {

using RecordingView = QuietView;

// The settings live under `root` for as long as the fixture does.
struct SampleSession {
  TempDir root;
  Settings settings;
  ScriptedPrompter prompter;
  RecordingView view;
  IdleRunner runner;
  std::unique_ptr<PacketSession> session;

  SampleSession() {
    ::setenv("TAZLON_INI_DIR", (root / "ini").c_str(), 1);
    ::setenv("TAZLON_PROGRAM_DIR", (root / "prog").c_str(), 1);
    std::filesystem::create_directories(root / "prog");
    settings = LoadSettings(GlobalIni());
    settings.dirWork = (root / "work").string();
    settings.dirUp = (root / "up").string();
    settings.dirSave = (root / "save").string();
    session = std::make_unique<PacketSession>(settings, prompter, view, runner);
  }
  ~SampleSession() {
    ::unsetenv("TAZLON_INI_DIR");
    ::unsetenv("TAZLON_PROGRAM_DIR");
  }
  static std::string SamplePath() { return TAZLON_SOURCE_DIR "/resources/sample/TAZLON.QWK"; }
  // Opens a copy of the sample packet (a close may offer to delete it).
  bool OpenSample() {
    std::filesystem::create_directories(root / "dn");
    const std::filesystem::path copy = root / "dn" / "TAZLON.QWK";
    std::filesystem::copy_file(SamplePath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    return session->Open(copy.string()) == 1 && session->packetOpen();
  }
};

}  // namespace tazlon::test
