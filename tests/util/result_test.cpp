/*
 * Checks Result, a success flag with a code and optional JSON data, and how AppException turns
 * into one.
 */
#include <gtest/gtest.h>

#include "util/result.h"

using namespace pylon;

TEST(ResultTest, ErrorDataIsBuiltFreshAndAbsentWhenEmpty) {
  EXPECT_FALSE(Result::error("c").data.has_value());
  // An empty data object counts as no data at all.
  EXPECT_FALSE(Result::error("c", {.data = Json::object()}).data.has_value());

  const Result withCause = Result::error("c", {.cause = QStringLiteral("boom")});
  ASSERT_TRUE(withCause.data);
  EXPECT_EQ(*withCause.data, (Json{{"cause", "boom"}}));

  // An explicit cause replaces a "cause" key in the data, and other keys are kept.
  const Result both = Result::error("c", {.cause = QStringLiteral("real"), .data = Json{{"cause", "old"}, {"x", 1}}});
  EXPECT_EQ(both.getText("cause"), "real");
  EXPECT_EQ(both.get("x"), Json(1));
  EXPECT_TRUE(both.get("missing").is_null());
}

TEST(ResultTest, ValueAndTextForms) {
  // value() gives the "value" field as text: numbers printed, strings as they are, and null or an
  // error as empty text.
  EXPECT_EQ(Result::ok("", Json{{"value", 42}}).value(), "42");
  EXPECT_EQ(Result::ok("", Json{{"value", "0.0.2"}}).value(), "0.0.2");
  EXPECT_EQ(Result::ok("", Json{{"value", nullptr}}).value(), "");
  EXPECT_EQ(Result::error("x").value(), "");
  EXPECT_EQ(Result::ok("a.b").toString(), "Success: ");
  EXPECT_EQ(Result::error("app.x.y").toString(), "Error [app.x.y]: ");
  EXPECT_TRUE(Result::ok().success);
  // A Result converts to bool by its success flag.
  EXPECT_FALSE(Result::error("e"));
}

TEST(ResultTest, AppExceptionBecomesResult) {
  const AppException e("app.file.checksum_mismatch", Json{{"expected", "a"}, {"actual", "b"}});
  EXPECT_EQ(e.toString(), "AppException(app.file.checksum_mismatch)");
  const Result r = e.toResult();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, "app.file.checksum_mismatch");
  EXPECT_EQ(r.getText("actual"), "b");
  // An exception without data gives a Result without data.
  EXPECT_FALSE(AppException("c").toResult().data.has_value());
}
