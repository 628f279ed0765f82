#include "main.h"

#include <QApplication>
#include <QIcon>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>

#include "config.h"
#include "services/hotkey_service.h"
#include "services/tray_service.h"
#include "ui/global_hotkeys.h"
#include "ui/system_tray.h"
#include "services/config_service.h"
#include "services/config_sync.h"
#include "services/http.h"
#include "platform/font_warmup.h"
#include "platform/termination_signals.h"
#include "screens/home_screen.h"
#include "screens/window_placement.h"
#include "services/session_manager.h"
#include "services/workspace_service.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "services/self_update_service.h"
#include "services/update_installer.h"
#include "services/update_service.h"
#include "models/app_settings.h"
#include "models/install_source.h"
#include "models/update_models.h"
#include "util/app_binary_util.h"
#include "util/runtime_settings.h"
#include "util/clock.h"
#include "util/file_util.h"
#include "util/utils.h"
#include "util/app_env.h"
#include "util/app_output.h"
#include "util/logger.h"
#include "util/startup_trace.h"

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
  return args.channel.isEmpty() ? UpdateService::instance().getChannel() : args.channel;
}

namespace {
// The update modes read their settings from the store; a store that cannot be read leaves
// the defaults in force (and the broken file is kept, not overwritten).
void loadConfigForUpdates() {
  ConfigService::instance().load();
  ConfigService::instance().applyRuntimeSettings();
}
}  // namespace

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
  // What the import left out is said, never dropped silently.
  for (const Json& item : r.get("removed")) writeStdout(QStringLiteral("pylon: not imported: ") + jsonText(item));
  co_return kExitOk;
}

QCoro::Task<int> runUpdateCheck(const CliArgs& args) {
  loadConfigForUpdates();
  const QString channel = effectiveUpdateChannel(args);
  const Result r = co_await UpdateService::instance().checkNow(channel, Clock::now());
  co_await ConfigService::instance().flush();  // the check records its time

  const bool available = r.success && r.code == QLatin1String("app.updater.update_available");
  const QString msg = !r.success ? QStringLiteral("update check failed")
                      : available ? QStringLiteral("update available")
                                  : QStringLiteral("up to date");
  const int exitCode = !r.success ? kExitFailed : available ? kExitUpdateAvailable : kExitOk;
  if (args.json) {
    Json data = {{"current", AppConfig::version().toStdString()}, {"channel", channel.toStdString()}};
    if (!r.value().isEmpty()) data["latest"] = r.value().toStdString();
    emitJsonResult(r.code, data, msg, r.success);
  } else if (!r.success) {
    writeStderr(QStringLiteral("pylon: update check failed (%1)").arg(r.code));
  } else if (available) {
    writeStdout(QStringLiteral("pylon: update available — v%1 (you have v%2)").arg(r.value(), AppConfig::version()));
  } else {
    writeStdout(QStringLiteral("pylon: up to date (v%1)").arg(AppConfig::version()));
  }
  co_return exitCode;
}

QCoro::Task<int> runApplyUpdate(const CliArgs& args) {
  const AppOutput& out = CliOutput::instance();
  if (args.targetDir.isEmpty()) {
    out.showError(QStringLiteral("--apply-update needs --target-dir"));
    co_return kExitFailed;
  }
  // The installer runs from the staged build: its own directory is what gets installed.
  const ApplyUpdateSpec spec = ApplyUpdateSpec::fromCliArgs(args, AppBinaryUtil::resolveInstallDir());
  UpdateInstaller& installer = UpdateInstaller::instance();
  const Result applied = co_await installer.applyUpdate(spec);
  if (!applied.success) co_return kExitFailed;
  const QString program = AppBinaryUtil::findExecutableFile(args.targetDir);
  if (!program.isEmpty()) {
    const Result relaunched = co_await installer.relaunch(program);
    if (relaunched.success) co_return kExitOk;
  }
  out.showInfo(QStringLiteral("updated — start pylon again to use the new version"));
  co_return kExitOk;
}

