// The real window on a virtual X display, driven by keystrokes and clicks the way a user works:
// a command in the shell, a split from the menu bar, a new tab, going to a tab, zoom, closing a
// pane, moving a pane to a new tab, quitting from the menu; then the workspace in the
// configuration file, a second start that brings it back, and what each pane shows on the
// screen after every change of its tab.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <xcb/xcb.h>

#include "support/test_support.h"
#include "support/virtual_display.h"
#include "util/json.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

using test::VirtualDisplay;

class WindowXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.start())
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/bootstrap.sh installs them)";
    QDir(home.path()).mkpath("work");
    // A plain bash, as most users have it: it never reports its directory (no OSC 7), so the
    // window has to ask the system where each shell is.
    test::writeTextFile(home.file(".bash_profile"), "PS1='$ '\n");
  }
  void TearDown() override {
    if (window.state() != QProcess::NotRunning) {
      window.kill();
      window.waitForFinished(5000);
    }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = home.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.name());
    env.insert("SHELL", "/bin/bash");
    return env;
  }

  // Starts the program and gives its window the keyboard focus.
  void startWindow() {
    window.setProcessEnvironment(environment());
    window.setWorkingDirectory(home.path());
    window.start(test::pylonBinary(), {"--work-dir", home.path()});
    ASSERT_TRUE(window.waitForStarted());
    QString id;
    ASSERT_TRUE(test::waitUntil(
        [&] {
          id = xdo({"search", "--onlyvisible", "--name", "^pylon"}).section('\n', 0, 0);
          return !id.isEmpty();
        },
        20s))
        << "no window; pylon said: " << window.readAllStandardError().toStdString();
    xdo({"windowfocus", "--sync", id});
    windowId = id;
    // Keys typed from now on wait in the first shell's terminal until the shell reads them.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(home.file(".pylon/app/config/app.json")); }, 20s));
  }

  QString xdo(const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  void keys(const QStringList& names) {
    for (const QString& k : names) {
      xdo({"key", k});
      QThread::msleep(150);  // menus open and close between keys
    }
  }
  // Clicks a point of the window given as fractions of its width and height.
  void clickAt(double fx, double fy) {
    const QRect area = windowGeometry();
    xdo({"mousemove", "--sync", QString::number(area.x() + int(area.width() * fx)),
         QString::number(area.y() + int(area.height() * fy))});
    xdo({"click", "1"});
    QThread::msleep(150);
  }
  QRect windowGeometry() const {
    QRect area;
    for (const QString& line : xdo({"getwindowgeometry", "--shell", windowId}).split('\n')) {
      const QString key = line.section('=', 0, 0), value = line.section('=', 1);
      if (key == "X") area.moveLeft(value.toInt());
      if (key == "Y") area.moveTop(value.toInt());
      if (key == "WIDTH") area.setWidth(value.toInt());
      if (key == "HEIGHT") area.setHeight(value.toInt());
    }
    return area;
  }
  // What the display shows inside the window, read back from the X server.
  QImage screenshot() const {
    const QRect area = windowGeometry();
    const QByteArray name = display.name().toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    QImage image;
    if (c && !xcb_connection_has_error(c) && area.isValid()) {
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
      xcb_get_image_reply_t* reply = xcb_get_image_reply(
          c,
          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()), int16_t(area.y()),
                        uint16_t(area.width()), uint16_t(area.height()), ~0u),
          nullptr);
      if (reply && xcb_get_image_data_length(reply) >= area.width() * area.height() * 4) {
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32).copy();
      }
      std::free(reply);
    }
    if (c) xcb_disconnect(c);
    return image;
  }
  // The sizes (width, height) of the icons the window offers the desktop (_NET_WM_ICON).
  QList<QSize> windowIconSizes() const {
    const QByteArray name = display.name().toLocal8Bit();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    QList<QSize> sizes;
    if (c && !xcb_connection_has_error(c)) {
      xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 12, "_NET_WM_ICON"), nullptr);
      xcb_get_property_reply_t* reply =
          atom ? xcb_get_property_reply(c,
                                        xcb_get_property(c, 0, xcb_window_t(windowId.toUInt()), atom->atom,
                                                         XCB_ATOM_CARDINAL, 0, 1u << 20),
                                        nullptr)
               : nullptr;
      if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        // Each icon: width, height, then width x height pixels.
        for (int i = 0; i + 2 <= count;) {
          const int w = int(data[i]), h = int(data[i + 1]);
          sizes << QSize(w, h);
          i += 2 + w * h;
        }
      }
      std::free(reply);
      std::free(atom);
    }
    if (c) xcb_disconnect(c);
    return sizes;
  }
  // Whether a part of the window (fractions of its width) shows a bar of the colour.
  bool showsColour(QRgb colour, double fromX, double toX) const {
    const QImage image = screenshot();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = int(image.width() * fromX); x < int(image.width() * toX); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++count;
      }
    }
    return count >= 200;
  }
  // Types a command that paints a bar of the colour into the focused pane and waits until the
  // screen shows it in the given part of the window.
  bool paneDrawsBar(QRgb colour, double fromX, double toX) {
    typeLine(QStringLiteral("printf '\\033[48;2;%1;%2;%3m%30s\\033[0m\\n' ''")
                 .arg(qRed(colour))
                 .arg(qGreen(colour))
                 .arg(qBlue(colour)));
    return test::waitUntil([&] { return showsColour(colour, fromX, toX); }, 10s);
  }

  void typeLine(const QString& text) {
    xdo({"type", "--delay", "15", text});
    xdo({"key", "Return"});
  }

  Json workspace() const {
    const QString text = test::readTextFile(home.file(".pylon/app/config/app.json"));
    const Json doc = Json::parse(text.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.contains("data") || !doc["data"].contains("workspace")) return Json::object();
    return doc["data"]["workspace"];
  }
  Json tabs() const {
    const Json w = workspace();
    return w.contains("tabs") ? w["tabs"] : Json::array();
  }
  bool waitForWorkspace(const std::function<bool(const Json& tabs, int active)>& condition) {
    return test::waitUntil(
        [&] {
          const Json w = workspace();
          return w.contains("tabs") && condition(w["tabs"], w.value("active_tab", -1));
        },
        15s);
  }

  test::TempHome home;
  VirtualDisplay display;
  QProcess window;
  QString windowId;
};

