#include "services/app_http_client.h"

#include <QCoroSignal>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "config.h"
#include "util/app_env.h"
#include "util/logger.h"
#include "util/runtime_settings.h"
#include "util/utils.h"

namespace pylon {

HttpTimeouts AppHttpClient::timeouts;

QString AppHttpClient::userAgent() { return AppConfig::appName() + '/' + AppConfig::version(); }

bool AppHttpClient::envAllowsSelfSigned() {
  static const bool on = [] {
    const bool value = Utils::isTrue(toJson(AppEnv::get(QStringLiteral("PYLON_APP_HTTP_ALLOW_SELF_SIGNED"))));
    if (value) Logger::warning(QStringLiteral("SSL certificate verification DISABLED via PYLON_APP_HTTP_ALLOW_SELF_SIGNED"));
    return value;
  }();
  return on;
}

bool AppHttpClient::allowSelfSigned() { return RuntimeSettings::allowSelfSignedSsl || envAllowsSelfSigned(); }

std::unique_ptr<QNetworkAccessManager> AppHttpClient::create() {
  auto manager = std::make_unique<QNetworkAccessManager>();
  const bool allowedAtCreation = allowSelfSigned();
  QObject::connect(manager.get(), &QNetworkAccessManager::sslErrors,
                   [allowedAtCreation](QNetworkReply* reply, const QList<QSslError>&) {
                     if (allowedAtCreation && allowSelfSigned()) reply->ignoreSslErrors();
                   });
  return manager;
}

void AppHttpClient::prepareRequest(QNetworkRequest& request) {
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  // Follow redirects, but never from HTTPS down to plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
}

QCoro::Task<bool> AppHttpClient::awaitReply(QNetworkReply* reply, std::function<void()> onData) {
  if (reply->isFinished()) {
    if (onData) onData();
    co_return false;
  }
  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
    timedOut = true;
    reply->abort();
  });
  timer.start(timeouts.response);
  // Once the head is in, only a pause in the data counts: a large download may take as long
  // as it needs while bytes keep arriving.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [&timer] { timer.start(timeouts.idle); });
  QObject::connect(reply, &QNetworkReply::readyRead, &timer, [&timer, onData] {
    timer.start(timeouts.idle);
    if (onData) onData();
  });
  co_await qCoro(reply, &QNetworkReply::finished);
  timer.stop();
  if (onData && !timedOut) onData();
  co_return timedOut;
}

namespace {

bool isValidHttpUrl(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// Decodes strictly: malformed UTF-8 is an error, not a replacement character.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QCoro::Task<Result> AppHttpClient::getJson(QString url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!isValidHttpUrl(parsed)) {
    co_return Result::error(QStringLiteral("app.http.bad_url"), {.data = Json{{"url", url.toStdString()}}});
  }
  auto manager = create();
  QNetworkRequest request(parsed);
  prepareRequest(request);
  std::unique_ptr<QNetworkReply> reply(manager->get(request));
  const bool timedOut = co_await awaitReply(reply.get());
  if (timedOut) {
    Logger::error(QStringLiteral("HTTP GET timed out: ") + url);
    co_return Result::error(QStringLiteral("app.http.timeout"),
                            {.cause = QStringLiteral("no answer within the time limit"), .data = Json{{"url", url.toStdString()}}});
  }
  const int status = statusOf(reply.get());
  const QByteArray bytes = reply->readAll();
  // An HTTP error status is still an answer; anything else without a status is a network failure.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    Logger::error(QStringLiteral("HTTP GET failed: ") + reply->errorString());
    co_return Result::error(QStringLiteral("app.http.network"),
                            {.cause = reply->errorString(), .data = Json{{"url", url.toStdString()}}});
  }
  const std::optional<QString> body = decodeUtf8(bytes);
  if (!body) {
    Logger::error(QStringLiteral("HTTP GET failed: the answer is not valid UTF-8"));
    co_return Result::error(QStringLiteral("app.http.network"),
                            {.cause = QStringLiteral("the answer is not valid UTF-8"), .data = Json{{"url", url.toStdString()}}});
  }
  if (status < 200 || status > 299) {
    co_return Result::error(QStringLiteral("app.http.status_%1").arg(status),
                            {.data = Json{{"status", status}, {"url", url.toStdString()}, {"body", body->toStdString()}}});
  }
  try {
    Json json = Json::parse(body->toStdString());
    co_return Result::ok(QStringLiteral("app.http.ok"),
                         Json{{"json", std::move(json)}, {"status", status}, {"url", url.toStdString()}});
  } catch (const Json::parse_error& e) {
    co_return Result::error(QStringLiteral("app.http.invalid_json"),
                            {.cause = QString::fromUtf8(e.what()),
                             .data = Json{{"status", status}, {"url", url.toStdString()}, {"body", body->toStdString()}}});
  }
}

QCoro::Task<Result> AppHttpClient::postJson(Json body) { return postJsonTo(AppConfig::feedbackUrl(), std::move(body)); }

QCoro::Task<Result> AppHttpClient::postJsonTo(QString endpoint, Json body) {
  const QUrl parsed(endpoint, QUrl::StrictMode);
  if (!isValidHttpUrl(parsed)) co_return Result::error(QStringLiteral("app.http.bad_url"));
  auto manager = create();
  QNetworkRequest request(parsed);
  prepareRequest(request);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
  std::unique_ptr<QNetworkReply> reply(manager->post(request, QByteArray::fromStdString(dumpJson(body))));
  const bool timedOut = co_await awaitReply(reply.get(), [r = reply.get()] { r->readAll(); });
  if (timedOut) {
    Logger::error(QStringLiteral("HTTP POST timed out: ") + endpoint);
    co_return Result::error(QStringLiteral("app.http.timeout"), {.cause = QStringLiteral("no answer within the time limit")});
  }
  const int status = statusOf(reply.get());
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    Logger::error(QStringLiteral("HTTP POST failed: ") + reply->errorString());
    co_return Result::error(QStringLiteral("app.http.network"), {.cause = reply->errorString()});
  }
  if (status < 200 || status > 299) co_return Result::error(QStringLiteral("app.http.status_%1").arg(status));
  co_return Result::ok();
}

}  // namespace pylon
