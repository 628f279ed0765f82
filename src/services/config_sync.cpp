/*
 * Copies the configuration to and from a file the user picks. Export writes the current envelope
 * from ConfigService::buildEnvelope; import reads and decodes a file and hands it to
 * ConfigService::importEnvelope, which checks and cleans it before it replaces the data.
 */
#include "services/config_sync.h"

#include "services/config_service.h"
#include "util/file_util.h"
#include "util/json_document.h"
#include "util/logger.h"
#include "util/utils.h"

namespace pylon {

LocalConfigSync::LocalConfigSync(ConfigService& config) : m_config(config) {}

LocalConfigSync& LocalConfigSync::instance() {
  static LocalConfigSync sync(ConfigService::instance());
  return sync;
}

QCoro::Task<Result> LocalConfigSync::exportToFile(QString path) {
  const QString text = Utils::toPrettyJson(m_config.buildEnvelope());
  const Result r = co_await FileUtil::writeFileInBackground(path, text, false);
  // File errors are reported under the sync codes, with the file helper's cause kept.
  if (!r) {
    const QString cause = r.getText("cause");
    Logger::error(QStringLiteral("Config export failed: ") + cause);
    co_return Result::error(QStringLiteral("app.config.sync.write_failed"), {.cause = cause});
  }
  co_return Result::ok();
}

QCoro::Task<Result> LocalConfigSync::importFromFile(QString path) {
  QString readError;
  const std::optional<QByteArray> bytes = FileUtil::readFile(path, readError);
  if (!bytes) {
    Logger::error(QStringLiteral("Config import read failed: ") + readError);
    co_return Result::error(QStringLiteral("app.config.sync.read_failed"), {.cause = readError});
  }
  QString parseError;
  const std::optional<Json> decoded = parseJsonDocument(std::string_view(bytes->constData(), bytes->size()), &parseError);
  if (!decoded) co_return Result::error(QStringLiteral("app.config.sync.invalid_json"), {.cause = parseError});
  // A document without a "data" object is rejected there with "app.config.invalid_config";
  // otherwise the guard-cleaned data is saved after the debounce delay.
  co_return m_config.importEnvelope(Utils::parseMap(*decoded));
}

}  // namespace pylon
