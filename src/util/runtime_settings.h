#pragma once

#include <QString>

namespace pylon {

// The few settings that low-level code reads without a store lookup. The configuration
// service fills them (ConfigService::applyRuntimeSettings).
class RuntimeSettings {
 public:
  static inline bool allowSelfSignedSsl = false;  // read by the HTTP client
  static inline QString updateEnvironment;        // picks the download base address
  static inline bool shellIntegration = true;     // load our scripts into bash, zsh and fish
  static inline int scrollbackLines = 10000;      // lines each terminal keeps, within 1000..50000
};

}  // namespace pylon
