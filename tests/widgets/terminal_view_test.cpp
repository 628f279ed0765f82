// The terminal view under the offscreen platform: keys, resizing, scrolling, mouse selection and
// reports, and coalesced repaints.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "widgets/terminal_view.h"

namespace pylon {
namespace {

class TerminalViewTest : public ::testing::Test {
 protected:
  // The view draws the terminal through its controller. Bytes the view sends to the program
  // collect in sent, and processEvents lets the first show and resize settle before a test starts.
  TerminalViewTest() : view(terminal, &controller) {
    terminal.onOutput = [this](std::string bytes) { sent += bytes; };
    view.resize(640, 400);
    view.show();
    QApplication::processEvents();
  }

  // The centre of a cell of the visible rows.
  QPoint cellCentre(int row, int col) const {
    QSizeF cell = view.cellSize();
    // Rows start 8 pixels below the viewport top; with cells 8 wide and 16 high, row 1, column 2
    // is at (2.5 x 8, 8 + 1.5 x 16) = (20, 32).
    return QPoint(static_cast<int>((col + 0.5) * cell.width()), static_cast<int>(8 + (row + 0.5) * cell.height()));
  }

  void drainFrames() {
    // Five waits of 20 ms give coalesced repaints about 100 ms to run.
    for (int i = 0; i < 5; ++i) QTest::qWait(20);
  }

  vt::Terminal terminal{80, 24, 1000};
  vt::ViewController controller{terminal};
  TerminalView view;
  std::string sent;
};

TEST_F(TerminalViewTest, TypingSendsEncodedKeys) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;
    std::string expected;
  };
  // Ctrl+Right carries modifier 5 (1 plus 4 for Ctrl), Alt puts ESC before the letter, Backspace
  // sends DEL rather than the \b its event carries, and Backtab is CSI Z.
  const std::vector<Case> cases = {
      {Qt::Key_A, Qt::NoModifier, "a", "a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
      {Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
      {Qt::Key_Right, Qt::ControlModifier, "", "\x1b[1;5C"},
      {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
      {Qt::Key_B, Qt::AltModifier, "b", "\x1b" "b"},
      {Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
      {Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", "\x1b[Z"},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", "\x7f"},
      {Qt::Key_F5, Qt::NoModifier, "", "\x1b[15~"},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
  };
  for (const Case& c : cases) {
    sent.clear();
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
    QApplication::sendEvent(&view, &event);
    EXPECT_EQ(sent, c.expected) << c.key;
  }
  EXPECT_TRUE(view.hasFocus()) << "Tab stays in the terminal";
  sent.clear();
  // Setting DECCKM switches arrow keys from CSI to SS3, so Up becomes ESC O A.
  terminal.write("\x1b[?1h");
  QTest::keyClick(&view, Qt::Key_Up);
  EXPECT_EQ(sent, "\x1bOA") << "application cursor keys";
}

TEST_F(TerminalViewTest, ResizingFitsTheTerminalToTheView) {
  int resizes = 0;
  terminal.onResize = [&](int, int) { ++resizes; };
  view.resize(400, 300);
  QApplication::processEvents();
  const QSizeF cell = view.cellSize();
  const QSize area = view.viewport()->size();
  EXPECT_EQ(terminal.cols(), static_cast<int>(area.width() / cell.width()));
  // Columns and rows are whole cells, and 8 pixels of padding above and below take 16 from the
  // height: a 300-pixel-high viewport with 16-pixel cells gives (300 - 16) / 16 = 17.75, so 17
  // rows.
  EXPECT_EQ(terminal.rows(), static_cast<int>((area.height() - 16) / cell.height()));
  EXPECT_GE(resizes, 1);
  // 13 x 1.2 = 15.6, which rounds to 16.
  EXPECT_NEAR(cell.height(), qRound(13 * 1.2), 0.01) << "line height 1.2 times the font size";
  // a monospace face draws the text: its cells are narrower than they are high
  EXPECT_GE(cell.width(), 13 * 0.4);
  EXPECT_LE(cell.width(), 13 * 0.75);
}

TEST_F(TerminalViewTest, WheelAndScrollbarScrollTheScrollback) {
  for (int i = 0; i < 100; ++i) terminal.write("line " + std::to_string(i) + "\r\n");
  drainFrames();
  QScrollBar* bar = view.verticalScrollBar();
  // The bar's range is the scrollback size, and at its maximum the view follows output.
  EXPECT_EQ(bar->maximum(), static_cast<int>(terminal.scrollbackSize()));
  EXPECT_EQ(bar->value(), bar->maximum());
  QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &wheel);
  // One wheel notch of 120 scrolls three lines.
  EXPECT_EQ(bar->value(), bar->maximum() - 3);
  EXPECT_FALSE(view.followsOutput());
  const int64_t top = view.topLine();
  terminal.write("more\r\nmore\r\n");
  drainFrames();
  EXPECT_EQ(view.topLine(), top) << "a scrolled-back view stays on its text";
  QTest::keyClick(&view, Qt::Key_X);
  EXPECT_TRUE(view.followsOutput()) << "typing returns to the bottom";
}

TEST_F(TerminalViewTest, MouseSelectsCharactersWordsAndLines) {
  terminal.write("hello brave new world\r\nsecond line");
  drainFrames();
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 0));
  QTest::mouseMove(view.viewport(), cellCentre(0, 4));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 4));
  // Dragging from column 0 to column 4 takes both end cells, the five letters of hello.
  EXPECT_EQ(controller.selectedText(), "hello");

  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 1));
  EXPECT_FALSE(controller.hasSelection()) << "a plain click clears it";

  // A double click inside brave selects the word; a third press at the same place widens it to the
  // line, which ends at the line break.
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 8));
  EXPECT_EQ(controller.selectedText(), "brave");
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 8));
  EXPECT_EQ(controller.selectedText(), "hello brave new world") << "third click: the line";
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(0, 8));
}

