// The user's own editor, run as a program to write a reply.
#pragma once

#include <QProcess>
#include <functional>
#include <memory>

#include "packet/packet_session.h"
#include "reply/compose.h"

namespace tazlon {

// The outside editor's program through QProcess: an argument list, never a
// shell. `onFinished` runs when the program ends.
class EditorProcess : public ProgramRunner {
 public:
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args) override;
  bool Running() override;
  std::function<void()> onFinished;

 private:
  std::unique_ptr<QProcess> m_process;
};

}  // namespace tazlon
