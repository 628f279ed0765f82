#pragma once

#include <QString>
#include <QTemporaryDir>

#include "support/test_support.h"
#include "util/app_env.h"
#include "util/clock.h"
#include "util/json.h"

namespace pylon::test {

// In-process tests: HOME (and any other variable given) point into a temporary directory
// through the per-run overrides, and the clock is the system's again afterwards.
class HomeOverride {
 public:
  HomeOverride() { AppEnv::setOverride(QStringLiteral("HOME"), path()); }
  ~HomeOverride() {
    AppEnv::clearOverridesForTest();
    Clock::set({});
  }
  HomeOverride(const HomeOverride&) = delete;
  HomeOverride& operator=(const HomeOverride&) = delete;

  QString path() const { return m_dir.path(); }
  QString file(const QString& relative) const { return m_dir.filePath(relative); }

 private:
  QTemporaryDir m_dir;
};

// The JSON document in a file; a discarded value when the file is missing or not JSON.
inline Json readJsonFile(const QString& path) {
  return Json::parse(readTextFile(path).toStdString(), nullptr, false);
}

}  // namespace pylon::test
