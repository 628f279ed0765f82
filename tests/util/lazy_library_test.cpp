// Libraries opened when first needed: the first name that loads wins, and a missing library or
// symbol leaves the function null, so the feature fails closed instead of calling nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "util/lazy_library.h"

using namespace pylon;

TEST(LazyLibrary, FirstLoadableNameWinsAndMissingPartsBindToNull) {
  const LazyLibrary libc({"libpylon-no-such-library.so.0", "libc.so.6"});
  ASSERT_TRUE(libc.loaded());
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(libc.bind("strlen", length));
  EXPECT_EQ(length("pylon"), 5u);
  decltype(&std::strlen) missing = &std::strlen;
  EXPECT_FALSE(libc.bind("pylon_no_such_symbol", missing));
  EXPECT_EQ(missing, nullptr);

  const LazyLibrary none({"libpylon-no-such-library.so.0"});
  EXPECT_FALSE(none.loaded());
  EXPECT_FALSE(none.bind("strlen", length));
  EXPECT_EQ(length, nullptr);
}
