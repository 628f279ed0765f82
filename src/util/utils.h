#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "util/json.h"

namespace pylon {

enum class ThemeMode { light, dark, system };

// Forgiving readers for values from loosely typed places (configuration, command line,
// environment, documents). None of them throws; each falls back to a default.
namespace Utils {

// "", "0", "null", "(null)", "false", "undefined", "nan", "infinity", "-infinity" (trimmed,
// any case) are empty words.
bool isEmptyWord(const QString& text);
bool isEmpty(const Json& value);
bool isEmpty(const QString& text);
inline bool isNotEmpty(const Json& value) { return !isEmpty(value); }
bool isTrue(const Json& value);

QString parseStr(const Json& value, const QString& defaultValue = {});
qint64 parseInt(const Json& value, qint64 defaultValue = 0);
double parseDouble(const Json& value, double defaultValue = 0);
bool parseBool(const Json& value, bool defaultValue = false);
Json parseMap(const Json& value);   // always an object
Json parseList(const Json& value);  // always an array
Json firstNonEmpty(const std::vector<Json>& values);

QString trim(const QString& text);
QString stripTrailingSlash(const QString& text);
ThemeMode parseThemeMode(const Json& value);
QString generateHash(const QString& text);
QString toPrettyJson(const Json& map);

// "{name|filter:arg}" tokens filled from vars (a map of texts); unknown names stay as they are.
QString fillTemplate(const QString& templ, const Json& vars);
// "@name" placeholders filled from vars; keys may be given with or without the "@".
QString replaceVars(const QString& text, const Json& vars);

// "yyyy", "mm", "dd", "hh", "min" of the given local time.
Json buildDateVars(const QDateTime& time);
// The date variables of now plus "user".
Json buildContextVars();

QString formatDateTime(const QDateTime& time, bool withSeconds = false);
QString formatDate(const QDateTime& time);

// Shell words by POSIX rules; an unclosed quote falls back to splitting at white space.
QStringList tokenizeArgs(const QString& text);

}  // namespace Utils

namespace DateUtil {
QString formatFileTimestamp(const QDateTime& time);
QString toIso8601(const QDateTime& time);
QString nowIso8601();
std::optional<QDateTime> parseIso8601(const QString& text);
}  // namespace DateUtil

}  // namespace pylon
