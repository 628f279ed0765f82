#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "models/cli_args.h"
#include "util/json.h"

namespace pylon {

// The single entry of the application: parses the command line, then runs exactly one
// headless mode or the window, and gives the process's exit code.
int runApp(int argc, char** argv);

// Exit codes of the headless modes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUpdateAvailable = 10;

// The run modes, in the order they are tested.
enum class RunMode { help, version, config, checkUpdates, applyUpdate, update, window };
RunMode selectRunMode(const CliArgs& args);

// Copies the directory and update options into the per-run environment overrides.
void seedEnvFromCli(const CliArgs& args);
void printVersion(bool json);
// One compact JSON line: {"status":…,"code":…,"msg":…,"data":{…}} in that key order.
void emitJsonResult(const QString& code, const Json& data, const QString& msg, bool status);
QString effectiveUpdateChannel(const CliArgs& args);

QCoro::Task<int> runConfigCommand(const CliArgs& args);
QCoro::Task<int> runUpdateCheck(const CliArgs& args);
QCoro::Task<int> runApplyUpdate(const CliArgs& args);
QCoro::Task<int> runSelfUpdate(const CliArgs& args);

}  // namespace pylon
