// The reader's entry: one running copy, the main window, the command line.
#include <QApplication>
#include <QFileInfo>

#include "core/paths.h"
#include "shell/ui/main_window.h"
#include "shell/ui/single_instance.h"
#include "view/ui/dos_font.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tazlon"));

  // The command line, when given, is the path of a packet to open.
  const QStringList args = QApplication::arguments();
  const QString packet = args.size() > 1
                             ? QFileInfo(args.mid(1).join(QLatin1Char(' '))).absoluteFilePath()
                             : QString();

  // A copy already runs for these settings: it takes the packet and comes forward.
  tazlon::SingleInstance instance(
      tazlon::InstanceName(QString::fromStdString(tazlon::SettingsDir().string())));
  if (instance.HandOver(packet)) return 0;
  instance.Listen();

  tazlon::MainWindow window;
  QObject::connect(&instance, &tazlon::SingleInstance::activated, &window,
                   [&window](const QString& path) {
                     if (window.isMinimized()) window.showNormal();
                     window.raise();
                     window.activateWindow();
                     if (!path.isEmpty()) window.OpenFromPath(path);
                   });
  // The display font file beside the program, when there is one.
  const std::filesystem::path fontPath = tazlon::ProgramDir() / "ZIZEVIR.ERA";
  const QString fontFile = QString::fromStdString(fontPath.string());
  if (QFileInfo::exists(fontFile) && !tazlon::DosFont::RegisterFontFile(fontFile)) {
    window.prompter().ErrorBoxPath("Can't load display font\n ", fontPath);
  }
  window.FitWindowToFont(true);
  window.show();
  window.StartUp(packet);
  return app.exec();
}
