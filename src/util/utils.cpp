/*
 * Forgiving conversions of loosely typed JSON and text values, plus template filling, shell-style
 * word splitting and date formatting. The empty-word test is the base: isEmpty builds on it, and
 * parseStr, firstNonEmpty and parseThemeMode treat every empty value as absent, so a string "0" or
 * "false" falls back just like a missing one. Templates come in two forms: fillTemplate reads
 * "{name|filter}" tokens and maps friendly date names onto the keys buildDateVars makes, while
 * replaceVars swaps "@name" words. Bad input gives a default, an empty result or unchanged text
 * rather than an error.
 */
#include "util/utils.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "util/app_env.h"
#include "util/clock.h"
#include "util/json_document.h"

namespace pylon::Utils {

bool isEmptyWord(const QString& text) {
  // Compared after trimming and lowercasing, so " NULL " and "NaN" both count as empty; a blank
  // text is caught by the isEmpty test before the list is searched.
  static const QStringList words = {QString(),           QStringLiteral("0"),         QStringLiteral("null"),
                                    QStringLiteral("(null)"), QStringLiteral("false"), QStringLiteral("undefined"),
                                    QStringLiteral("nan"),    QStringLiteral("infinity"), QStringLiteral("-infinity")};
  const QString t = text.trimmed().toLower();
  return t.isEmpty() || words.contains(t);
}

bool isEmpty(const QString& text) { return isEmptyWord(text); }

bool isEmpty(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return true;
    // A string is judged by its text, so "0", "false" or "undefined" make it empty just like JSON
    // false or 0.
    case Json::value_t::string: return isEmptyWord(jsonText(value));
    case Json::value_t::boolean: return !value.get<bool>();
    case Json::value_t::number_integer: return value.get<qint64>() == 0;
    case Json::value_t::number_unsigned: return value.get<quint64>() == 0;
    // NaN and the infinities count as empty, matching the "nan" and "infinity" words.
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      return d == 0 || !std::isfinite(d);
    }
    case Json::value_t::array:
    case Json::value_t::object: return value.empty();
    // Any other kind of value is never empty.
    default: return false;
  }
}

bool isTrue(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // Compared as a double: 1 and 1.0 are true, 2 and 0.5 are false.
  if (value.is_number()) return value.get<double>() == 1;
  if (value.is_string()) {
    static const QStringList words = {QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("yes"),
                                      QStringLiteral("y"), QStringLiteral("on")};
    return words.contains(jsonText(value).trimmed().toLower());
  }
  return false;
}

QString parseStr(const Json& value, const QString& defaultValue) {
  // Every empty value takes the default, so parseStr(false, "x") and parseStr("null", "x") both
  // give "x".
  return isEmpty(value) ? defaultValue : jsonText(value);
}

namespace {
// Accepts an optional sign, then decimal or 0x-prefixed hexadecimal; any parse failure gives no
// value. For "-0x1F" the sign is stripped, "1F" reads as 31, and the result is negated to -31.
std::optional<qint64> parseIntText(QString text) {
  text = text.trimmed();
  bool negative = false;
  QString digits = text;
  if (digits.startsWith('-') || digits.startsWith('+')) {
    negative = digits.startsWith('-');
    digits = digits.mid(1);
  }
  bool ok = false;
  qint64 n = 0;
  if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
    const QString hex = digits.mid(2);
    // A bare "0x", or a second sign after it as in "0x-5", is rejected here rather than left to
    // toLongLong.
    if (hex.isEmpty() || hex.startsWith('-') || hex.startsWith('+')) return std::nullopt;
    n = hex.toLongLong(&ok, 16);
    if (ok && negative) n = -n;
  } else {
    // Decimal parses the trimmed text with its sign still on, so "+12" gives 12 and "-7" gives -7.
    n = text.toLongLong(&ok, 10);
  }
  return ok ? std::optional<qint64>(n) : std::nullopt;
}
}  // namespace

qint64 parseInt(const Json& value, qint64 defaultValue) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<quint64>();
    // Unsigned values above qint64's maximum cannot be represented and take the default.
    return u > quint64(std::numeric_limits<qint64>::max()) ? defaultValue : qint64(u);
  }
  if (value.is_number_float()) {
    // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
    const double d = std::trunc(value.get<double>());
    // Non-finite or out-of-range numbers have no integer form: the default.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return defaultValue;
    return qint64(d);
  }
  if (value.is_string()) return parseIntText(jsonText(value)).value_or(defaultValue);
  return defaultValue;
}

double parseDouble(const Json& value, double defaultValue) {
  // Numbers pass through unchanged, NaN and infinity included.
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    bool ok = false;
    const double d = jsonText(value).trimmed().toDouble(&ok);
    return ok ? d : defaultValue;
  }
  return defaultValue;
}

bool parseBool(const Json& value, bool defaultValue) {
  // Only null and blank strings take the default; any other value goes through isTrue, so an
  // unknown word such as "maybe" gives false even when the default is true.
  if (value.is_null()) return defaultValue;
  if (value.is_string() && jsonText(value).trimmed().isEmpty()) return defaultValue;
  return isTrue(value);
}

