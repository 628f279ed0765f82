/*
 * Checks two pure functions. The first is window placement: a saved rectangle is kept when its
 * left edge lies on a known display; otherwise it is centred on the primary display, or kept
 * unchanged when either display query failed. The second is the extraction of the last command
 * block from a pane's text.
 */
#include <gtest/gtest.h>

#include "screens/window_placement.h"
#include "widgets/terminal_pane.h"

using namespace pylon;
using WindowPlacement::Display;

TEST(WindowPlacementTest, SavedPlaceKeptOnADisplayElseCentredOnThePrimary) {
  const WindowState saved{100, 50, 1000, 700, false, false};
  const QList<Display> two = {{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}};
  const Display primary{QRect(0, 0, 1920, 1080)};
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(saved, two, primary), QRectF(100, 50, 1000, 700));

  WindowState offScreen = saved;
  offScreen.x = 3500;  // on a display that is gone
  // x = 3500 lies on no display, since the second spans 1920 to 3200. Centring on the primary
  // gives (1920 - 1000) / 2 = 460 and (1080 - 700) / 2 = 190.
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(offScreen, two, primary), QRectF(460, 190, 1000, 700));

  WindowState atRightEdge = saved;
  // 1920 + 1280 = 3200 is the second display's right edge, which counts as outside, so the window
  // is centred at x = 460.
  atRightEdge.x = 1920 + 1280;  // the right edge is outside
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(atRightEdge, two, primary).x(), 460);
  WindowState atLeftEdge = saved;
  atLeftEdge.x = 1920;  // the left edge of the second display is inside it
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(atLeftEdge, two, primary).x(), 1920);

  // Bigger than the display: not shrunk, starts above and left of the corner.
  WindowState huge{5000, 5000, 2000, 1200, false, false};
  // Centring a 2000 by 1200 window on 1920 by 1080 gives (1920 - 2000) / 2 = -40 and (1080 - 1200)
  // / 2 = -60.
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(huge, two, primary), QRectF(-40, -60, 2000, 1200));
  // Failed queries keep the saved rectangle.
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(offScreen, std::nullopt, primary), QRectF(3500, 50, 1000, 700));
  EXPECT_EQ(WindowPlacement::resolveVisibleBounds(offScreen, two, std::nullopt), QRectF(3500, 50, 1000, 700));
}

TEST(TerminalPaneText, LastCommandBlock) {
  struct Case {
    const char* buffer;
    const char* block;
  };
  // A block runs from the last prompt line that has a command, through its output, to the final
  // prompt. Trailing blank lines are ignored. With no earlier prompt line the result is empty. A
  // line containing "> " or a final "% " prompt also marks a prompt. Empty or blank input gives an
  // empty block.
  const std::vector<Case> cases = {
      {"me@box:~$ ls\nfile-a  file-b\nfile-c\nme@box:~$ ", "me@box:~$ ls\nfile-a  file-b\nfile-c"},
      {"me@box:~$ ls\nfile-a\nme@box:~$ \n\n\n", "me@box:~$ ls\nfile-a"},
      {"output line\nnot a prompt\nme@box:~$ ", ""},
      {"a > b happened\nnext\n% ", "a > b happened\nnext"},
      {"\xe2\x9e\x9c  src git status\nclean\n\xe2\x9e\x9c  src ", "\xe2\x9e\x9c  src git status\nclean"},
      {"", ""},
      {"   \n  \n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalPane::lastCommandBlock(QString::fromUtf8(c.buffer)), QString::fromUtf8(c.block)) << c.buffer;
  }
}
