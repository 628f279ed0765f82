#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pylon {

// Environment variables read through per-run overrides: command-line options stand in for
// variables without touching the real environment (child processes keep the real one unless
// a caller passes readAll()).
class AppEnv {
 public:
  static QString get(const QString& name);
  // The first non-empty value among the names, overrides first for each name.
  static QString get(const QStringList& names);
  static QProcessEnvironment readAll();
  // An empty value is ignored, so an option that was not given leaves the variable in force.
  static void setOverride(const QString& name, const QString& value);
  static bool has(const QString& name);
  // Tests only: forget every override.
  static void clearOverridesForTest();
};

}  // namespace pylon
