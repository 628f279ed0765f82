#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace pylon {

// Dynamic values (configuration data, documents, Result data). ordered_json keeps the keys
// in insertion order: the configuration file layout and the release manifest walk rely on it.
using Json = nlohmann::ordered_json;

// The one pair of helpers that moves text between Qt and JSON values.
inline Json toJson(const QString& text) { return Json(text.toStdString()); }
inline QString fromJsonString(const std::string& text) { return QString::fromStdString(text); }

// Compact encoding that never throws: invalid UTF-8 inside strings is replaced.
inline std::string dumpJson(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The text form of any value: a string as it is, null as the empty text, anything else as
// its compact JSON encoding (numbers, booleans, lists, maps).
inline QString jsonText(const Json& value) {
  if (value.is_string()) return fromJsonString(value.get_ref<const std::string&>());
  if (value.is_null()) return {};
  return fromJsonString(dumpJson(value));
}

}  // namespace pylon
