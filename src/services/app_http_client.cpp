/*
 * Makes the app's outgoing HTTP requests: text and JSON GETs, and JSON POSTs to a given endpoint
 * or to the feedback URL. Each request gets a fresh QNetworkAccessManager from create and its
 * headers and redirect policy from prepareRequest. It is then awaited by the coroutine awaitReply,
 * which can end it early on silence, on a total deadline, on too low a rate, or when the data
 * callback refuses more. The static timeouts and limits are shared by every request. getText
 * checks the URL, caps the body, decodes it strictly and maps each way of ending to a Result, and
 * getJson parses that body.
 */
#include "services/app_http_client.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "config.h"
#include "util/app_env.h"
#include "util/json_document.h"
#include "util/logger.h"
#include "util/runtime_settings.h"
#include "util/utils.h"

namespace pylon {

// Static settings shared by all requests; the timer lambdas read them while a request runs.
HttpTimeouts AppHttpClient::timeouts;
HttpLimits AppHttpClient::limits;

QString AppHttpClient::userAgent() { return AppConfig::appName() + '/' + AppConfig::version(); }

bool AppHttpClient::envAllowsSelfSigned() {
  // The environment is read once, on the first call, and the value is cached for the rest of the
  // run, so the warning is logged at most once.
  static const bool on = [] {
    const bool value = Utils::isTrue(toJson(AppEnv::get(QStringLiteral("PYLON_APP_HTTP_ALLOW_SELF_SIGNED"))));
    if (value) Logger::warning(QStringLiteral("SSL certificate verification DISABLED via PYLON_APP_HTTP_ALLOW_SELF_SIGNED"));
    return value;
  }();
  return on;
}

// The runtime setting may change while the program runs; the environment variable is fixed after
// its first read.
bool AppHttpClient::allowSelfSigned() { return RuntimeSettings::allowSelfSignedSsl || envAllowsSelfSigned(); }

std::unique_ptr<QNetworkAccessManager> AppHttpClient::create() {
  auto manager = std::make_unique<QNetworkAccessManager>();
  // Certificate errors are ignored only when self-signed certificates were allowed both when the
  // manager was made and when the error arrives. So turning the setting off affects managers that
  // already exist, but turning it on does not.
  const bool allowedAtCreation = allowSelfSigned();
  QObject::connect(manager.get(), &QNetworkAccessManager::sslErrors,
                   [allowedAtCreation](QNetworkReply* reply, const QList<QSslError>&) {
                     if (allowedAtCreation && allowSelfSigned()) reply->ignoreSslErrors();
                   });
  return manager;
}

HttpLimits::HttpLimits() : maxDownloadBytes(AppConfig::maxDownloadBytes()) {}

bool AppHttpClient::isTrustedUrl(const QUrl& url) {
  if (url.scheme() == QLatin1String("https")) return true;
  if (url.scheme() != QLatin1String("http")) return false;
  const QString host = url.host();
  return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

void AppHttpClient::prepareRequest(QNetworkRequest& request) {
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  // Redirects are followed only to addresses the request itself could have been made to
  // (checked in awaitReply), and never from HTTPS down to plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

// end stays finished unless stop records a reason. Only the first reason is kept, and later calls
// are ignored. Each stop aborts the reply, which ends it with finished and lets the co_await below
// resume.
QCoro::Task<ReplyEnd> AppHttpClient::awaitReply(QNetworkReply* reply, AwaitOptions options) {
  ReplyEnd end = ReplyEnd::finished;
  auto stop = [&end, reply](ReplyEnd why) {
    if (end != ReplyEnd::finished) return;
    end = why;
    reply->abort();
  };
  auto deliver = [&] {
    // onData returning false means the caller wants no more data. Once a stop has been recorded,
    // nothing more is handed to the caller.
    if (options.onData && end == ReplyEnd::finished && !options.onData()) stop(ReplyEnd::aborted);
  };
  const bool fromHttps = reply->url().scheme() == QLatin1String("https");
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, fromHttps](const QUrl& to) {
    const bool downgrade = fromHttps && to.scheme() != QLatin1String("https");
    if (!downgrade && isTrustedUrl(to)) {
      Q_EMIT reply->redirectAllowed();
    } else {
      Logger::error(QStringLiteral("HTTP redirect refused: ") + to.toString());
      reply->abort();
    }
  });
  // A reply that has already finished will not emit finished again, so its data is delivered and
  // the result returned at once.
  if (reply->isFinished()) {
    deliver();
    co_return end;
  }
  // The timers are locals captured by reference and live until the coroutine returns; all three
  // are stopped as soon as finished arrives.
  QTimer idle;
  idle.setSingleShot(true);
  QObject::connect(&idle, &QTimer::timeout, reply, [&] { stop(ReplyEnd::timedOut); });
  // Until the head arrives the response timeout applies; after that the head and each chunk of
  // data restart the timer with the idle timeout.
  idle.start(timeouts.response);
  // Once the head is in, only a pause in the data counts: a large download may take as long
  // as it needs while bytes keep arriving.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, [&idle] { idle.start(timeouts.idle); });
  QObject::connect(reply, &QNetworkReply::readyRead, &idle, [&] {
    idle.start(timeouts.idle);
    deliver();
  });

  // The deadline bounds the whole request, however fast data keeps coming; without
  // options.deadline it never starts.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply, [&] { stop(ReplyEnd::deadline); });
  if (options.deadline) deadline.start(*options.deadline);

  // The minimum rate is judged per window, from the first byte of the head on.
  QTimer rate;
  qint64 received = 0, receivedAtWindowStart = 0;
  QObject::connect(reply, &QNetworkReply::downloadProgress, &rate, [&received](qint64 bytes, qint64) { received = bytes; });
  QObject::connect(&rate, &QTimer::timeout, reply, [&] {
    // Example: with minBytesPerSecond 1000 and a 5000 ms window, at least 5000 more bytes must
    // arrive in each window, or the reply stops as tooSlow.
    const qint64 needed = options.enforceMinRate ? timeouts.minBytesPerSecond * timeouts.rateWindow.count() / 1000 : 0;
    if (received - receivedAtWindowStart < needed) return stop(ReplyEnd::tooSlow);
    receivedAtWindowStart = received;
  });
  if (options.enforceMinRate) rate.start(timeouts.rateWindow);

  // Resumes once the reply finishes, whether normally, with an error or after an abort.
  co_await qCoro(reply, &QNetworkReply::finished);
  idle.stop();
  deadline.stop();
  rate.stop();
  // A last deliver passes on any bytes that were still unread when the reply finished.
  deliver();
  co_return end;
}

namespace {

bool isValidHttpUrl(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Gives 0 when the reply carries no HTTP status, such as when the connection fails.
int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// Decodes strictly: malformed UTF-8 is an error, not a replacement character.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QCoro::Task<Result> AppHttpClient::getText(QString url) {
  // In StrictMode a malformed URL is marked invalid instead of being repaired, so isValidHttpUrl
  // rejects it.
  const QUrl parsed(url, QUrl::StrictMode);
  const Json urlData = Json{{"url", url.toStdString()}};
  if (!isValidHttpUrl(parsed)) co_return Result::error(QStringLiteral("app.http.bad_url"), {.data = urlData});
  if (!isTrustedUrl(parsed)) {
    Logger::error(QStringLiteral("HTTP GET refused, plain http to another machine: ") + url);
    co_return Result::error(QStringLiteral("app.http.insecure_url"), {.data = urlData});
  }
  // The manager and reply belong to this coroutine frame. The reply is declared later, so it is
  // destroyed before its manager.
  auto manager = create();
  QNetworkRequest request(parsed);
  prepareRequest(request);
  std::unique_ptr<QNetworkReply> reply(manager->get(request));
  // The body is collected as it arrives so that its size can be held to the limit.
  QByteArray bytes;
  reply->setReadBufferSize(limits.readBuffer);
  // Returns false once the collected total exceeds maxDocumentBytes, which makes awaitReply abort
  // with ReplyEnd::aborted. readBuffer caps how much Qt holds before each readAll.
  auto collect = [&bytes, r = reply.get()] {
    bytes += r->readAll();
    return bytes.size() <= limits.maxDocumentBytes;
  };
  // A named local: g++ 12 destroys braced temporaries of a co_await expression twice.
  AwaitOptions options{.onData = collect, .deadline = timeouts.documentDeadline};
  const ReplyEnd end = co_await awaitReply(reply.get(), std::move(options));
  switch (end) {
    case ReplyEnd::timedOut:
      Logger::error(QStringLiteral("HTTP GET timed out: ") + url);
      co_return Result::error(QStringLiteral("app.http.timeout"),
                              {.cause = QStringLiteral("no answer within the time limit"), .data = urlData});
    case ReplyEnd::deadline:
      Logger::error(QStringLiteral("HTTP GET took too long: ") + url);
      co_return Result::error(QStringLiteral("app.http.deadline"),
                              {.cause = QStringLiteral("the answer was not complete within the time limit"), .data = urlData});
    case ReplyEnd::aborted:
      Logger::error(QStringLiteral("HTTP GET answer too large: ") + url);
      co_return Result::error(QStringLiteral("app.http.too_large"),
                              {.cause = QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxDocumentBytes),
                               .data = urlData});
    case ReplyEnd::finished:
    // A reply that finished or was too slow goes on to the status and body checks below.
    case ReplyEnd::tooSlow: break;
  }
  const int status = statusOf(reply.get());
  // An HTTP error status is still an answer; anything else without a status is a network failure.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    Logger::error(QStringLiteral("HTTP GET failed: ") + reply->errorString());
    co_return Result::error(QStringLiteral("app.http.network"), {.cause = reply->errorString(), .data = urlData});
  }
  // The body is decoded before the status is checked, so an error answer with malformed UTF-8 is
  // also reported as app.http.network.
  const std::optional<QString> body = decodeUtf8(bytes);
  if (!body) {
    Logger::error(QStringLiteral("HTTP GET failed: the answer is not valid UTF-8"));
    co_return Result::error(QStringLiteral("app.http.network"),
                            {.cause = QStringLiteral("the answer is not valid UTF-8"), .data = urlData});
  }
  // Example: status 503 gives app.http.status_503, with the status, the URL and the decoded body
  // in its data.
  if (status < 200 || status > 299) {
    co_return Result::error(QStringLiteral("app.http.status_%1").arg(status),
                            {.data = Json{{"status", status}, {"url", url.toStdString()}, {"body", body->toStdString()}}});
  }
  // The signature header is passed on with surrounding whitespace trimmed; it is empty when the
  // answer has no such header.
  co_return Result::ok(QStringLiteral("app.http.ok"),
                       Json{{"body", body->toStdString()},
                            {"status", status},
                            {"url", url.toStdString()},
                            {"signature", reply->rawHeader("X-Pylon-Signature").trimmed().toStdString()}});
}

