#pragma once

#include <functional>

namespace pylon {

// SIGINT and SIGTERM delivered on the event loop: the signal handler only writes a byte to a
// pipe; the handler given here runs later, as an ordinary event, where it may do anything.
namespace TerminationSignals {
void install(std::function<void(int signal)> handler);
}

}  // namespace pylon
