#pragma once

#include <functional>

namespace pylon {

// SIGINT and SIGTERM delivered on the event loop: the signal handler only writes a byte to a
// pipe; the handler given here runs later, as an ordinary event, where it may do anything.
namespace TerminationSignals {
void install(std::function<void(int signal)> handler);
// While on, a signal ends the process at once with exit code 0 instead of waiting for the
// event loop. For the start: it runs before the loop does (a large workspace takes a while),
// and nothing the user did is pending yet.
void setExitAtOnce(bool on);
}

}  // namespace pylon
