// Choosing the font terminal text is drawn with, from the configured family and its fallbacks.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>

#include "widgets/terminal_fonts.h"

namespace pylon {
namespace {

// Every case asks with this 13-pixel font hinted as typewriter.
QFont prototype() {
  QFont font;
  font.setPixelSize(13);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

// monospace and No Such Font are not looked up: the generic name is not a listed family, and the
// made-up one is there to be missing. Every other family must be installed, or the case is
// skipped.
bool installed(const QStringList& families) {
  for (const QString& family : families) {
    if (family != QLatin1String("monospace") && family != QLatin1String("No Such Font") &&
        !QFontDatabase::families().contains(family))
      return false;
  }
  return true;
}

TEST(TerminalFontsTest, ThePrimaryFamilyIsTheFirstMonospacedOneInstalled) {
  struct Case {
    QStringList families;
    QString primary;
    const char* why;
  };
  // Families are in configured order; primaryFamily returns the first one that is installed,
  // monospaced and has Latin letters, or an empty string when none qualifies.
  const Case cases[] = {
      {{"monospace"}, "monospace", "the generic name is taken as it is"},
      {{"No Such Font", "monospace"}, "monospace", "a family that is not installed is passed over"},
      {{"DejaVu Sans", "monospace"}, "monospace", "a proportional family is passed over"},
      {{"Noto Color Emoji", "DejaVu Sans Mono"}, "DejaVu Sans Mono", "a font without Latin letters is passed over"},
      {{"DejaVu Sans Mono", "monospace"}, "DejaVu Sans Mono", "the configured family comes first"},
      // This font does not declare itself monospaced to fontconfig; its glyphs are.
      {{"Noto Sans Mono", "monospace"}, "Noto Sans Mono", "monospaced by its advances"},
      {{"DejaVu Sans"}, "", "none of the list is monospaced"},
  };
  for (const Case& c : cases) {
    if (!installed(c.families)) continue;  // this machine lacks a family the case names
    EXPECT_EQ(TerminalFonts::primaryFamily(c.families, prototype()), c.primary) << c.why;
  }
}

TEST(TerminalFontsTest, MonospacedMeansEqualAdvances) {
  EXPECT_FALSE(TerminalFonts::looksMonospaced(QRawFont())) << "no font";
  QFont proportional = prototype();
  proportional.setFamily(QStringLiteral("DejaVu Sans"));
  QFont fixed = prototype();
  fixed.setFamily(QStringLiteral("DejaVu Sans Mono"));
  // Both fonts are DejaVu families, so without DejaVu Sans Mono there is nothing to compare.
  if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono"))) GTEST_SKIP() << "DejaVu fonts missing";
  EXPECT_TRUE(TerminalFonts::looksMonospaced(TerminalFonts::rawFont(fixed)));
  EXPECT_FALSE(TerminalFonts::looksMonospaced(TerminalFonts::rawFont(proportional)));
}

}  // namespace
}  // namespace pylon
