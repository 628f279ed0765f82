/*
 * Finds another process's current working directory. On macOS it comes from proc_pidinfo's vnode
 * path info; elsewhere it is read from the /proc cwd link. Any failure, and any result that is not
 * an absolute, existing directory, gives no value.
 */
#include "platform/process_info.h"

#include <QByteArray>
#include <QFileInfo>

#ifdef __APPLE__
#include <libproc.h>
#include <sys/proc_info.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace pylon::ProcessInfo {

std::optional<QString> workingDirectory(pid_t pid) {
  if (pid <= 0) return std::nullopt;
#ifdef __APPLE__
  struct proc_vnodepathinfo info {};
  // A reply shorter than the structure means the process is gone or cannot be inspected.
  if (proc_pidinfo(pid, PROC_PIDVNODEPATHINFO, 0, &info, sizeof info) != int(sizeof info)) return std::nullopt;
  const QString dir = QString::fromUtf8(info.pvi_cdir.vip_path);
#else
  char buffer[PATH_MAX];
  const QByteArray link = "/proc/" + QByteArray::number(pid) + "/cwd";
  const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
  // readlink does not add a terminator. A result that fills the whole buffer may be cut short, so
  // it is rejected.
  if (length <= 0 || size_t(length) >= sizeof buffer) return std::nullopt;
  const QString dir = QString::fromUtf8(buffer, qsizetype(length));
#endif
  // A deleted directory reads as "/old/path (deleted)"; it cannot be started in again.
  if (!dir.startsWith(QLatin1Char('/')) || !QFileInfo(dir).isDir()) return std::nullopt;
  return dir;
}

}  // namespace pylon::ProcessInfo
