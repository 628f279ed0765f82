#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <memory>

#include "util/result.h"

class QNetworkReply;
class QNetworkRequest;

namespace pylon {

// Limits of one HTTP exchange. Tests shorten them.
struct HttpTimeouts {
  std::chrono::milliseconds response{30'000};  // from sending until the response head arrives
  std::chrono::milliseconds idle{30'000};      // longest pause in a body or download
};

// The program's HTTP: its own user agent, time-outs and certificate policy, and every outcome
// as a Result. Each request makes and closes its own client.
class AppHttpClient {
 public:
  static std::unique_ptr<QNetworkAccessManager> create();

  static QCoro::Task<Result> getJson(QString url);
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

  // Waits for a reply to finish under the time-outs; gives true when it was cut off.
  // onData (optional) is called whenever body bytes are ready.
  static QCoro::Task<bool> awaitReply(QNetworkReply* reply, std::function<void()> onData = {});
  static void prepareRequest(QNetworkRequest& request);
};

}  // namespace pylon
