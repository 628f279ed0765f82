/*
 * Writes or removes the per-user entry that starts a program at login: a launch agent property
 * list on macOS, a named value under the Run key on Windows, and an XDG autostart desktop file
 * elsewhere. The branch is chosen at compile time. The file branches go through writeEntry and
 * removeEntry, which turn every failure into the same "app.startup.startup_failed" error with a
 * readable cause. location() names the same file or registry value that apply() changes.
 */
#include "platform/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "util/app_env.h"
#include "util/file_util.h"

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace pylon::LoginItem {

namespace {

Result failure(const QString& cause) { return Result::error(QStringLiteral("app.startup.startup_failed"), {.cause = cause}); }

Result writeEntry(const QString& path, const QString& text) {
  try {
    FileUtil::writeFile(path, text);
  } catch (const AppException& e) {
    // The path comes first so the caller sees which file failed. The exception's own "cause"
    // follows, or an empty Json value when it has none.
    return failure(QStringLiteral("could not write %1: %2").arg(path, jsonText(e.data().value("cause", Json()))));
  }
  return Result::ok();
}

Result removeEntry(const QString& path) {
  // A missing entry counts as removed, so disabling twice is not an error. Only an existing file
  // that cannot be deleted fails.
  if (!QFileInfo::exists(path) || QFile::remove(path)) return Result::ok();
  return failure(QStringLiteral("could not remove ") + path);
}

#ifdef Q_OS_MACOS
QString launchAgentPath() {
  return FileUtil::resolveHomeDir() + QStringLiteral("/Library/LaunchAgents/dev.pylon-term.pylon.plist");
}

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// The program path is XML-escaped, so a path holding & or < cannot break the property list.
QString launchAgent(const QString& program) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
             "<plist version=\"1.0\">\n<dict>\n"
             "  <key>Label</key>\n  <string>dev.pylon-term.pylon</string>\n"
             "  <key>ProgramArguments</key>\n  <array>\n    <string>%1</string>\n  </array>\n"
             "  <key>RunAtLoad</key>\n  <true/>\n"
             "</dict>\n</plist>\n")
      .arg(xmlEscaped(program));
}
#endif

#ifdef Q_OS_WIN
constexpr const char* kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
#endif

}  // namespace

QString autostartDir() {
  QString base = AppEnv::get(QStringLiteral("XDG_CONFIG_HOME"));
  // A relative XDG_CONFIG_HOME is not a valid base directory: desktops ignore it, so do we.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = FileUtil::resolveHomeDir() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart");
}

QString quoteExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument is quoted as "" so it still counts as an argument instead of vanishing.
  bool needsQuotes = argument.isEmpty();
  for (const QChar c : argument) needsQuotes = needsQuotes || reserved.contains(c);
  QString quoted;
  if (needsQuotes) {
    quoted += '"';
    for (const QChar c : argument) {
      // Inside double quotes only these four characters stay special, so each gets a backslash.
      // Example: C:\x contains a reserved backslash, so it becomes "C:\\x" here.
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  // Field codes start with %, so a literal one is doubled; then the string-value escapes.
  quoted.replace('%', QStringLiteral("%%"));
  // This runs after quoting, so the backslashes added above are doubled too. "C:\\x" becomes
  // "C:\\\\x", four backslashes in the file.
  quoted.replace('\\', QStringLiteral("\\\\"));
  // Control characters are escaped after the doubling, so the backslashes these escapes add are
  // not doubled again.
  quoted.replace('\n', QStringLiteral("\\n")).replace('\t', QStringLiteral("\\t")).replace('\r', QStringLiteral("\\r"));
  return quoted;
}

QString autostartEntry(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=pylon\n"
             "Comment=Fast, keyboard-first terminal\n"
             "Exec=%1\n"
             "Icon=dev.pylon_term.pylon\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(quoteExecArgument(program));
}

QString location() {
#if defined(Q_OS_MACOS)
  return launchAgentPath();
#elif defined(Q_OS_WIN)
  return QString::fromLatin1(kRunKey) + QStringLiteral("\\pylon");
#else
  return autostartDir() + QStringLiteral("/pylon.desktop");
#endif
}

Result apply(bool enabled, const QString& program) {
#if defined(Q_OS_MACOS)
  return enabled ? writeEntry(launchAgentPath(), launchAgent(program)) : removeEntry(launchAgentPath());
#elif defined(Q_OS_WIN)
  QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
  if (enabled)
    run.setValue(QStringLiteral("pylon"), QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"'));
  else
    run.remove(QStringLiteral("pylon"));
  // Changes are only known to have failed after sync() writes them, so status() is checked after
  // it.
  run.sync();
  if (run.status() != QSettings::NoError) return failure(QStringLiteral("could not change the Run key"));
  return Result::ok();
#else
  const QString path = location();
  if (!enabled) return removeEntry(path);
  // mkpath also succeeds when the directory already exists.
  if (!QDir().mkpath(autostartDir())) return failure(QStringLiteral("could not create ") + autostartDir());
  return writeEntry(path, autostartEntry(program));
#endif
}

}  // namespace pylon::LoginItem