QString leafCwd(const Json& node) { return QString::fromStdString(node.value("cwd", "")); }

}  // namespace

TEST_F(WindowXvfbTest, KeystrokesBuildAWorkspaceThatTheNextStartRestores) {
  ASSERT_NO_FATAL_FAILURE(startWindow());

  // The shell reports nothing of its directory: the split starts where the shell is.
  typeLine("cd /tmp");
  QThread::msleep(300);
  // Terminal menu from the keyboard: Alt, two menus to the right, open it, the split entry.
  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) {
    return t[0]["layout"]["type"] == "split" && leafCwd(t[0]["layout"]["first"]) == "/tmp" &&
           leafCwd(t[0]["layout"]["second"]) == "/tmp";
  }));
  typeLine("pwd > ~/split.txt");
  ASSERT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("split.txt")).trimmed() == "/tmp"; }, 15s))
      << "the new pane's shell started in " << test::readTextFile(home.file("split.txt")).toStdString();

  keys({"ctrl+shift+t"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int active) { return t.size() == 2 && active == 1; }));
  typeLine("cd ~/work");
  QThread::msleep(300);

  // A split in the second tab, closed again with its key.
  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[1]["layout"]["type"] == "split"; }));
  keys({"ctrl+shift+w"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) {
    return t[1]["layout"]["type"] == "leaf" && leafCwd(t[1]["layout"]) == "$HOME/work";
  }));

  // Go to the first tab (Command is the Super key here) and zoom its focused pane twice.
  keys({"super+1"});
  ASSERT_TRUE(waitForWorkspace([](const Json&, int active) { return active == 0; }));
  keys({"ctrl+equal", "ctrl+equal"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) {
    return t[0]["layout"]["second"]["appearance"].value("font_size", 0.0) == 15.0;
  }));

  // Quit from the application menu: Alt opens the bar, the last entry of the first menu.
  keys({"alt", "Down", "Up", "Return"});
  ASSERT_TRUE(test::waitUntil([&] { return window.state() == QProcess::NotRunning; }, 30s)) << "still running";
  EXPECT_EQ(window.exitCode(), 0);

  const Json saved = workspace();
  ASSERT_EQ(saved["tabs"].size(), 2u);
  EXPECT_EQ(saved["active_tab"], 0);
  const Json& split = saved["tabs"][0]["layout"];
  EXPECT_EQ(split["type"], "split");
  EXPECT_EQ(split["axis"], "vertical");
  EXPECT_EQ(leafCwd(split["first"]), "/tmp");
  EXPECT_EQ(leafCwd(split["second"]), "/tmp");  // a split starts where its pane was
  EXPECT_EQ(leafCwd(saved["tabs"][1]["layout"]), "$HOME/work");

  // The same start again: both tabs, the split and the directories come back.
  ASSERT_NO_FATAL_FAILURE(startWindow());
  keys({"super+2"});
  typeLine("pwd > ~/second.txt");
  ASSERT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("second.txt")).trimmed() == home.file("work"); }, 15s))
      << test::readTextFile(home.file("second.txt")).toStdString();
  keys({"super+1"});
  typeLine("pwd > ~/first.txt");
  ASSERT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("first.txt")).trimmed() == "/tmp"; }, 15s));
  EXPECT_EQ(tabs()[0]["layout"]["type"], "split");
  EXPECT_EQ(tabs()[0]["layout"]["second"]["appearance"].value("font_size", 0.0), 15.0);

  window.terminate();  // SIGTERM: the configuration is flushed and the shells end first
  ASSERT_TRUE(test::waitUntil([&] { return window.state() == QProcess::NotRunning; }, 30s));
  EXPECT_EQ(window.exitCode(), 0);
  // The shells ended by the exit did not close their panes in the saved workspace.
  EXPECT_EQ(tabs().size(), 2u);
  EXPECT_EQ(tabs()[0]["layout"]["type"], "split");
}

