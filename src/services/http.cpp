#include "services/http.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <csignal>
#include <dlfcn.h>
#include <memory>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#include "util/json_document.h"
#include "util/lazy_library.h"
#include "util/logger.h"
#include "util/runtime_settings.h"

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

// ---- Workers ------------------------------------------------------------------------------------

bool g_useWorker = false;

// A JSON answer may be 8 MiB, and escaping can make its text several times longer.
constexpr qint64 kMaxWorkerAnswer = 64LL * 1024 * 1024;
// The worker keeps the request's own time limits; these only end a worker that hangs. A
// download has no deadline of its own (a slow line may take long), only a minimum rate.
constexpr std::chrono::milliseconds kRequestDeadline{std::chrono::minutes(5)};
constexpr std::chrono::milliseconds kDownloadDeadline{std::chrono::hours(24)};

Result workerFailed(const QString& why) {
  Logger::error(QStringLiteral("HTTP worker: ") + why);
  return Result::error(QStringLiteral("app.http.network"), {.cause = QStringLiteral("the network worker ") + why});
}

Json resultToJson(const Result& result) {
  Json out{{"success", result.success}, {"code", result.code.toStdString()}, {"message", result.message.toStdString()}};
  if (result.data) out["data"] = *result.data;
  return out;
}

std::optional<Result> resultFromJson(const Json& json) {
  if (!json.is_object() || !json.contains("success") || !json["success"].is_boolean() || !json.contains("code") ||
      !json["code"].is_string())
    return std::nullopt;
  Result result;
  result.success = json["success"].get<bool>();
  result.code = jsonText(json["code"]);
  result.message = jsonText(json.value("message", Json()));
  if (json.contains("data") && !json["data"].is_null()) result.data = json["data"];
  return result;
}

// Starts a worker, hands it the request and waits for its answer.
QCoro::Task<Result> inWorker(Json request, std::chrono::milliseconds deadline) {
  // What the request depends on besides its own fields: the setting that accepts self-signed
  // certificates, and where the log goes.
  request["allow_self_signed"] = RuntimeSettings::allowSelfSignedSsl;
  request["logs_dir"] = Logger::fileLogDir().toStdString();

  auto process = std::make_unique<QProcess>();
  process->setProgram(workerProgram());
  process->setArguments({QString::fromLatin1(kWorkerArgument)});
  process->setStandardErrorFile(QProcess::nullDevice());  // its log lines go to the log file
#ifdef Q_OS_LINUX
  // A worker ends with the program that started it: nobody would read its answer.
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
  QByteArray answer;
  bool tooLarge = false;
  QProcess* raw = process.get();
  QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, &answer, &tooLarge] {
    answer += raw->readAllStandardOutput();
    if (answer.size() > kMaxWorkerAnswer && !std::exchange(tooLarge, true)) raw->kill();
  });
  process->start(QIODevice::ReadWrite);
  // On Unix the outcome of exec is known at once; a missing program costs no wait.
  if (!process->waitForStarted()) co_return workerFailed(QStringLiteral("did not start: ") + process->errorString());
  process->write(QByteArray::fromStdString(dumpJson(request)));
  process->closeWriteChannel();

  const bool finished = co_await qCoro(raw).waitForFinished(deadline);
  if (!finished && process->state() != QProcess::NotRunning) {
    process->kill();
    process->waitForFinished(2000);
    co_return workerFailed(QStringLiteral("did not answer in time"));
  }
  answer += process->readAllStandardOutput();
  if (tooLarge) co_return workerFailed(QStringLiteral("answered more than %1 bytes").arg(kMaxWorkerAnswer));
  if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
    co_return workerFailed(QStringLiteral("ended without an answer (exit %1)").arg(process->exitCode()));
  const std::optional<Json> parsed = parseJsonDocument(answer.toStdString());
  const std::optional<Result> result = parsed ? resultFromJson(*parsed) : std::nullopt;
  if (!result) co_return workerFailed(QStringLiteral("gave an answer that is not a result"));
  co_return *result;
}

// Makes a request (as the public functions build it) with the module, in this process.
QCoro::Task<Result> inProcess(Json request) {
  const HttpModuleApi* api = module();
  if (!api) co_return unavailable();
  const std::string op = request.value("op", "");
  QString url = jsonText(request.value("url", Json()));
  if (op == "get_json") co_return co_await api->getJson(std::move(url));
  if (op == "get_text") co_return co_await api->getText(std::move(url));
  if (op == "post_json") {
    Json body = request.value("body", Json());
    co_return co_await api->postJsonTo(std::move(url), std::move(body));
  }
  if (op == "download") {
    QString path = jsonText(request.value("path", Json()));
    const qint64 maxBytes = request.value("max_bytes", qint64(0));
    co_return co_await api->downloadToFile(std::move(path), std::move(url), maxBytes);
  }
  co_return Result::error(QStringLiteral("app.http.network"),
                          {.cause = QStringLiteral("unknown request: ") + QString::fromStdString(op)});
}

// Makes a request in a worker when the window asked for that, else here.
QCoro::Task<Result> perform(Json request, std::chrono::milliseconds workerDeadline) {
  if (g_useWorker) co_return co_await inWorker(std::move(request), workerDeadline);
  co_return co_await inProcess(std::move(request));
}

}  // namespace

void useWorkerProcess(bool on) { g_useWorker = on; }

QString workerProgram() { return QFileInfo(modulePath()).absolutePath() + QStringLiteral("/pylon"); }

QCoro::Task<QByteArray> answerWorkerRequest(QByteArray request) {
  QString error;
  const std::optional<Json> parsed = parseJsonDocument(request.toStdString(), &error);
  Result result;
  if (!parsed || !parsed->is_object()) {
    result = Result::error(QStringLiteral("app.http.network"), {.cause = QStringLiteral("not a request: ") + error});
  } else {
    RuntimeSettings::allowSelfSignedSsl = parsed->value("allow_self_signed", false);
    if (const QString logs = jsonText(parsed->value("logs_dir", Json())); !logs.isEmpty()) Logger::initFileLog(logs);
    result = co_await inProcess(*parsed);
  }
  co_return QByteArray::fromStdString(dumpJson(resultToJson(result)));
}

QString modulePath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname) return QString();
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QStringLiteral("/libpylon_http.so");
}

// Each request is built before its co_await, and every argument is given: g++ 12 mishandles
// some temporaries and default arguments inside a co_await expression.

QCoro::Task<Result> getJson(QString url) {
  Json request{{"op", "get_json"}, {"url", url.toStdString()}};
  co_return co_await perform(std::move(request), kRequestDeadline);
}

QCoro::Task<Result> getText(QString url) {
  Json request{{"op", "get_text"}, {"url", url.toStdString()}};
  co_return co_await perform(std::move(request), kRequestDeadline);
}

QCoro::Task<Result> postJsonTo(QString endpoint, Json body) {
  Json request{{"op", "post_json"}, {"url", endpoint.toStdString()}, {"body", std::move(body)}};
  co_return co_await perform(std::move(request), kRequestDeadline);
}

QCoro::Task<Result> downloadToFile(QString path, QString url, qint64 maxBytes) {
  Json request{{"op", "download"}, {"url", url.toStdString()}, {"path", path.toStdString()}, {"max_bytes", maxBytes}};
  co_return co_await perform(std::move(request), kDownloadDeadline);
}

QString fileNameFromUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return QStringLiteral("download");
  const QString path = parsed.path();
  const QString last = path.mid(path.lastIndexOf('/') + 1);
  return last.isEmpty() ? QStringLiteral("download") : last;
}

}  // namespace pylon::Http
