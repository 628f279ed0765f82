#include "main.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <QDir>

#include "config.h"
#include "services/config_service.h"
#include "services/config_sync.h"
#include "util/clock.h"
#include "util/utils.h"
#include "util/app_env.h"
#include "util/app_output.h"
#include "util/logger.h"

namespace pylon {

RunMode selectRunMode(const CliArgs& args) {
  if (args.help) return RunMode::help;
  if (args.version) return RunMode::version;
  if (args.exportConfig || args.importConfig) return RunMode::config;
  if (args.checkUpdates) return RunMode::checkUpdates;
  if (args.applyUpdate) return RunMode::applyUpdate;
  if (args.update) return RunMode::update;
  return RunMode::window;
}

void seedEnvFromCli(const CliArgs& args) {
  for (const auto& [option, variable] : CliArgs::dirEnvMap()) {
    AppEnv::setOverride(variable, args.dirOverrides.value(option));
  }
  AppEnv::setOverride(QStringLiteral("PYLON_APP_UPDATE_ENV"), args.appUpdateEnv);
  if (args.allowSelfSigned) AppEnv::setOverride(QStringLiteral("PYLON_APP_HTTP_ALLOW_SELF_SIGNED"), QStringLiteral("1"));
}

void emitJsonResult(const QString& code, const Json& data, const QString& msg, bool status) {
  Json line = Json::object();
  line["status"] = status;
  line["code"] = code.toStdString();
  line["msg"] = msg.toStdString();
  line["data"] = data.is_object() ? data : Json::object();
  writeStdout(fromJsonString(dumpJson(line)));
}

void printVersion(bool json) {
  const QString nameAndVersion = AppConfig::appName() + ' ' + AppConfig::version();
  if (json) {
    emitJsonResult(QStringLiteral("app.version.ok"),
                   Json{{"name", AppConfig::appName().toStdString()},
                        {"version", AppConfig::version().toStdString()},
                        {"product_url", AppConfig::productUrl().toStdString()}},
                   nameAndVersion, true);
    return;
  }
  writeStdout(nameAndVersion);
  writeStdout(AppConfig::productUrl());
}

QString effectiveUpdateChannel(const CliArgs& args) {
  // The configured channel joins this once the update settings exist.
  return args.channel.isEmpty() ? QStringLiteral("stable") : args.channel;
}

QCoro::Task<int> runConfigCommand(const CliArgs& args) {
  if (args.exportConfig && args.importConfig) {
    writeStderr(QStringLiteral("pylon: use --export OR --import, not both"));
    co_return kExitFailed;
  }
  ConfigService& config = ConfigService::instance();
  const Result loaded = config.load();

  if (args.exportConfig) {
    // Exporting after a failed load would hand out an empty configuration as if it were
    // the user's; report the load's failure instead.
    if (!loaded) {
      writeStderr(QStringLiteral("pylon: config export failed (%1)").arg(loaded.code));
      co_return kExitFailed;
    }
    const QString target = !args.file.isEmpty()
                               ? args.file
                               : QDir::currentPath() + QStringLiteral("/pylon-config-") +
                                     DateUtil::formatFileTimestamp(Clock::now()) + QStringLiteral(".json");
    const Result r = co_await LocalConfigSync::instance().exportToFile(target);
    if (!r) {
      writeStderr(QStringLiteral("pylon: config export failed (%1)").arg(r.code));
      co_return kExitFailed;
    }
    writeStdout(QStringLiteral("pylon: config exported to ") + target);
    co_return kExitOk;
  }

  if (args.file.isEmpty()) {
    writeStderr(QStringLiteral("pylon: config --import needs --file FILE"));
    co_return kExitFailed;
  }
  const Result r = co_await LocalConfigSync::instance().importFromFile(args.file);
  if (!r) {
    writeStderr(QStringLiteral("pylon: config import failed (%1)").arg(r.code));
    co_return kExitFailed;
  }
  // Success is reported only once the imported configuration is on disk.
  const Result saved = co_await config.flush();
  if (!saved) {
    writeStderr(QStringLiteral("pylon: config import failed (%1)").arg(saved.code));
    co_return kExitFailed;
  }
  writeStdout(QStringLiteral("pylon: config imported from ") + args.file);
  co_return kExitOk;
}

QCoro::Task<int> runUpdateCheck(const CliArgs& args) {
  const QString code = QStringLiteral("app.updater.not_built");
  if (args.json) {
    emitJsonResult(code,
                   Json{{"current", AppConfig::version().toStdString()},
                        {"channel", effectiveUpdateChannel(args).toStdString()}},
                   QStringLiteral("update check failed"), false);
  } else {
    writeStderr(QStringLiteral("pylon: update check failed (%1)").arg(code));
  }
  co_return kExitFailed;
}

QCoro::Task<int> runApplyUpdate(const CliArgs& args) {
  if (args.targetDir.isEmpty()) {
    CliOutput::instance().showError(QStringLiteral("--apply-update needs --target-dir"));
    co_return kExitFailed;
  }
  CliOutput::instance().showError(QStringLiteral("the update installer is not built yet"));
  co_return kExitFailed;
}

QCoro::Task<int> runSelfUpdate(const CliArgs&) {
  CliOutput::instance().showError(QStringLiteral("update failed"), QStringLiteral("app.selfupdate.not_built"));
  co_return kExitFailed;
}

namespace {

QStringList commandLineWords(int argc, char** argv) {
  QStringList words;
  for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
  return words;
}

int runHeadless(int argc, char** argv, const CliArgs& args, RunMode mode) {
  QCoreApplication app(argc, argv);
  auto task = [&]() -> QCoro::Task<int> {
    switch (mode) {
      case RunMode::config: co_return co_await runConfigCommand(args);
      case RunMode::checkUpdates: co_return co_await runUpdateCheck(args);
      case RunMode::applyUpdate: co_return co_await runApplyUpdate(args);
      case RunMode::update: co_return co_await runSelfUpdate(args);
      default: co_return kExitFailed;
    }
  };
  const int code = QCoro::waitFor(task());
  Logger::drain();
  return code;
}

int runWindowed(int, char**, const CliArgs&) {
  writeStderr(QStringLiteral("pylon: the window is not built yet; use --help for the headless modes"));
  return kExitFailed;
}

}  // namespace

int runApp(int argc, char** argv) {
  const CliArgs args = CliArgs::parse(commandLineWords(argc, argv));
  seedEnvFromCli(args);
  const RunMode mode = selectRunMode(args);
  switch (mode) {
    case RunMode::help: writeStdout(usageText()); return kExitOk;
    case RunMode::version: printVersion(args.json); return kExitOk;
    case RunMode::window: return runWindowed(argc, argv, args);
    default: return runHeadless(argc, argv, args, mode);
  }
}

}  // namespace pylon
