#pragma once

#include <QDateTime>
#include <functional>

namespace pylon {

// The one place the program reads the time, so tests can put the clock where they need it.
class Clock {
 public:
  static QDateTime now();
  static qint64 nowMicros();  // microseconds since the epoch, for unique file names
  // Replace the clock; an empty function restores the system clock.
  static void set(std::function<QDateTime()> source);
};

}  // namespace pylon
