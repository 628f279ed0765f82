#pragma once

#include <QString>

namespace pylon {

class ConfigService;

// The few settings that low-level code reads without a store lookup.
class RuntimeSettings {
 public:
  static inline bool allowSelfSignedSsl = false;  // read by the HTTP client
  static inline QString updateEnvironment;        // picks the download base address

  // Copies the settings from the store; also fills AppConfig::envUrlOverrides.
  static void applyFromConfig(const ConfigService& config);
  static void applyFromConfig();  // from the process-wide store
};

}  // namespace pylon
