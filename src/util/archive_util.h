#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "util/result.h"

namespace pylon {

namespace ArchiveUtil {
// Zip is the only archive kind the updater accepts.
bool isSupportedArchive(const QString& path);
// Unpacks a zip into the target directory on a worker thread. Nothing is written outside the
// target: entries with "..", absolute paths or a path through a symbolic link are skipped,
// and a link is made only when it points inside. Files keep their nine permission bits.
QCoro::Task<Result> extract(QString archive, QString target);
// The same, synchronously (what the worker runs).
Result extractNow(const QString& archive, const QString& target);
}  // namespace ArchiveUtil

}  // namespace pylon
