// Start-up phase marks, for measuring where the time before the first prompt goes.
//
// PYLON_TRACE_STARTUP=<wall-clock nanoseconds when the program was launched> (for example
// `PYLON_TRACE_STARTUP=$(date +%s%N) pylon`) makes each mark print the milliseconds since the
// launch to stderr; any other value counts from the first mark. Unset, a mark costs a branch.
#pragma once

namespace pylon::StartupTrace {

void mark(const char* phase);

}  // namespace pylon::StartupTrace
