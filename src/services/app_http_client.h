#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>

#include "util/result.h"

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace pylon {

// Limits of one HTTP exchange. Tests shorten them.
struct HttpTimeouts {
  std::chrono::milliseconds response{30'000};  // from sending until the response head arrives
  std::chrono::milliseconds idle{30'000};      // longest pause in a body or download
  // A JSON answer (manifest, check API) must be complete within this time, however it drips.
  std::chrono::milliseconds documentDeadline{60'000};
  // A download must bring at least minBytesPerSecond on average over every window of this
  // length; a server that sends a byte now and then is cut off instead of holding the update.
  std::chrono::milliseconds rateWindow{60'000};
  qint64 minBytesPerSecond = 1024;
};

// Size limits of what the program accepts over HTTP. Tests lower them.
struct HttpLimits {
  qint64 maxDocumentBytes = 8 * 1024 * 1024;  // a JSON answer
  qint64 maxDownloadBytes;                    // a download; a build setting
  qint64 readBuffer = 256 * 1024;             // bytes held in memory while a body streams
  HttpLimits();
};

// How waiting for a reply ended.
enum class ReplyEnd {
  finished,  // the reply finished by itself (with or without an error)
  timedOut,  // no head, or a pause in the data, longer than allowed
  deadline,  // the whole answer took longer than its deadline
  tooSlow,   // a download fell below the minimum rate
  aborted,   // the caller's data handler stopped it
};

struct AwaitOptions {
  // Called whenever body bytes are ready; returning false aborts the reply.
  std::function<bool()> onData;
  std::optional<std::chrono::milliseconds> deadline;
  bool enforceMinRate = false;
};

// The program's HTTP: its own user agent, time-outs and certificate policy, and every outcome
// as a Result. Each request makes and closes its own client.
class AppHttpClient {
 public:
  static std::unique_ptr<QNetworkAccessManager> create();

  // GET of a JSON document: "app.http.ok" with data "json" (decoded), "body" (the exact text,
  // for signature checks), "status", "url" and "signature" (the X-Pylon-Signature header).
  static QCoro::Task<Result> getJson(QString url);
  // The same GET without decoding: data "body", "status", "url" and "signature".
  static QCoro::Task<Result> getText(QString url);
  // Posts to the feedback endpoint; only the status is read.
  static QCoro::Task<Result> postJson(Json body);
  static QCoro::Task<Result> postJsonTo(QString endpoint, Json body);

  static QString userAgent();
  // A failing certificate is accepted only while this is true, read when the client is made
  // and again when the certificate fails.
  static bool allowSelfSigned();
  // The environment variable, read once per process (with a warning when it turns the check off).
  static bool envAllowsSelfSigned();

  static HttpTimeouts timeouts;
  static HttpLimits limits;

  // True for https, and for plain http only to this machine: code and its digest fetched in
  // the clear from anywhere else could be swapped on the way.
  static bool isTrustedUrl(const QUrl& url);

  // Waits for a reply to finish under the time-outs and the options' limits.
  static QCoro::Task<ReplyEnd> awaitReply(QNetworkReply* reply, AwaitOptions options = {});
  static void prepareRequest(QNetworkRequest& request);
};

}  // namespace pylon
