/*
 * Builds success and failure Results, reads single entries from their JSON data, and turns an
 * AppException into a failed Result with the same code and data.
 */
#include "util/result.h"

namespace pylon {

Result Result::ok(const QString& code, std::optional<Json> data) {
  Result r;
  r.success = true;
  r.code = code;
  r.data = std::move(data);
  return r;
}

// Entries from args.data are copied first and cause is written after, so a cause replaces any
// "cause" key there; data that is not an object is ignored.
Result Result::error(const QString& code, ErrorArgs args) {
  Json built = Json::object();
  if (args.data && args.data->is_object()) {
    for (auto it = args.data->begin(); it != args.data->end(); ++it) built[it.key()] = it.value();
  }
  if (args.cause) built["cause"] = args.cause->toStdString();

  Result r;
  r.success = false;
  r.code = code;
  // With neither data nor cause, data stays absent rather than an empty object.
  if (!built.empty()) r.data = std::move(built);
  return r;
}

Json Result::get(const std::string& key) const {
  if (!data || !data->is_object()) return nullptr;
  auto it = data->find(key);
  return it == data->end() ? Json(nullptr) : *it;
}

QString Result::value() const { return jsonText(get("value")); }

QString Result::toString() const {
  if (success) return QStringLiteral("Success: ") + message;
  return QStringLiteral("Error [%1]: %2").arg(code, message);
}

AppException::AppException(QString code, Json data, QString message)
    : m_code(std::move(code)), m_data(std::move(data)), m_message(std::move(message)) {
  m_what = toString().toStdString();
}

// The message is not carried over, and data goes along only as a non-empty object.
Result AppException::toResult() const {
  return Result::error(m_code, {.data = m_data.is_object() && !m_data.empty()
                                            ? std::optional<Json>(m_data)
                                            : std::nullopt});
}

}  // namespace pylon