TEST_F(TerminalViewTest, MouseReportsWhenAskedAndShiftBypasses) {
  terminal.write("word\x1b[?1000h\x1b[?1006h");
  drainFrames();
  // With click reporting (1000) in SGR form (1006), row 2, column 3 is sent 1-based as column 4,
  // row 3; M is the press and m the release.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(2, 3));
  EXPECT_EQ(sent, "\x1b[<0;4;3M\x1b[<0;4;3m");
  sent.clear();
  // Shift keeps the mouse for selection while reporting is on, so nothing goes to the program.
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(0, 0));
  QTest::mouseMove(view.viewport(), cellCentre(0, 3));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(0, 3));
  EXPECT_EQ(sent, "");
  EXPECT_EQ(controller.selectedText(), "word");
}

// A move of the pointer with the given buttons held, at a point of the viewport.
void movePointer(QWidget* viewport, QPoint at, Qt::MouseButtons buttons) {
  // The event is built by hand so the held buttons can be given with the move.
  QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

TEST_F(TerminalViewTest, DragIsReportedOncePerCell) {
  // Mode 1002 reports motion only while a button is held.
  terminal.write("\x1b[?1002h\x1b[?1006h");
  drainFrames();
  const QPoint start = cellCentre(1, 1);
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
  // Moves of 1 to 3 pixels stay in cell (1, 1) and send nothing.
  for (int dx = 1; dx <= 3; ++dx) movePointer(view.viewport(), start + QPoint(dx, 1), Qt::LeftButton);
  // The first of these enters cell (1, 2), sent as 32 (button 0 plus the motion flag) at column 3;
  // the rest stay in that cell.
  for (int dx = 0; dx <= 2; ++dx) movePointer(view.viewport(), cellCentre(1, 2) + QPoint(dx, 0), Qt::LeftButton);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(1, 2));
  EXPECT_EQ(sent, "\x1b[<0;2;2M\x1b[<32;3;2M\x1b[<0;3;2m") << "moves inside a cell are not reported";
}

TEST_F(TerminalViewTest, AnyEventTrackingFollowsThePointerWithoutAButton) {
  // Pointer tracking is off until a program asks for any-event reporting, so the view gets no
  // plain moves before then.
  EXPECT_FALSE(view.viewport()->hasMouseTracking());
  terminal.write("\x1b[?1003h\x1b[?1006h");
  drainFrames();
  EXPECT_TRUE(view.viewport()->hasMouseTracking());
  movePointer(view.viewport(), cellCentre(2, 4), Qt::NoButton);
  movePointer(view.viewport(), cellCentre(2, 4) + QPoint(1, 0), Qt::NoButton);
  // 35 is the motion flag 32 plus 3 for no button; the second move stays in the same cell and adds
  // nothing.
  EXPECT_EQ(sent, "\x1b[<35;5;3M");
  terminal.write("\x1b[?1003l");
  drainFrames();
  EXPECT_FALSE(view.viewport()->hasMouseTracking());
}

