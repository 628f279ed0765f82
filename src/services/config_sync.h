#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "util/result.h"

namespace pylon {

class ConfigService;

// Carries the configuration to another machine: export writes the whole envelope to a
// JSON file, import reads one and replaces the configuration with its cleaned "data".
class LocalConfigSync {
 public:
  explicit LocalConfigSync(ConfigService& config);
  static LocalConfigSync& instance();

  // Success with an empty code; "app.config.sync.write_failed" with the cause.
  QCoro::Task<Result> exportToFile(QString path);
  // "app.config.sync.read_failed" or "app.config.sync.invalid_json" with the cause, else the
  // outcome of ConfigService::importEnvelope. A failure changes nothing.
  QCoro::Task<Result> importFromFile(QString path);

 private:
  ConfigService& m_config;
};

}  // namespace pylon
