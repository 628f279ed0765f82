#include "services/download_util.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "services/app_http_client.h"
#include "util/logger.h"

namespace pylon::DownloadUtil {

QString fileNameFromUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return QStringLiteral("download");
  const QString path = parsed.path();
  const QString last = path.mid(path.lastIndexOf('/') + 1);
  return last.isEmpty() ? QStringLiteral("download") : last;
}

QCoro::Task<Result> downloadToFile(QString path, QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty() ||
      (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
    co_return Result::error(QStringLiteral("app.download.bad_url"));
  }
  auto fail = [](const QString& error) {
    Logger::error(QStringLiteral("Download failed: ") + error);
    return Result::error(QStringLiteral("app.download.download_failed"), {.cause = error});
  };

  auto manager = AppHttpClient::create();
  QNetworkRequest request(parsed);
  AppHttpClient::prepareRequest(request);
  std::unique_ptr<QNetworkReply> reply(manager->get(request));

  QFile file(path);
  QString writeError;
  auto isSuccess = [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
  };
  // Each chunk goes straight to the file as it arrives; a body of an error answer is dropped.
  auto onData = [&] {
    if (!reply->isOpen()) return;  // aborted after a write error
    const QByteArray chunk = reply->readAll();
    if (!isSuccess() || !writeError.isEmpty()) return;
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      writeError = file.errorString();
      reply->abort();
      return;
    }
    if (file.write(chunk) != chunk.size()) {
      writeError = file.errorString();
      reply->abort();
    }
  };
  const bool timedOut = co_await AppHttpClient::awaitReply(reply.get(), onData);
  if (timedOut) co_return fail(QStringLiteral("the transfer stalled"));
  if (!writeError.isEmpty()) co_return fail(writeError);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError && status == 0) co_return fail(reply->errorString());
  if (!isSuccess()) co_return Result::error(QStringLiteral("app.download.status_%1").arg(status));
  if (reply->error() != QNetworkReply::NoError) co_return fail(reply->errorString());
  // An empty body still makes the file.
  if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return fail(file.errorString());
  if (!file.flush()) co_return fail(file.errorString());
  file.close();
  co_return Result::ok(QStringLiteral("app.download.downloaded"), Json{{"value", path.toStdString()}});
}

}  // namespace pylon::DownloadUtil
