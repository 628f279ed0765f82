#pragma once

#include <QString>
#include <exception>
#include <optional>

#include "util/json.h"

namespace pylon {

// The outcome of a service operation. Failures are values, never exceptions; the dotted
// code carries the meaning, the message stays empty in everything this program builds.
class Result {
 public:
  struct ErrorArgs {
    std::optional<QString> cause;  // text form of a caught error, stored as data "cause"
    std::optional<Json> data;      // copied into the result's data first
  };

  static Result ok(const QString& code = {}, std::optional<Json> data = std::nullopt);
  static Result error(const QString& code, ErrorArgs args = {});

  bool success = false;
  QString message;
  QString code;
  std::optional<Json> data;  // absent rather than an empty map

  explicit operator bool() const { return success; }
  bool isError() const { return !success; }

  // data["value"] as text; empty when there is none.
  QString value() const;
  // A data entry, or null when the data or the key is absent.
  Json get(const std::string& key) const;
  QString getText(const std::string& key) const { return jsonText(get(key)); }

  QString toString() const;
};

// The one exception type, raised only by low-level file routines and turned into a Result
// by their callers.
class AppException : public std::exception {
 public:
  explicit AppException(QString code, Json data = Json::object(), QString message = {});

  const QString& code() const { return m_code; }
  const Json& data() const { return m_data; }
  const QString& message() const { return m_message; }
  QString toString() const { return QStringLiteral("AppException(%1)").arg(m_code); }
  const char* what() const noexcept override { return m_what.c_str(); }

  Result toResult() const;

 private:
  QString m_code;
  Json m_data;
  QString m_message;
  std::string m_what;
};

}  // namespace pylon
