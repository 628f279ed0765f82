/*
 * Overlays process-wide name-to-value overrides on the real environment. Every read checks the
 * override map first and falls back to the system variable, and readAll merges both into one
 * environment for a child process.
 */
#include "util/app_env.h"

#include <QHash>

namespace pylon {
namespace {
QHash<QString, QString>& overrides() {
  // A function-local static, created on first use, so the map exists whenever any caller first
  // reaches it.
  static QHash<QString, QString> map;
  return map;
}
}  // namespace

QString AppEnv::get(const QString& name) {
  auto it = overrides().constFind(name);
  if (it != overrides().constEnd()) return *it;
  // A variable that is set but empty reads the same as an unset one here.
  return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString AppEnv::get(const QStringList& names) {
  for (const QString& name : names) {
    const QString value = get(name);
    // Empty values are skipped, so with SystemRoot set but empty, {"SystemRoot", "windir"} falls
    // through to windir.
    if (!value.isEmpty()) return value;
  }
  return {};
}

QProcessEnvironment AppEnv::readAll() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (auto it = overrides().constBegin(); it != overrides().constEnd(); ++it) env.insert(it.key(), it.value());
  return env;
}

void AppEnv::setOverride(const QString& name, const QString& value) {
  if (!value.isEmpty()) overrides().insert(name, value);
}

bool AppEnv::has(const QString& name) {
  // Unlike get, this reports true for a variable that is set but empty.
  return overrides().contains(name) || qEnvironmentVariableIsSet(name.toLocal8Bit().constData());
}

void AppEnv::clearOverridesForTest() { overrides().clear(); }

}  // namespace pylon
