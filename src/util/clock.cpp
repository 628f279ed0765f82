/*
 * Routes every time read through a replaceable function, and falls back to the system clock
 * whenever that function is empty.
 */
#include "util/clock.h"

#include <chrono>

namespace pylon {
namespace {
std::function<QDateTime()>& source() {
  static std::function<QDateTime()> fn;
  return fn;
}
}  // namespace

QDateTime Clock::now() { return source() ? source()() : QDateTime::currentDateTime(); }

qint64 Clock::nowMicros() {
  // A test clock gives only millisecond resolution: 1.5 s after the epoch yields 1500000.
  if (source()) return source()().toMSecsSinceEpoch() * 1000;
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void Clock::set(std::function<QDateTime()> fn) { source() = std::move(fn); }

}  // namespace pylon