// Builds on getText, so URL checks, limits and error results are the same; the only new failure is
// a body that does not parse, which gives app.http.invalid_json.
QCoro::Task<Result> AppHttpClient::getJson(QString url) {
  Result fetched = co_await getText(url);
  if (!fetched.success) co_return fetched;
  const std::string body = fetched.get("body").get<std::string>();
  QString parseError;
  std::optional<Json> json = parseJsonDocument(body, &parseError);
  if (!json) {
    co_return Result::error(QStringLiteral("app.http.invalid_json"),
                            {.cause = parseError, .data = Json{{"status", fetched.get("status")}, {"url", url.toStdString()}, {"body", body}}});
  }
  // The parsed JSON is added next to the body, status, URL and signature from the text result.
  Json data = fetched.data.value_or(Json::object());
  data["json"] = std::move(*json);
  co_return Result::ok(QStringLiteral("app.http.ok"), std::move(data));
}

QCoro::Task<Result> AppHttpClient::postJson(Json body) { return postJsonTo(AppConfig::feedbackUrl(), std::move(body)); }

// Sends the JSON as a UTF-8 body and reports only success or failure; the answer's body is read
// and discarded.
QCoro::Task<Result> AppHttpClient::postJsonTo(QString endpoint, Json body) {
  const QUrl parsed(endpoint, QUrl::StrictMode);
  if (!isValidHttpUrl(parsed)) co_return Result::error(QStringLiteral("app.http.bad_url"));
  auto manager = create();
  QNetworkRequest request(parsed);
  prepareRequest(request);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
  std::unique_ptr<QNetworkReply> reply(manager->post(request, QByteArray::fromStdString(dumpJson(body))));
  // Each chunk is read and thrown away so that unread data does not pile up; returning true never
  // stops the reply.
  AwaitOptions options{.onData = [r = reply.get()] {
    r->readAll();
    return true;
  }};
  const ReplyEnd end = co_await awaitReply(reply.get(), std::move(options));
  // Only timedOut gets its own error here; every other ending is judged by the reply's error and
  // status below.
  if (end == ReplyEnd::timedOut) {
    Logger::error(QStringLiteral("HTTP POST timed out: ") + endpoint);
    co_return Result::error(QStringLiteral("app.http.timeout"), {.cause = QStringLiteral("no answer within the time limit")});
  }
  const int status = statusOf(reply.get());
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    Logger::error(QStringLiteral("HTTP POST failed: ") + reply->errorString());
    co_return Result::error(QStringLiteral("app.http.network"), {.cause = reply->errorString()});
  }
  // A status outside 200 to 299 returns app.http.status_ followed by the code, without the body.
  if (status < 200 || status > 299) co_return Result::error(QStringLiteral("app.http.status_%1").arg(status));
  co_return Result::ok();
}

}  // namespace pylon
