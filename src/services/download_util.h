#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "util/result.h"

namespace pylon {

namespace DownloadUtil {
// Streams the body into the file (created or truncated) without holding it in memory. The
// download is refused beyond maxBytes (when given) and beyond the build's limit in any case.
QCoro::Task<Result> downloadToFile(QString path, QString url, qint64 maxBytes = 0);
}  // namespace DownloadUtil

}  // namespace pylon