// Every pane that stays after a change of its tab's tree (split, move to a new tab, close)
// must go on drawing what its program prints: each one paints a bar of its own colour, read
// back from the screen.
// The desktop's task bar and window switcher show the window's icon: a 256-pixel image alone
// is too large for the X request that sets it, and the window would have none.
TEST_F(WindowXvfbTest, TheWindowOffersTheDesktopItsIcon) {
  ASSERT_NO_FATAL_FAILURE(startWindow());
  QList<QSize> sizes;
  ASSERT_TRUE(test::waitUntil([&] { return !(sizes = windowIconSizes()).isEmpty(); }, 10s)) << "no icon";
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(128, 128)));
}

TEST_F(WindowXvfbTest, EveryPaneKeepsDrawingAfterSplitsMovesAndCloses) {
  ASSERT_NO_FATAL_FAILURE(startWindow());
  const double paneTop = 0.6;  // below the tab strip, inside the panes

  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});  // split side by side
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[0]["layout"]["type"] == "split"; }));
  clickAt(0.25, paneTop);
  EXPECT_TRUE(paneDrawsBar(qRgb(255, 0, 0), 0, 0.5)) << "the left pane after the split";
  clickAt(0.75, paneTop);
  EXPECT_TRUE(paneDrawsBar(qRgb(0, 255, 0), 0.5, 1)) << "the right pane after the split";

  // The left pane to a new tab (the Terminal menu's last entry): both halves go on alone.
  clickAt(0.25, paneTop);
  keys({"alt", "Right", "Right", "Down", "Up", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int active) { return t.size() == 2 && active == 1; }));
  clickAt(0.5, paneTop);
  EXPECT_TRUE(paneDrawsBar(qRgb(0, 0, 255), 0, 1)) << "the moved pane";
  keys({"super+1"});
  clickAt(0.5, paneTop);
  EXPECT_TRUE(paneDrawsBar(qRgb(255, 0, 255), 0, 1)) << "the pane left behind";

  // A split closed again: the pane that stays.
  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[0]["layout"]["type"] == "split"; }));
  clickAt(0.75, paneTop);
  keys({"ctrl+shift+w"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[0]["layout"]["type"] == "leaf"; }));
  clickAt(0.5, paneTop);
  EXPECT_TRUE(paneDrawsBar(qRgb(0, 255, 255), 0, 1)) << "the pane that stayed after a close";
}

namespace {
// The colour a translucent ARGB mark gives over an opaque background.
QRgb over(QRgb background, uint32_t argb) {
  const double a = qAlpha(argb) / 255.0;
  auto mix = [a](int bg, int fg) { return int(bg * (1 - a) + fg * a + 0.5); };
  return qRgb(mix(qRed(background), qRed(argb)), mix(qGreen(background), qGreen(argb)), mix(qBlue(background), qBlue(argb)));
}
bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
}
// The vertical middles of the bands of rows (in the left fifth of the image) that show a colour.
QList<int> bandsOf(const QImage& image, QRgb colour) {
  QList<int> bands;
  int start = -1;
  for (int y = 0; y <= image.height(); ++y) {
    int count = 0;
    for (int x = 0; y < image.height() && x < image.width() / 5; ++x) count += near(image.pixel(x, y), colour) ? 1 : 0;
    if (count >= 8 && start < 0) start = y;
    if (count < 8 && start >= 0) {
      if (y - start >= 4) bands << (start + y) / 2;
      start = -1;
    }
  }
  return bands;
}
}  // namespace

