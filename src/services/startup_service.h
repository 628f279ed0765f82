#pragma once

#include <QString>
#include <functional>

#include "util/result.h"

namespace pylon {

// Starting pylon at login, switched in the settings. The stored setting and the system's
// login item agree because the switch applies it the moment it changes.
class StartupService {
 public:
  struct Options {
    std::function<QString()> program;  // the running executable (default: this process)
    std::function<Result(bool enabled, const QString& program)> apply;  // default: LoginItem
  };

  explicit StartupService(Options options = {});
  static StartupService& instance();

  Result apply(bool enabled);
  bool configured() const { return m_configured; }

 private:
  void ensureConfigured();

  Options m_options;
  QString m_program;
  bool m_configured = false;
};

}  // namespace pylon
