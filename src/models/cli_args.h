#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "models/session_spec.h"

namespace pylon {

// The parsed command line; the same for the window and for the headless modes.
struct CliArgs {
  QString workDir;
  QMap<QString, QString> dirOverrides;  // option name -> directory, only non-empty ones
  QString appUpdateEnv;
  bool allowSelfSigned = false;
  QStringList initCommands;  // the --init-cmd values; the init file's text once read
  QString initFile;          // --init-file, home-expanded; read only by the window
  bool exportConfig = false;  // --export
  bool importConfig = false;  // --import
  QString file;
  bool checkUpdates = false;
  bool update = false;
  bool applyUpdate = false;
  QString targetDir;
  qint64 waitPid = 0;
  qint64 keepBackups = 1;
  QString channel;
  bool json = false;
  bool help = false;
  bool version = false;

  // The command line as given; unparsable words give the all-defaults record and a warning
  // on standard error.
  static CliArgs parse(const QStringList& words);

  // The init file is read for the window only (never for --help, --version or a headless
  // mode): its text is added to initCommands. A file that is not a regular file or is larger
  // than kMaxInitFileBytes is skipped with a line on standard error.
  static constexpr qint64 kMaxInitFileBytes = 1024 * 1024;
  void readInitFile();

  // The init commands joined by newlines: what is typed into the first terminal.
  QString joinedInitCommand() const { return initCommands.join('\n'); }

  // What the first tab of a fresh start runs: the work directory and the init commands.
  SessionSpec buildFirstSessionSpec() const;

  static const CliArgs& defaults();
  // Directory options and the environment variables they stand in for, in this order.
  static const std::vector<std::pair<QString, QString>>& dirEnvMap();
};

QString usageText();

}  // namespace pylon