Json parseMap(const Json& value) {
  if (value.is_object()) return value;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    // Only a string whose very first character is '{' is decoded, so text with leading spaces
    // yields an empty object.
    if (!s.empty() && s.front() == '{') {
      std::optional<Json> decoded = parseJsonDocument(s);
      // Decoded text that is not an object falls through to the empty object.
      if (decoded && decoded->is_object()) return std::move(*decoded);
    }
  }
  return Json::object();
}

// Strings are not decoded here, unlike in parseMap: anything but an array gives an empty array.
Json parseList(const Json& value) { return value.is_array() ? value : Json::array(); }

Json firstNonEmpty(const std::vector<Json>& values) {
  for (const Json& v : values) {
    // Empty values are skipped as well as nulls, so ["", "0", "x"] gives "x"; when none is left
    // the result is an empty JSON string.
    if (!v.is_null() && !isEmpty(v)) return v;
  }
  return "";
}

QString trim(const QString& text) { return text.trimmed(); }

// Removes every trailing slash, so "a//" gives "a" and "/" gives an empty string.
QString stripTrailingSlash(const QString& text) {
  QString t = text;
  while (t.endsWith('/')) t.chop(1);
  return t;
}

ThemeMode parseThemeMode(const Json& value) {
  // Missing or empty values read as "system"; matching is exact, so "Dark" also gives system.
  const QString mode = parseStr(value, QStringLiteral("system"));
  if (mode == QLatin1String("light")) return ThemeMode::light;
  if (mode == QLatin1String("dark")) return ThemeMode::dark;
  return ThemeMode::system;
}

QString generateHash(const QString& text) {
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
  // The first 12 hex digits (48 bits) of the SHA-1 digest of the UTF-8 text; equal texts always
  // give equal hashes.
  return QString::fromLatin1(digest.toHex().left(12));
}

QString toPrettyJson(const Json& map) { return fromJsonString(dumpJson(map, 2)); }

namespace {
// Runs the pipe-separated filters left to right, so "max_len:3|upper" cuts before upper-casing.
// Filter names ignore case; an unknown name is skipped.
QString applyFilters(QString value, const QString& filters) {
  for (const QString& rawPiece : filters.split('|')) {
    const QString piece = rawPiece.trimmed();
    if (piece.isEmpty()) continue;
    const qsizetype colon = piece.indexOf(':');
    const QString name = (colon < 0 ? piece : piece.left(colon)).trimmed().toLower();
    // A piece starting with ':' has an empty name and so matches no filter.
    const QString arg = colon <= 0 ? QString() : piece.mid(colon + 1).trimmed();
    if (name == QLatin1String("max_len")) {
      bool ok = false;
      const int n = arg.toInt(&ok);
      // A length that does not parse, is not positive or is not shorter than the text leaves the
      // text as it is.
      if (ok && n > 0 && n < value.size()) value = value.left(n);
    } else if (name == QLatin1String("lower")) {
      value = value.toLower();
    } else if (name == QLatin1String("upper")) {
      value = value.toUpper();
    } else if (name == QLatin1String("snake")) {
      static const QRegularExpression spaces(QStringLiteral("\\s+"));
      // Collapses each run of white space to one underscore without changing case: "a  b c" gives
      // "a_b_c".
      value.replace(spaces, QStringLiteral("_"));
    }
  }
  return value;
}

// Maps the friendly date names onto the keys buildDateVars makes; any other name passes through.
QString templateAlias(const QString& name) {
  if (name == QLatin1String("year")) return QStringLiteral("yyyy");
  if (name == QLatin1String("month")) return QStringLiteral("mm");
  if (name == QLatin1String("day")) return QStringLiteral("dd");
  if (name == QLatin1String("hour")) return QStringLiteral("hh");
  if (name == QLatin1String("minute")) return QStringLiteral("min");
  return name;
}
}  // namespace

QString fillTemplate(const QString& templ, const Json& vars) {
  // Group 1 is the name (letters, underscores and dots, no digits); group 2 is the whole filter
  // chain, starting at its first '|'. A dotted name is looked up as one key, not as a path.
  static const QRegularExpression token(
      QStringLiteral(R"(\{\s*([a-zA-Z_][a-zA-Z_.]*)\s*((?:\|\s*[a-zA-Z_]+\s*(?::[^}|]*)?)*)\})"));
  QString out;
  qsizetype last = 0;
  auto it = token.globalMatch(templ);
  while (it.hasNext()) {
    const auto m = it.next();
    // Text between tokens, including any brace that does not form a token, is copied as it is.
    out += templ.mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    // Names are lowercased before aliasing, so {Year} and {year} both read the "yyyy" value.
    const QString name = templateAlias(m.captured(1).toLower());
    const std::string key = name.toStdString();
    if (!vars.is_object() || !vars.contains(key)) {
      // An unknown name keeps the whole token, filters included.
      out += m.captured(0);
      continue;
    }
    // Example: "{name|upper}" with {"name":"ab"} gives "AB".
    out += applyFilters(jsonText(vars.at(key)), m.captured(2));
  }
  // The text after the last token.
  out += templ.mid(last);
  return out;
}

