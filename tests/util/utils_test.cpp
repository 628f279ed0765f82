/*
 * Tests the loose converters in Utils that turn JSON values from settings and stored data into
 * text, numbers, booleans, maps and lists, falling back to defaults. It also covers the
 * depth-limited JSON parser, template filling, @-variable replacement and date formatting. Most
 * cases are tables, and each reports its input when it fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "util/json_document.h"
#include "util/utils.h"

using namespace pylon;

TEST(UtilsIsEmpty, EmptyWordsNumbersAndCollections) {
  struct Case {
    Json value;
    bool empty;
  };
  // Infinity counts as empty, as do zero, the words null, undefined, NaN and -Infinity (padded or
  // in capitals as shown), and empty collections, while "0.0" as text does not.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {nullptr, true},          {"", true},       {"  NULL  ", true},   {"0", true},
      {"false", true},          {"(null)", true}, {"undefined", true},  {"NaN", true},
      {"-Infinity", true},      {0.0, true},      {inf, true},          {Json::array(), true},
      {Json::object(), true},   {false, true},    {"0.0", false},       {"a", false},
      {5, false},               {true, false},    {Json::array({1}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::isEmpty(c.value), c.empty) << c.value.dump();
}

// Outside documents nest at most 64 levels; brackets inside strings are text, not nesting.
TEST(JsonDocument, DepthLimitAndErrors) {
  // For example, nested(3) is "[[[]]]".
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // Object levels count like array levels: {"a": around 63 arrays makes 64 levels, and a second
  // object makes 65, one too many.
  const std::vector<Case> cases = {
      {"64 levels", nested(64), true},
      {"65 levels", nested(65), false},
      {"100000 levels", nested(100000), false},
      {"objects count too", std::string(R"({"a":)") + nested(63) + "}", true},
      {"one more object", std::string(R"({"a":{"b":)") + nested(63) + "}}", false},
      {"brackets in strings", R"(["[[[[\"[[[", "{{{{"])", true},
      {"not JSON", "{oops", false},
  };
  for (const Case& c : cases) {
    QString error;
    const std::optional<Json> r = parseJsonDocument(c.text, &error);
    EXPECT_EQ(r.has_value(), c.accepted) << c.name;
    EXPECT_EQ(error.isEmpty(), c.accepted) << c.name;
  }
  QString error;
  parseJsonDocument(nested(65), &error);
  // The error message names the limit.
  EXPECT_TRUE(error.contains("64")) << error.toStdString();
  // A map stored as text is decoded under the same limit.
  EXPECT_EQ(Utils::parseMap(Json(std::string(R"({"a":)") + nested(100000) + "}")), Json::object());
}

TEST(UtilsIsTrue, TrueWordsOnly) {
  // Only 1, true and the words yes, y, on and true count as true, trimmed and in any case; 2 and
  // "enabled" do not.
  for (const Json& v : {Json(true), Json(1), Json(1.0), Json("1"), Json(" Yes "), Json("y"), Json("ON"), Json("true")})
    EXPECT_TRUE(Utils::isTrue(v)) << v.dump();
  for (const Json& v : {Json(false), Json(2), Json("enabled"), Json("no"), Json(nullptr), Json::object()})
    EXPECT_FALSE(Utils::isTrue(v)) << v.dump();
}

TEST(UtilsConverters, ParseStrIntDoubleBool) {
  // The text "0" counts as empty, so the empty default comes back.
  EXPECT_EQ(Utils::parseStr("0"), "");
  EXPECT_EQ(Utils::parseStr(7), "7");
  EXPECT_EQ(Utils::parseStr(nullptr, "dflt"), "dflt");
  // Non-empty text is returned untrimmed.
  EXPECT_EQ(Utils::parseStr("  keep  "), "  keep  ");

  struct IntCase {
    Json value;
    qint64 def;
    qint64 expected;
  };
  // Doubles truncate toward zero, but the text "3.9" is no integer and gives the default. Hex text
  // with an optional sign is read. Booleans, 1e300 and infinity fall back to the default.
  const std::vector<IntCase> ints = {
      {"12", 0, 12},   {3.9, 0, 3},      {-3.9, 0, -3},     {"3.9", 5, 5},   {nullptr, 1, 1},
      {" 42 ", 0, 42}, {"0x1F", 0, 31},  {"-0x10", 0, -16}, {"abc", 1, 1},   {true, 9, 9},
      {1e300, 4, 4},   {std::numeric_limits<double>::infinity(), 4, 4},      {"-7", 0, -7},
  };
  for (const auto& c : ints) EXPECT_EQ(Utils::parseInt(c.value, c.def), c.expected) << c.value.dump();

  EXPECT_DOUBLE_EQ(Utils::parseDouble("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(Utils::parseDouble(3), 3.0);
  EXPECT_DOUBLE_EQ(Utils::parseDouble("x", 1.5), 1.5);
  EXPECT_DOUBLE_EQ(Utils::parseDouble(Json::array(), 1.5), 1.5);

  // Blank text counts as missing, so the default applies.
  EXPECT_TRUE(Utils::parseBool("   ", true));
  EXPECT_FALSE(Utils::parseBool(nullptr, false));
  EXPECT_TRUE(Utils::parseBool(nullptr, true));
  EXPECT_TRUE(Utils::parseBool("Yes"));
  // A word outside the known sets gives false even when the default is true.
  EXPECT_FALSE(Utils::parseBool("enabled", true));
}

TEST(UtilsConverters, MapsListsAndFirstNonEmpty) {
  EXPECT_EQ(Utils::parseMap(R"({"a":1})"), (Json{{"a", 1}}));
  // Text that parses to anything but an object, or fails to parse, gives an empty object.
  EXPECT_EQ(Utils::parseMap("[1,2]"), Json::object());
  EXPECT_EQ(Utils::parseMap("{broken"), Json::object());
  EXPECT_EQ(Utils::parseMap(Json{{"k", "v"}}), (Json{{"k", "v"}}));
  EXPECT_EQ(Utils::parseList(Json{1, 2}), (Json{1, 2}));
  EXPECT_EQ(Utils::parseList("x"), Json::array());
  // The text "null" counts as empty, so "b" is the first real value; when every value is empty the
  // result is empty text.
  EXPECT_EQ(Utils::firstNonEmpty({nullptr, "", "null", "b", "c"}), Json("b"));
  EXPECT_EQ(Utils::firstNonEmpty({nullptr, 0}), Json(""));
}

TEST(UtilsConverters, ThemeAndHash) {
  EXPECT_EQ(Utils::parseThemeMode("light"), ThemeMode::light);
  EXPECT_EQ(Utils::parseThemeMode("dark"), ThemeMode::dark);
  EXPECT_EQ(Utils::parseThemeMode(""), ThemeMode::system);
  // Matching is exact and case-sensitive, and anything else means system.
  EXPECT_EQ(Utils::parseThemeMode("Dark"), ThemeMode::system);

  // The result is a fixed 12-character lowercase hex digest.
  EXPECT_EQ(Utils::generateHash("abc"), "a9993e364706");
  // Every trailing slash is removed, not just one.
  EXPECT_EQ(Utils::stripTrailingSlash("http://x///"), "http://x");
}

TEST(UtilsTemplates, FillTemplateNamesAliasesAndFilters) {
  const Json vars = {{"yyyy", "2025"}, {"mm", "03"}, {"user", "alice"}, {"name", "my big file"}};
  struct Case {
    const char* templ;
    const char* expected;
  };
  // {MM} finds the key mm, and year and month are aliases. An unknown name stays as written.
  // Filters run left to right, and spaces around names and bars are ignored. max_len:0 means no
  // limit, and an unknown filter is skipped.
  const std::vector<Case> cases = {
      {"logs/{yyyy}/{MM}", "logs/2025/03"},
      {"{year}-{month}", "2025-03"},
      {"{nothing}/x", "{nothing}/x"},
      {"{user|upper|max_len:3}", "ALI"},
      {"{ user | upper }", "ALICE"},
      {"{name|snake}", "my_big_file"},
      {"{name|max_len:0}", "my big file"},
      {"{name|max_len:99}", "my big file"},
      {"{name|unknown|lower}", "my big file"},
      {"no tokens {", "no tokens {"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::fillTemplate(c.templ, vars), c.expected) << c.templ;
}

TEST(UtilsTemplates, ReplaceVarsWholeWordsOnly) {
  // Only names in the map are replaced, and a key may carry its own leading @.
  EXPECT_EQ(Utils::replaceVars("Slot @n of @total", Json{{"n", 2}}), "Slot 2 of @total");
  EXPECT_EQ(Utils::replaceVars("Slot @n", Json{{"@n", 2}}), "Slot 2");
  // "@names" is left alone even though "name" is a key, since only whole words match.
  EXPECT_EQ(Utils::replaceVars("@names and @name", Json{{"name", "x"}}), "@names and x");
  EXPECT_EQ(Utils::replaceVars("mail@ example @", Json{{"n", 1}}), "mail@ example @");
  // Adjacent tokens are both replaced, and a boolean value is written as "true".
  EXPECT_EQ(Utils::replaceVars("@a@b", Json{{"a", "1"}, {"b", true}}), "1true");
}

TEST(UtilsDates, FormatsAndIso8601) {
  const QDateTime t(QDate(2025, 3, 7), QTime(9, 5, 4, 120), Qt::LocalTime);
  // Seconds and milliseconds are dropped unless seconds are asked for.
  EXPECT_EQ(Utils::formatDateTime(t), "2025-03-07 09:05");
  EXPECT_EQ(Utils::formatDateTime(t, true), "2025-03-07 09:05:04");
  EXPECT_EQ(Utils::formatDate(t), "2025-03-07");
  EXPECT_EQ(DateUtil::formatFileTimestamp(t), "20250307-090504");

  const QDateTime utc(QDate(2025, 3, 7), QTime(9, 5, 4, 120), Qt::UTC);
  // Milliseconds are kept as three digits, and UTC is written as Z.
  EXPECT_EQ(DateUtil::toIso8601(utc), "2025-03-07T09:05:04.120Z");
  // Surrounding spaces are trimmed before parsing.
  auto parsed = DateUtil::parseIso8601(" 2025-03-07T09:05:04.120Z ");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, utc);
  // The offset is applied, so 11:05 at +02:00 equals 09:05 UTC.
  EXPECT_EQ(DateUtil::parseIso8601("2025-03-07T11:05:04.120+02:00"), utc);
  EXPECT_FALSE(DateUtil::parseIso8601(""));
  EXPECT_FALSE(DateUtil::parseIso8601("yesterday"));
}
