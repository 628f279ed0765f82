#include <gtest/gtest.h>

#include "ui/color_util.h"

using namespace pylon;

// Covers hex colour parsing, with and without '#' and with a leading alpha byte, and greyscale
// conversion.
TEST(ColorUtil, ParsesHexColoursAndGreys) {
  auto opaque = Utils::parseColor("#1e1e1e");
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->rgba(), 0xFF1E1E1Eu);
  auto withAlpha = Utils::parseColor("801e1e1e");
  ASSERT_TRUE(withAlpha);
  EXPECT_EQ(withAlpha->alpha(), 0x80);
  for (const char* bad : {"abc", "#12345", "zzzzzz", "+12345", "", "#1234567"}) EXPECT_FALSE(Utils::parseColor(bad)) << bad;

  // Full red alone gives 76 on each grey channel, about 0.3 of 255, and the alpha of 10 is carried
  // over.
  const QColor grey = Utils::toGrayscale(QColor(255, 0, 0, 10));
  EXPECT_EQ(grey.red(), 76);
  EXPECT_EQ(grey.green(), 76);
  EXPECT_EQ(grey.alpha(), 10);
}
