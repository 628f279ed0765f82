// What the system knows about a running process that the process does not tell us itself.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace pylon::ProcessInfo {

// The current working directory of a process (Linux: /proc/PID/cwd; macOS: proc_pidinfo);
// none when the process is gone, not ours to inspect, or its directory was deleted.
std::optional<QString> workingDirectory(pid_t pid);

}  // namespace pylon::ProcessInfo