// Find from the keyboard: the bar opens with its key, the typed query lights up every match,
// Enter moves the current match through them and back to the first, Escape closes the bar and
// gives the keyboard back to the shell.
TEST_F(WindowXvfbTest, FindFromTheKeyboardStepsThroughTheMatches) {
  ASSERT_NO_FATAL_FAILURE(startWindow());
  // The typed command holds no "needle" of its own; blank lines keep the marks apart.
  typeLine("clear; printf 'ne%sle %s\\n\\n' ed 1 ed 2 ed 3");
  QThread::msleep(500);
  const QImage before = screenshot();
  ASSERT_FALSE(before.isNull());
  const QRgb background = before.pixel(before.width() / 2, before.height() - 40);  // an empty part of the pane
  const QRgb match = over(background, 0x59FFEB3B);
  const QRgb current = over(background, 0x8869F0AE);

  keys({"ctrl+shift+f"});
  xdo({"type", "--delay", "30", "needle"});
  QList<int> currentBands, matchBands;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        const QImage image = screenshot();
        currentBands = bandsOf(image, current);
        matchBands = bandsOf(image, match);
        return currentBands.size() == 1 && matchBands.size() == 2;
      },
      10s))
      << "current marks at " << currentBands.size() << " rows, others at " << matchBands.size();
  // Three matches: the current one is the first, above the other two.
  const int first = currentBands[0];
  EXPECT_LT(first, matchBands[0]);
  const int rowHeight = matchBands[1] - matchBands[0];  // from one match to the next
  ASSERT_GT(rowHeight, 0);

  // Enter steps down one row at a time, and from the third back to the first.
  for (int step = 1; step <= 3; ++step) {
    keys({"Return"});
    const int expected = first + (step % 3) * rowHeight;
    EXPECT_TRUE(test::waitUntil(
        [&] {
          currentBands = bandsOf(screenshot(), current);
          return currentBands.size() == 1 && std::abs(currentBands[0] - expected) <= 2;
        },
        5s))
        << "after " << step << " steps the current match is at " << (currentBands.isEmpty() ? -1 : currentBands[0])
        << ", expected " << expected;
  }
  keys({"shift+Return"});  // back from the first to the last
  EXPECT_TRUE(test::waitUntil(
      [&] {
        currentBands = bandsOf(screenshot(), current);
        return currentBands.size() == 1 && std::abs(currentBands[0] - (first + 2 * rowHeight)) <= 2;
      },
      5s));

  // Escape: no marks left, and the shell has the keyboard again.
  keys({"Escape"});
  EXPECT_TRUE(test::waitUntil(
      [&] {
        const QImage image = screenshot();
        return bandsOf(image, current).isEmpty() && bandsOf(image, match).isEmpty();
      },
      5s));
  typeLine("echo typed > ~/after-find.txt");
  EXPECT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("after-find.txt")).trimmed() == "typed"; }, 10s));
}

TEST_F(WindowXvfbTest, SendAndRunFromOneSplitRunsTheCommandInTheOther) {
  ASSERT_NO_FATAL_FAILURE(startWindow());
  xdo({"windowsize", windowId, "1200", "760"});
  QThread::msleep(300);
  // Split from the Terminal menu; the new right pane has the keyboard and marks its shell.
  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[0]["layout"]["type"] == "split"; }));
  QThread::msleep(500);
  typeLine("export RIGHT=1; clear");
  QThread::msleep(300);

  // In the left pane the command does nothing (no RIGHT there); its output would only come
  // from the right pane's shell.
  clickAt(0.25, 0.5);
  typeLine("[ -n \"$RIGHT\" ] && echo got-$((40+2)) | tee ~/right.txt");
  QThread::msleep(500);
  ASSERT_FALSE(QFile::exists(home.file("right.txt")));

  // The pane's menu: "Send to another pane and run" is the eighth row (the slot rows count).
  xdo({"click", "3"});
  QThread::msleep(400);
  for (int i = 0; i < 8; ++i) keys({"Down"});
  keys({"Return"});
  QThread::msleep(600);
  // The picker holds the one other pane: its row sits under the two-line command field.
  clickAt(0.5, 0.517);
  ASSERT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("right.txt")).trimmed() == "got-42"; }, 10s))
      << "the right pane did not run the command";
  // It ran once, and the right pane now has the keyboard.
  QThread::msleep(300);
  typeLine("echo $RIGHT > ~/focused.txt");
  EXPECT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("focused.txt")).trimmed() == "1"; }, 10s));
  EXPECT_EQ(test::readTextFile(home.file("right.txt")).trimmed(), "got-42");
}
