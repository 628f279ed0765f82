/*
 * Builds the program, arguments and environment for a login shell. pylon's scripts are added when
 * the shell is bash, zsh or fish and its script file is readable. An unknown shell or a missing
 * file leaves the plain "-l" launch, with integrated false.
 */
#include "services/shell_integration.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace pylon::ShellIntegration {

namespace {

// A function-local static, so it is created on first use; empty means no override.
QString& overriddenDir() {
  static QString dir;
  return dir;
}

bool readable(const QString& path) { return QFileInfo(path).isReadable(); }

}  // namespace

QString scriptsDir() {
  if (!overriddenDir().isEmpty()) return overriddenDir();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/shell-integration");
}

void setScriptsDir(const QString& dir) { overriddenDir() = dir; }

Launch loginShell(const QString& program, const QProcessEnvironment& environment) {
  // Starts as the plain login launch; each early return hands this back unchanged.
  Launch launch{program, {QStringLiteral("-l")}, environment, false};
  const QString dir = scriptsDir();
  // The match is on the file name alone: /bin/bash and /usr/local/bin/bash both count, while a
  // name like bash5 does not.
  const QString shell = QFileInfo(program).fileName();
  QProcessEnvironment& env = launch.environment;

  if (shell == QLatin1String("bash")) {
    const QString rc = dir + QStringLiteral("/bash/pylon.bash");
    if (!readable(rc)) return launch;
    // A login shell ignores --rcfile: bash runs as an interactive shell and our rc file reads
    // the login files itself.
    launch.args = {QStringLiteral("--rcfile"), rc, QStringLiteral("-i")};
    // "-l" is gone from the arguments, so this variable is set in its place.
    env.insert(QStringLiteral("PYLON_SHELL_LOGIN"), QStringLiteral("1"));
  } else if (shell == QLatin1String("zsh")) {
    if (!readable(dir + QStringLiteral("/zsh/.zshenv"))) return launch;
    // The user's ZDOTDIR is saved first, as an empty value when unset, before ours replaces it.
    env.insert(QStringLiteral("PYLON_ZDOTDIR"), env.value(QStringLiteral("ZDOTDIR")));
    env.insert(QStringLiteral("ZDOTDIR"), dir + QStringLiteral("/zsh"));
  } else if (shell == QLatin1String("fish")) {
    const QString data = dir + QStringLiteral("/fish");
    if (!readable(data + QStringLiteral("/fish/vendor_conf.d/pylon.fish"))) return launch;
    const QString dataDirs = env.value(QStringLiteral("XDG_DATA_DIRS"));
    // Keeps unset or empty apart from a set value. For example, with no XDG_DATA_DIRS the result
    // is <dir>/fish:/usr/local/share:/usr/share.
    if (dataDirs.isEmpty()) env.insert(QStringLiteral("PYLON_XDG_DATA_DIRS_UNSET"), QStringLiteral("1"));
    // Without the variable the data directories are these two; ours goes first.
    env.insert(QStringLiteral("XDG_DATA_DIRS"),
               data + QLatin1Char(':') + (dataDirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dataDirs));
    env.insert(QStringLiteral("PYLON_FISH_DATA_DIR"), data);
  } else {
    return launch;
  }
  launch.integrated = true;
  return launch;
}

}  // namespace pylon::ShellIntegration
