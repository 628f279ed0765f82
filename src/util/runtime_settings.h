#pragma once

#include <QString>

namespace pylon {

// Settings that low-level code reads without a store lookup.
struct RuntimeSettings {
  static inline bool allowSelfSignedSsl = false;
  static inline QString updateEnvironment;
};

}  // namespace pylon
