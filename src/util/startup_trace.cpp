/*
 * Prints each start-up phase with the milliseconds since launch to standard error, but only while
 * PYLON_TRACE_STARTUP is set.
 */
#include "util/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace pylon::StartupTrace {

namespace {

long long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// 0 when tracing is off; otherwise the wall-clock time the marks count from.
long long originNs() {
  // A static local, so the variable is read and the origin fixed once.
  static const long long origin = [] {
    const char* value = std::getenv("PYLON_TRACE_STARTUP");
    if (!value) return 0LL;
    const long long launched = std::strtoll(value, nullptr, 10);
    // Only a value above 10^18, such as date +%s%N gives, is taken as the launch time; any other
    // value, unparsable text included, starts the clock at the first mark.
    return launched > 1'000'000'000'000'000'000LL ? launched : nowNs();
  }();
  return origin;
}

}  // namespace

void mark(const char* phase) {
  const long long origin = originNs();
  if (origin == 0) return;
  std::fprintf(stderr, "startup %7.1f ms  %s\n", double(nowNs() - origin) / 1e6, phase);
}

}  // namespace pylon::StartupTrace
