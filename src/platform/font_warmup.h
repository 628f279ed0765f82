#pragma once

namespace pylon {

// Reading the system's font configuration (dozens of configuration files and caches) is the
// longest single step before the first frame on Linux desktops. start() does it on a thread
// while the program loads the rest of Qt and connects to the display; finish() waits for it
// before the window first asks for a font, so the work is never done twice. Elsewhere both do
// nothing.
class FontWarmup {
 public:
  static void start();
  static void finish();
};

}  // namespace pylon
