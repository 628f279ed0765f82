/*
 * Downloads one URL into a file while the body is still arriving, without holding it in memory. It
 * checks the URL, works out the byte limit, starts a GET through AppHttpClient and passes a chunk
 * handler to AppHttpClient::awaitReply. The handler drains every chunk but writes only those of a
 * 2xx answer. It records a size overrun or write error in flags that the code after the await
 * reads. After the transfer, the outcome is sorted in a fixed order: stall, slow rate, size, write
 * error, no HTTP answer, bad status, transfer error, success.
 */
#include "services/download_util.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "services/app_http_client.h"
#include "util/logger.h"

namespace pylon::DownloadUtil {

QCoro::Task<Result> downloadToFile(QString path, QString url, qint64 maxBytes) {
  // StrictMode, a host and an http or https scheme are all required, so a relative path or an ftp
  // URL ends here as bad_url before any request is made.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty() ||
      (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
    co_return Result::error(QStringLiteral("app.download.bad_url"));
  }
  if (!AppHttpClient::isTrustedUrl(parsed)) {
    Logger::error(QStringLiteral("Download refused, plain http to another machine: ") + url);
    co_return Result::error(QStringLiteral("app.download.insecure_url"), {.data = Json{{"url", url.toStdString()}}});
  }
  // Example: maxBytes 10 MB under a 100 MB build limit gives 10 MB, and 500 MB gives 100 MB. Zero
  // or a negative value means no cap was given and the build limit alone applies.
  const qint64 limit = maxBytes > 0 ? std::min(maxBytes, AppHttpClient::limits.maxDownloadBytes)
                                    : AppHttpClient::limits.maxDownloadBytes;
  auto fail = [](const QString& error) {
    Logger::error(QStringLiteral("Download failed: ") + error);
    return Result::error(QStringLiteral("app.download.download_failed"), {.cause = error});
  };
  // The url is captured by reference; this is sound because the lambda is only called inside this
  // coroutine, where url is still alive.
  auto tooLarge = [limit, &url] {
    Logger::error(QStringLiteral("Download failed: larger than %1 bytes: %2").arg(limit).arg(url));
    return Result::error(QStringLiteral("app.download.too_large"),
                         {.cause = QStringLiteral("larger than %1 bytes").arg(limit),
                          .data = Json{{"url", url.toStdString()}, {"limit", limit}}});
  };

  auto manager = AppHttpClient::create();
  QNetworkRequest request(parsed);
  AppHttpClient::prepareRequest(request);
  // The reply is owned here and deleted when the coroutine returns, on every exit path.
  std::unique_ptr<QNetworkReply> reply(manager->get(request));
  // Qt stops reading from the connection while this much is waiting, so memory stays bounded
  // however fast the server sends.
  reply->setReadBufferSize(AppHttpClient::limits.readBuffer);

  // The file is not opened yet: it is created or truncated only on the first chunk of a 2xx
  // answer, or at the end for an empty body. An error answer therefore leaves any existing file at
  // path untouched.
  QFile file(path);
  QString writeError;
  bool overLimit = false;
  qint64 written = 0;
  // Before the headers arrive the status attribute is invalid and toInt() gives 0, which counts as
  // not successful.
  auto isSuccess = [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
  };
  // Each chunk goes straight to the file as it arrives; a body of an error answer is dropped.
  auto onData = [&] {
    // The buffer is drained even for an error answer, so the bounded read buffer never fills and
    // stalls the reply.
    const QByteArray chunk = reply->readAll();
    if (!isSuccess()) return true;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Either test refuses the download. A Content-Length above the limit refuses it on the first
    // chunk, before anything is written. Otherwise the running total decides: with limit 1000, 900
    // written and a 200-byte chunk, 1100 exceeds the limit and the chunk is not written.
    if (written + chunk.size() > limit || (announced.isValid() && announced.toLongLong() > limit)) {
      overLimit = true;
      return false;
    }
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      writeError = file.errorString();
      return false;
    }
    // A short write counts as a failure; written counts only bytes that actually reached the file.
    if (file.write(chunk) != chunk.size()) {
      writeError = file.errorString();
      return false;
    }
    written += chunk.size();
    return true;
  };
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  AwaitOptions options{.onData = onData, .enforceMinRate = true};
  const ReplyEnd end = co_await AppHttpClient::awaitReply(reply.get(), std::move(options));
  if (end == ReplyEnd::timedOut) co_return fail(QStringLiteral("the transfer stalled"));
  if (end == ReplyEnd::tooSlow) {
    Logger::error(QStringLiteral("Download failed: slower than %1 bytes per second: %2")
                      .arg(AppHttpClient::timeouts.minBytesPerSecond)
                      .arg(url));
    co_return Result::error(QStringLiteral("app.download.too_slow"),
                            {.cause = QStringLiteral("the transfer was slower than %1 bytes per second")
                                          .arg(AppHttpClient::timeouts.minBytesPerSecond),
                             .data = Json{{"url", url.toStdString()}}});
  }
  // The size check comes before the write error and the status, so an overrun is always reported
  // as too_large.
  if (overLimit) {
    file.close();
    file.remove();  // a partial file of a refused size is of no use to anyone
    co_return tooLarge();
  }
  if (!writeError.isEmpty()) co_return fail(writeError);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An error with status 0 means no HTTP answer came at all, such as a refused connection or a
  // failed name lookup. Qt's own message becomes the cause.
  if (reply->error() != QNetworkReply::NoError && status == 0) co_return fail(reply->errorString());
  // Example: a 404 answer gives the code "app.download.status_404" with no cause.
  if (!isSuccess()) co_return Result::error(QStringLiteral("app.download.status_%1").arg(status));
  // The status was 2xx, but the transfer broke afterwards, for example when the connection was cut
  // mid-body.
  if (reply->error() != QNetworkReply::NoError) co_return fail(reply->errorString());
  // An empty body still makes the file.
  if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return fail(file.errorString());
  // A failed flush is reported, so data that never reached the disk is not reported as downloaded.
  if (!file.flush()) co_return fail(file.errorString());
  file.close();
  co_return Result::ok(QStringLiteral("app.download.downloaded"), Json{{"value", path.toStdString()}});
}

}  // namespace pylon::DownloadUtil
