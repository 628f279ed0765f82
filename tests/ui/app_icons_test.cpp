/*
 * Checks the icon helpers: names looked up in an embedded icon font, glyphs drawn into pixmaps and
 * icons in a chosen colour, scrollbar styling, and a PNG reader that must not pull in Qt's
 * image-format plugins. The plugin check reads the process's memory map under /proc.
 */
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "ui/app_icons.h"
#include "ui/ui_helpers.h"

using namespace pylon;

TEST(AppIconsTest, NamesResolveFromTheEmbeddedFont) {
  EXPECT_FALSE(AppIcons::fontFamily().isEmpty());
  EXPECT_NE(AppIcons::codePoint("close"), 0u);
  EXPECT_NE(AppIcons::codePoint("content-copy"), AppIcons::codePoint("close"));
  // Alternatives: the first name the font knows.
  EXPECT_EQ(AppIcons::codePoint("no-such-icon|close"), AppIcons::codePoint("close"));
  EXPECT_EQ(AppIcons::codePoint("no-such-icon"), 0u);
  EXPECT_EQ(AppIcons::codePoint(""), 0u);
  // Every name constant the UI uses must resolve to a glyph; zero is what an unknown or empty name
  // gives.
  for (const QString& name : {Icons::close, Icons::copy, Icons::check, Icons::checkCircle, Icons::errorOutline,
                              Icons::infoOutline, Icons::openInNew, Icons::search, Icons::clear, Icons::reset,
                              Icons::font}) {
    EXPECT_NE(AppIcons::codePoint(name), 0u) << name.toStdString();
  }
}

TEST(AppIconsTest, DrawsTheGlyphInTheGivenColour) {
  // A 24-unit glyph at device pixel ratio 2.0 gives a 48 by 48 pixel image.
  const QImage image = AppIcons::pixmap("check", 24, QColor(255, 0, 0), 2.0).toImage();
  EXPECT_EQ(image.size(), QSize(48, 48));
  int red = 0;
  int other = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Faint pixels (alpha under 200), such as blended edges and the clear background, are
      // skipped. Every other pixel must be close to pure red, and more than 40 of them must exist.
      if (c.alpha() < 200) continue;
      (c.red() > 200 && c.green() < 50 && c.blue() < 50 ? red : other)++;
    }
  }
  EXPECT_GT(red, 40);
  EXPECT_EQ(other, 0);

  EXPECT_TRUE(Utils::getIcon("no-such-icon").isNull());
  const QIcon icon = Utils::getIcon("close", 16, Qt::blue);
  ASSERT_FALSE(icon.isNull());
  // The icon is built at one size only, yet asking it for 32 by 32 must still return an image.
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
  EXPECT_FALSE(icon.pixmap(32, 32).toImage().isNull());
}

TEST(AppIconsTest, ScrollbarTakesTheGivenThickness) {
  QScrollBar bar(Qt::Vertical);
  Utils::buildScrollbar(&bar, 12);
  bar.ensurePolished();
  EXPECT_EQ(bar.sizeHint().width(), 12);
  // A second call with another thickness replaces the first: the size hint follows the latest
  // value and the bar still has one child, not two.
  Utils::buildScrollbar(&bar, 8);
  bar.ensurePolished();
  EXPECT_EQ(bar.sizeHint().width(), 8);
  EXPECT_EQ(bar.children().size(), 1);
}

namespace {
// How many of Qt's image-format plugins this process has loaded.
int loadedImagePlugins() {
  // A loaded shared object shows up on several lines of the map, so the figure is only compared
  // before and after, never read as a plugin count; -1 means the map could not be read.
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  return int(maps.readAll().count("/imageformats/"));
}
}  // namespace

TEST(AppIconsTest, ReadsPngWithoutLoadingImagePlugins) {
  const int before = loadedImagePlugins();
  const QPixmap icon = AppIcons::readPng(QStringLiteral(":/assets/pylon.png"));
  EXPECT_EQ(icon.size(), QSize(256, 256));
  EXPECT_EQ(loadedImagePlugins(), before);

  // Not a PNG (a GIF's header), and no file at all: a null pixmap, never a guess at another format.
  QTemporaryFile gif;
  ASSERT_TRUE(gif.open());
  gif.write("GIF89a\x01\x00\x01\x00\x00\x00\x00;");
  gif.close();
  EXPECT_TRUE(AppIcons::readPng(gif.fileName()).isNull());
  EXPECT_TRUE(AppIcons::readPng(QStringLiteral("/nonexistent/icon.png")).isNull());
  // The failed reads must also leave the plugin count where it was, so no other decoder was loaded
  // to try the file.
  EXPECT_EQ(loadedImagePlugins(), before);
}

TEST(AppIconsTest, ApplicationIconHoldsTheSizesWindowsShowAndNoneTooLargeForX11) {
  const QList<QSize> sizes = AppIcons::applicationIcon().availableSizes();
  // The list is exact: six square sizes from 16 to 128 in ascending order, and nothing larger.
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
}
