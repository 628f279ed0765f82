#include "services/http.h"

#include <QFileInfo>
#include <QUrl>
#include <dlfcn.h>

#include "util/lazy_library.h"
#include "util/logger.h"

namespace pylon::Http {

namespace {

// The module of this build: opened once, by its full path only (never searched for, so no
// other directory can supply it).
const HttpModuleApi* module() {
  static const HttpModuleApi* api = []() -> const HttpModuleApi* {
    const QByteArray path = QFile::encodeName(modulePath());
    static const LazyLibrary library({path.constData()});
    const HttpModuleApi* (*entry)() = nullptr;
    if (!library.bind("pylon_http_module", entry)) {
      const char* reason = ::dlerror();
      Logger::error(QStringLiteral("HTTP module not loaded (%1): %2")
                        .arg(modulePath(), reason ? QString::fromLocal8Bit(reason) : QStringLiteral("no entry point")));
      return nullptr;
    }
    return entry();
  }();
  return api;
}

Result unavailable() {
  return Result::error(QStringLiteral("app.http.network"),
                       {.cause = QStringLiteral("the network module could not be loaded: ") + modulePath()});
}

}  // namespace

QString modulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname) return QString();
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QStringLiteral("/libpylon_http.so");
}

QCoro::Task<Result> getJson(QString url) {
  const HttpModuleApi* api = module();
  if (!api) co_return unavailable();
  co_return co_await api->getJson(std::move(url));
}

QCoro::Task<Result> getText(QString url) {
  const HttpModuleApi* api = module();
  if (!api) co_return unavailable();
  co_return co_await api->getText(std::move(url));
}

QCoro::Task<Result> postJsonTo(QString endpoint, Json body) {
  const HttpModuleApi* api = module();
  if (!api) co_return unavailable();
  co_return co_await api->postJsonTo(std::move(endpoint), std::move(body));
}

QCoro::Task<Result> downloadToFile(QString path, QString url, qint64 maxBytes) {
  const HttpModuleApi* api = module();
  if (!api) co_return unavailable();
  co_return co_await api->downloadToFile(std::move(path), std::move(url), maxBytes);
}

QString fileNameFromUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return QStringLiteral("download");
  const QString path = parsed.path();
  const QString last = path.mid(path.lastIndexOf('/') + 1);
  return last.isEmpty() ? QStringLiteral("download") : last;
}

}  // namespace pylon::Http