TEST_F(TerminalViewTest, FloodOfOutputPaintsFewFrames) {
  // Draining first keeps frames left over from setup out of the count.
  drainFrames();
  const int before = view.framesPainted();
  for (int i = 0; i < 2000; ++i) terminal.write("flood " + std::to_string(i) + "\r\n");
  drainFrames();
  const int frames = view.framesPainted() - before;
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 3) << "2000 writes in one turn of the event loop are one frame";
}

// A pane rebuilt for the same session makes a second view of the terminal before the first
// is deleted; the first view's teardown must leave the second one drawing.
TEST_F(TerminalViewTest, AViewTornDownAfterItsSuccessorLeavesTheSuccessorDrawing) {
  // Both views share one terminal and controller; resetting the first while the second still lives
  // is the case under test.
  auto first = std::make_unique<TerminalView>(terminal, &controller);
  first->resize(640, 400);
  first->show();
  auto second = std::make_unique<TerminalView>(terminal, &controller);
  second->resize(640, 400);
  second->show();
  drainFrames();
  first.reset();

  int before = second->framesPainted();
  terminal.write("echo hi\r\n");
  drainFrames();
  EXPECT_GT(second->framesPainted(), before) << "output still repaints the surviving view";

  before = second->framesPainted();
  // The selection is made on the controller, not through the view, and must still reach the
  // surviving view.
  controller.selectRange({terminal.screenTop(), 0}, {terminal.screenTop(), 3});
  drainFrames();
  EXPECT_GT(second->framesPainted(), before) << "a selection change still repaints it";
}

