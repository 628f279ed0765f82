// The real window on a virtual X display, driven by keystrokes the way a user types them: a
// command in the shell, a split from the menu bar, a new tab, going to a tab, zoom, closing a
// pane, quitting from the menu; then the workspace in the configuration file, and a second start
// that brings it back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

#include "support/test_support.h"
#include "util/json.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

// A private X server for one test, on the first free display number from 90 on.
class VirtualDisplay {
 public:
  bool start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return false;
    for (int n = 90; n < 140; ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
          QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
        continue;
      m_name = QStringLiteral(":%1").arg(n);
      m_server.start(xvfb, {m_name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
      if (!m_server.waitForStarted()) return false;
      const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
      if (test::waitUntil([&] { return QFile::exists(socket) || m_server.state() == QProcess::NotRunning; }, 10s) &&
          m_server.state() == QProcess::Running)
        return true;
    }
    return false;
  }
  ~VirtualDisplay() {
    m_server.terminate();
    m_server.waitForFinished(5000);
  }
  const QString& name() const { return m_name; }

 private:
  QProcess m_server;
  QString m_name;
};

class WindowXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !display.start())
      GTEST_SKIP() << "needs Xvfb and xdotool (scripts/bootstrap.sh installs them)";
    QDir(home.path()).mkpath("work");
    // The shell reports its directory after every command, as shells set up for modern
    // terminals do; the window saves it with the workspace.
    test::writeTextFile(home.file(".bash_profile"),
                        "PS1='$ '\n"
                        "PROMPT_COMMAND='printf \"\\033]7;file://%s%s\\033\\\\\" \"$HOSTNAME\" \"$PWD\"'\n");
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
};

QString leafCwd(const Json& node) { return QString::fromStdString(node.value("cwd", "")); }

}  // namespace

TEST_F(WindowXvfbTest, KeystrokesBuildAWorkspaceThatTheNextStartRestores) {
  ASSERT_NO_FATAL_FAILURE(startWindow());

  typeLine("cd /tmp");
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return leafCwd(t[0]["layout"]) == "/tmp"; }));

  // Terminal menu from the keyboard: Alt, two menus to the right, open it, the split entry.
  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[0]["layout"]["type"] == "split"; }));

  keys({"ctrl+shift+t"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int active) { return t.size() == 2 && active == 1; }));
  typeLine("cd ~/work");
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return leafCwd(t[1]["layout"]) == "$HOME/work"; }));

  // A split in the second tab, closed again with its key.
  keys({"alt", "Right", "Right", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[1]["layout"]["type"] == "split"; }));
  keys({"ctrl+shift+w"});
  ASSERT_TRUE(waitForWorkspace([](const Json& t, int) { return t[1]["layout"]["type"] == "leaf"; }));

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
