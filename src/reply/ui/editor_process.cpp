#include "reply/ui/editor_process.h"

#include <QStringList>

namespace tazlon {

// --- Outside editor ------------------------------------------------------------------

bool EditorProcess::Start(const std::filesystem::path& program,
                          const std::vector<std::string>& args) {
  if (m_process && m_process->state() != QProcess::NotRunning) return false;
  m_process = std::make_unique<QProcess>();
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  m_process->setProcessChannelMode(QProcess::ForwardedChannels);
  m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
  QObject::connect(m_process.get(), &QProcess::finished, [this] {
    if (onFinished) onFinished();
  });
  m_process->start(QString::fromStdString(program.string()), list);
  return m_process->waitForStarted(5000);
}

bool EditorProcess::Running() {
  return m_process && m_process->state() != QProcess::NotRunning;
}

}  // namespace tazlon