// A session deletes its terminal after telling its views: a view that outlives it draws its
// background and ignores input instead of touching freed memory.
TEST_F(TerminalViewTest, AViewOutlivingItsTerminalDrawsOnlyItsBackground) {
  auto owned = std::make_unique<vt::Terminal>(80, 24, 100);
  auto ownedController = std::make_unique<vt::ViewController>(*owned);
  TerminalView orphan(*owned, ownedController.get());
  orphan.resize(320, 200);
  orphan.show();
  owned->write("text");
  // The view is detached before the controller and terminal are freed; the key, click and resize
  // that follow must not reach them.
  orphan.detachTerminal();
  ownedController.reset();
  owned.reset();

  QTest::keyClick(&orphan, Qt::Key_A);
  QTest::mouseClick(orphan.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  orphan.resize(400, 260);
  drainFrames();
  EXPECT_FALSE(orphan.hasTerminal());
  QImage image(orphan.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  // paintContent is called directly, so the check reads what the view draws, not what reached the
  // screen.
  orphan.paintContent(painter, image.rect());
  painter.end();
  EXPECT_EQ(image.pixel(10, 20), orphan.theme().background);
}

TEST_F(TerminalViewTest, SynchronizedOutputHoldsTheFrame) {
  drainFrames();
  const int before = view.framesPainted();
  // Mode 2026 opens synchronized output; no frame is painted while it is open, even after 60 ms.
  terminal.write("\x1b[?2026hpartial");
  QTest::qWait(60);
  EXPECT_EQ(view.framesPainted(), before);
  // Closing it lets the held output be painted.
  terminal.write("done\x1b[?2026l");
  drainFrames();
  EXPECT_GT(view.framesPainted(), before);
}

TEST_F(TerminalViewTest, PaintsTextAttributesWithoutTrouble) {
  // Bold red, italic with a coloured curly underline, inverse, multi-byte UTF-8 text and
  // strikethrough all go into one row, so each drawing path runs in one paint.
  terminal.write("\x1b[1;31mbold\x1b[0m \x1b[3;4:3;38;2;10;200;30mitalic\x1b[0m \x1b[7minv\x1b[0m "
                 "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xf0\x9f\x91\x8d \x1b[9mstrike\x1b[m");
  controller.addHighlight({0, 0}, {0, 3}, 0x8869F0AE);
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  view.paintContent(painter, image.rect());
  painter.end();
  // the first cell's background carries the highlight over the theme background
  QColor pixel = image.pixelColor(2, 10);
  EXPECT_NE(pixel.rgb(), QColor::fromRgba(view.theme().background).rgb());
}

// Monochrome turns every colour a program asks for grey, not only the sixteen basic ones.
TEST_F(TerminalViewTest, MonochromeGreysEveryColourAProgramAsksFor) {
  TerminalTheme theme = view.theme();
  // Monochrome is a theme flag, so the changed copy has to be set back on the view.
  theme.monochrome = true;
  view.setTheme(theme);
  // backgrounds: basic red, 256-colour red, 24-bit blue; then a curly underline in 24-bit green
  terminal.write("\x1b[41m  \x1b[48;5;196m  \x1b[48;2;0;0;255m  \x1b[0m "
                 "\x1b[4:1;58;2;0;255;0m____\x1b[0m");
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  view.paintContent(painter, image.rect());
  painter.end();
  const QSizeF cell = view.cellSize();
  // Eleven columns: three pairs of coloured spaces, one plain space and four underscores. Every
  // pixel down the middle of each cell must have equal red, green and blue.
  for (int col = 0; col < 11; ++col) {
    for (int y = 8; y < 8 + int(cell.height()); ++y) {
      const QColor c = image.pixelColor(int((col + 0.5) * cell.width()), y);
      ASSERT_TRUE(c.red() == c.green() && c.green() == c.blue()) << "col " << col << " y " << y << " "
                                                                 << c.name().toStdString();
    }
  }
}

// Each underline style draws its own shape (curly, dotted and dashed are not one straight line).
TEST_F(TerminalViewTest, UnderlineStylesLookDifferent) {
  // Rows 1 to 5 carry underline styles 1 to 5 under eight spaces each, so only the underline
  // differs between rows.
  for (int style = 1; style <= 5; ++style) terminal.write("\x1b[4:" + std::to_string(style) + "m        \x1b[m\r\n");
  QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  view.paintContent(painter, image.rect());
  painter.end();
  const QSizeF cell = view.cellSize();
  // the lower half of the first eight cells of each row
  auto strip = [&](int row) {
    const int top = static_cast<int>(8 + row * cell.height() + cell.height() / 2);
    return image.copy(0, top, static_cast<int>(8 * cell.width()), static_cast<int>(cell.height() / 2));
  };
  std::vector<QImage> strips;
  for (int row = 0; row < 5; ++row) strips.push_back(strip(row));
  for (int a = 0; a < 5; ++a) {
    // All ten pairs are compared, so any two styles drawing the same shape fail.
    for (int b = a + 1; b < 5; ++b) EXPECT_NE(strips[size_t(a)], strips[size_t(b)]) << "styles " << a + 1 << " and " << b + 1;
  }
}

// Blinking text is hidden half of the time while the view has focus; without a blinking cell on
// screen, or without focus, nothing is repainted while the terminal is idle.
TEST_F(TerminalViewTest, BlinkOnlyWithFocusAndBlinkingText) {
  view.activateWindow();
  view.setFocus();
  // Skipped where the platform cannot give the window focus.
  if (!QTest::qWaitForWindowActive(&view) || !view.hasFocus()) GTEST_SKIP() << "no window focus on this platform";
  terminal.write("plain text");
  drainFrames();
  int before = view.framesPainted();
  QTest::qWait(1200);
  EXPECT_EQ(view.framesPainted(), before) << "no blinking cell: no timer";

  terminal.write("\x1b[5mBLINK\x1b[m");
  auto blinkCellInk = [&] {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.paintContent(painter, image.rect());
    painter.end();
    const QSizeF cell = view.cellSize();
    const QRgb background = QColor::fromRgba(view.theme().background).rgb();
    int ink = 0;
    // Columns 11 to 14 fall within BLINK, written right after the ten characters of plain text;
    // any pixel unlike the background counts as ink.
    for (int x = static_cast<int>(11 * cell.width()); x < static_cast<int>(15 * cell.width()); ++x) {
      for (int y = 8; y < static_cast<int>(8 + cell.height()); ++y) ink += QColor(image.pixel(x, y)).rgb() != background;
    }
    return ink;
  };
  bool sawShown = false, sawHidden = false;
  for (int i = 0; i < 30 && !(sawShown && sawHidden); ++i) {
    // Up to 30 polls 100 ms apart, three seconds at most, ending early once both states have been
    // seen.
    QTest::qWait(100);
    (blinkCellInk() > 0 ? sawShown : sawHidden) = true;
  }
  EXPECT_TRUE(sawShown);
  EXPECT_TRUE(sawHidden) << "the blinking text went away for a while";

  view.clearFocus();
  QApplication::processEvents();
  // Losing focus shows the blinking text again at once.
  EXPECT_GT(blinkCellInk(), 0) << "without focus the text stays";
  drainFrames();
  before = view.framesPainted();
  QTest::qWait(1200);
  EXPECT_EQ(view.framesPainted(), before) << "without focus: no timer";
}

}  // namespace
}  // namespace pylon