QCoro::Task<int> runSelfUpdate(const CliArgs& args) {
  loadConfigForUpdates();
  const AppOutput& out = CliOutput::instance();
  SelfUpdateService& updater = SelfUpdateService::instance();
  const Result r = co_await updater.run(effectiveUpdateChannel(args), InstallSource::detect(), out);
  bool ok = r.success;
  if (r.code == QLatin1String("app.selfupdate.staged")) {
    const Result launched = co_await updater.launchInstaller(out, r.getText("dir"), r.getText("version"));
    ok = launched.success;
  }
  co_await ConfigService::instance().flush();
  co_return ok ? kExitOk : kExitFailed;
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

// The main window once it exists: termination signals end through its close sequence.
QPointer<HomeScreen> g_window;

// SIGINT and SIGTERM: save what is pending, end the sessions gracefully, exit with 0.
void registerTerminationHandlers() {
  TerminationSignals::install([](int) {
    static bool exiting = false;
    if (std::exchange(exiting, true)) return;
    if (g_window) return g_window->requestExit();  // its closed() exits the application
    []() -> QCoro::Task<> {
      co_await ConfigService::instance().flush();
      co_await SessionManager::instance().shutdownGracefully();
      Logger::drain();
      QCoreApplication::exit(kExitOk);
    }();
  });
}

// A fresh window's first pane runs the login shell: it starts now, and reads its start files
// while the window is built (tens of milliseconds of the first prompt). A restored workspace
// starts its panes where they were, so nothing is started early for it.
void prestartFirstShell(const CliArgs& args, ConfigService& config) {
  if (config.get(Settings::restoreSession) && WorkspaceService::instance().hasSavedTabs()) return;
  const SessionSpec first = args.buildFirstSessionSpec();
  if (!first.execProgram.isEmpty()) return;
  SessionManager::instance().prestartLoginShell(first.cwd, 80, 24);
}

// One HTTP request for the window, in a process of its own (services/http.h): the request on
// standard input, the result on standard output.
int runHttpWorker(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QFile in, out;
  if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)) return kExitFailed;
  const QByteArray answer = QCoro::waitFor(Http::answerWorkerRequest(in.readAll()));
  out.write(answer);
  out.flush();
  Logger::drain();
  return kExitOk;
}

int runWindowed(int argc, char** argv, CliArgs args) {
  StartupTrace::mark("main");
  // The window's requests run in workers, so the network libraries never stay resident here.
  Http::useWorkerProcess(true);
  args.readInitFile();
  FontWarmup::start();
  QApplication app(argc, argv);
  StartupTrace::mark("application");
  // From here to the end of the start a termination signal is honoured at once.
  TerminationSignals::setExitAtOnce(true);
  registerTerminationHandlers();
  QApplication::setApplicationName(AppConfig::appName());
  QApplication::setQuitOnLastWindowClosed(false);
  // Ties the window to the installed desktop entry (dev.pylon_term.pylon.desktop) for docks and task bars.
  QGuiApplication::setDesktopFileName(QStringLiteral("dev.pylon_term.pylon"));
  TrayService::useBackend(&makeSystemTray);
  HotkeyService::useBackend(&makeGlobalHotkeys);
  Logger::setDebugEcho(qEnvironmentVariableIsSet("PYLON_DEBUG"));

  Logger::initFileLog(FileUtil::resolveLogsBaseDir());
  Logger::info(QStringLiteral("pylon %1 starting (pid %2)").arg(AppConfig::version()).arg(QCoreApplication::applicationPid()));
  ConfigService& config = ConfigService::instance();
  if (const Result loaded = config.load(); !loaded.success) Logger::error(QStringLiteral("Config load: ") + loaded.toString());
  ConfigService::instance().applyRuntimeSettings();
  QTimer::singleShot(0, &app, [] { FileUtil::cleanupTmpDir(); });

  StartupTrace::mark("configuration");
  prestartFirstShell(args, config);
  AppTheme::applyMode(AppTheme::modeFromConfig(config));
  FontWarmup::finish();
  // Registering a font empties Qt's cache of opened fonts: the icon font goes in before any
  // widget measures text, or the window's own font is opened twice.
  AppIcons::fontFamily();
  StartupTrace::mark("fonts");
  auto* home = new HomeScreen(args, config, SessionManager::instance(), WorkspaceService::instance());
  StartupTrace::mark("window built");
  home->setWindowTitle(AppConfig::appName());
  NoticeHost::install(home);
  // Shown before the first terminals start, so they start at the window's size.
  WindowPlacement::applyWindowStateAndShow(home, config);
  StartupTrace::mark("window shown");
  QObject::connect(home, &HomeScreen::closed, &app, [] { QCoreApplication::exit(kExitOk); });
  g_window = home;
  home->start();
  StartupTrace::mark("sessions started");
  // The window icon is not needed for the first frame either (decoding it takes a few
  // milliseconds). Windows shown without an icon of their own take the application's when it is set.
  QTimer::singleShot(std::chrono::milliseconds(200), &app,
                     [] { QApplication::setWindowIcon(AppIcons::applicationIcon()); });
  // The automatic update check is not needed for the first frame: it waits a little.
  home->startUpdateFlows(std::chrono::seconds(3));
  TerminationSignals::setExitAtOnce(false);  // from now on through the event loop

  const int code = app.exec();
  Logger::drain();
  delete home;
  TrayService::instance().shutdown();
  HotkeyService::instance().shutdown();
  return code;
}

}  // namespace

int runApp(int argc, char** argv) {
  if (argc == 2 && qstrcmp(argv[1], Http::kWorkerArgument) == 0) return runHttpWorker(argc, argv);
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