QString replaceVars(const QString& text, const Json& vars) {
  QHash<QString, QString> table;
  if (vars.is_object()) {
    for (auto it = vars.begin(); it != vars.end(); ++it) {
      QString key = fromJsonString(it.key());
      // Keys are stored with a leading '@', so "user" and "@user" both fill @user.
      if (!key.startsWith('@')) key.prepend('@');
      table.insert(key, jsonText(it.value()));
    }
  }
  // Only ASCII letters, digits and '_' extend a name, so "@user." ends before the dot, and a
  // non-ASCII letter ends it too.
  auto isWordChar = [](QChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] != '@') {
      out += text[i++];
      continue;
    }
    // The name is the longest run after '@': with only "user" set, "@username" is kept as it is,
    // not filled.
    qsizetype end = i + 1;
    while (end < text.size() && isWordChar(text[end])) ++end;
    const QString placeholder = text.mid(i, end - i);
    auto found = table.constFind(placeholder);
    // Replacement text goes straight to the output and is not scanned again, so a value holding
    // "@x" stays literal.
    out += found != table.constEnd() ? *found : placeholder;
    i = end;
  }
  return out;
}

Json buildDateVars(const QDateTime& time) {
  // Values are zero-padded local-time fields; in Qt formats "MM" is the month and "mm" the minute,
  // which is why the keys are "mm" for month and "min" for minute.
  const QDateTime t = time.toLocalTime();
  return Json{{"yyyy", t.toString(QStringLiteral("yyyy")).toStdString()},
              {"mm", t.toString(QStringLiteral("MM")).toStdString()},
              {"dd", t.toString(QStringLiteral("dd")).toStdString()},
              {"hh", t.toString(QStringLiteral("HH")).toStdString()},
              {"min", t.toString(QStringLiteral("mm")).toStdString()}};
}

Json buildContextVars() {
  Json vars = buildDateVars(Clock::now());
  // The user name comes from the USER or USERNAME environment variable, as AppEnv::get finds them.
  vars["user"] = AppEnv::get(QStringList{QStringLiteral("USER"), QStringLiteral("USERNAME")}).toStdString();
  return vars;
}

QString formatDateTime(const QDateTime& time, bool withSeconds) {
  return time.toLocalTime().toString(withSeconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                 : QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The first ten characters of the minute form, "yyyy-MM-dd".
QString formatDate(const QDateTime& time) { return formatDateTime(time).left(10); }

QStringList tokenizeArgs(const QString& input) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return {};
  QStringList words;
  QString word;
  bool inWord = false;
  // plain is outside quotes; single is inside '…', where every character is literal; dbl is inside
  // "…".
  enum { plain, single, dbl } mode = plain;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (mode == single) {
      if (c == '\'') mode = plain; else word += c;
      continue;
    }
    if (mode == dbl) {
      if (c == '"') {
        mode = plain;
      } else if (c == '\\' && i + 1 < text.size() &&
                 QStringLiteral("\"\\$`\n").contains(text[i + 1])) {
        // Inside double quotes a backslash escapes only these characters.
        word += text[++i];
      } else {
        word += c;
      }
      continue;
    }
    if (c.isSpace()) {
      // std::exchange hands over the word and leaves it empty for the next one.
      if (inWord) words << std::exchange(word, {});
      inWord = false;
    } else if (c == '\'') {
      // inWord is set on the quote itself so that '' or "" still yields an empty word: `a '' b`
      // gives three words.
      mode = single, inWord = true;
    } else if (c == '"') {
      mode = dbl, inWord = true;
    } else if (c == '\\') {
      // Outside quotes a backslash takes the next character literally; a backslash before a
      // newline drops both as a line join, and a final lone backslash adds nothing.
      inWord = true;
      if (i + 1 < text.size()) {
        if (text[i + 1] != '\n') word += text[i + 1];
        ++i;
      }
    } else {
      word += c, inWord = true;
    }
  }
  // An unclosed quote drops all quoting and splits the trimmed text at white space, quotes kept:
  // `echo "hi there` gives echo, "hi and there.
  if (mode != plain) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.split(spaces, Qt::SkipEmptyParts);
  }
  if (inWord) words << word;
  return words;
}

}  // namespace pylon::Utils

namespace pylon::DateUtil {

QString formatFileTimestamp(const QDateTime& time) {
  // Digits and one dash only, so the result sorts by time and fits in file names.
  return time.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString toIso8601(const QDateTime& time) {
  // UTC with milliseconds and a 'Z' suffix.
  return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString nowIso8601() { return toIso8601(Clock::now()); }

std::optional<QDateTime> parseIso8601(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Tries the form with milliseconds first, then the plain ISO form; text that neither accepts
  // gives no value.
  QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
  if (!dt.isValid()) return std::nullopt;
  // Converted to UTC whatever zone it was read in.
  return dt.toUTC();
}

}  // namespace pylon::DateUtil
