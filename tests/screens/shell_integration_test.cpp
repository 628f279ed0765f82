// Our integration scripts in real bash, zsh and fish on real pseudo-terminals: the shells
// report their directory and mark prompts, commands and outputs, while the user's own start-up
// files (aliases, prompt commands) still work; with the setting off nothing of ours is there.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/shell_integration.h"
#include "services/terminal_session.h"
#include "support/test_support.h"
#include "terminal/terminal.h"
#include "util/app_env.h"
#include "util/runtime_settings.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_view.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

QString screenText(TerminalSession* s) { return QString::fromStdString(s->emulator().bufferText()); }

struct ShellCase {
  const char* shell;
  const char* rcFile;  // relative to HOME
  const char* rcText;  // defines the alias "hi"
  const char* profileText = "";  // bash: the login file, which reads .bashrc as Debian's does
};

class ShellIntegrationTest : public ::testing::TestWithParam<ShellCase> {
 protected:
  void SetUp() override {
    const QString shell = QStandardPaths::findExecutable(GetParam().shell);
    if (shell.isEmpty()) GTEST_SKIP() << GetParam().shell << " is not installed (scripts/bootstrap.sh installs it)";
    ShellIntegration::setScriptsDir(PYLON_SHELL_INTEGRATION_DIR);
    RuntimeSettings::shellIntegration = true;
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
    AppEnv::setOverride("SHELL", shell);
    AppEnv::setOverride("LANG", "C.UTF-8");
    const QString rc = home.file(GetParam().rcFile);
    QDir().mkpath(QFileInfo(rc).path());
    test::writeTextFile(rc, GetParam().rcText);
    if (*GetParam().profileText) test::writeTextFile(home.file(".profile"), GetParam().profileText);
    config = std::make_unique<ConfigService>(ConfigService::Options{[this] { return home.file("app.json"); }});
    manager = std::make_unique<SessionManager>(*config);
  }
  void TearDown() override {
    if (manager) test::await(manager->shutdownGracefully());
    AppEnv::clearOverridesForTest();
    ShellIntegration::setScriptsDir({});
    RuntimeSettings::shellIntegration = true;
  }

  TerminalSession* start() {
    SessionSpec spec;
    spec.cwd = home.path();
    TerminalSession* s = manager->createSession(spec);
    EXPECT_TRUE(test::waitUntil([&] { return promptCount(s) >= 1 || screenText(s).contains("$ "); }, 20s))
        << screenText(s).toStdString();
    return s;
  }
  static size_t promptCount(TerminalSession* s) { return s->emulator().shellMarks().commands().size(); }
  // Types a command line and waits until the shell has shown its next prompt.
  static bool run(TerminalSession* s, const QString& line) {
    const size_t before = promptCount(s);
    s->emulator().sendText((line + "\r").toStdString());
    return test::waitUntil([&] { return promptCount(s) > before; }, 15s);
  }

  test::TempHome home;
  std::unique_ptr<ConfigService> config;
  std::unique_ptr<SessionManager> manager;
};

}  // namespace

TEST_P(ShellIntegrationTest, MarksDirectoryAndOutputArriveAndTheUsersFilesStillWork) {
  TerminalSession* s = start();
  ASSERT_TRUE(test::waitUntil([&] { return promptCount(s) >= 1; }, 20s)) << "no prompt mark\n" << screenText(s).toStdString();

  ASSERT_TRUE(run(s, "hi")) << screenText(s).toStdString();
  EXPECT_TRUE(screenText(s).contains("alias-works")) << screenText(s).toStdString();

  ASSERT_TRUE(run(s, "printf 'a\\nb\\n'"));
  EXPECT_EQ(s->emulator().lastCommandOutput(), "a\nb");

  ASSERT_TRUE(run(s, "false"));
  const auto& commands = s->emulator().shellMarks().commands();
  ASSERT_GE(commands.size(), 4u);
  const vt::CommandMark& failed = commands[commands.size() - 2];
  EXPECT_TRUE(failed.failed()) << "the command before the last prompt was `false`";
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_FALSE(commands[commands.size() - 3].failed());

  // The directory is the shell's own report (OSC 7), with characters that need encoding.
  QDir(home.path()).mkpath("dir é x");
  ASSERT_TRUE(run(s, "cd 'dir é x'"));
  EXPECT_TRUE(test::waitUntil([&] { return s->currentDirectory() == home.file("dir é x"); }, 10s))
      << s->currentDirectory().toStdString();

  // Nothing of ours is left for the programs the shell starts (nested shells are not touched).
  ASSERT_TRUE(run(s, "env | grep -c -e PYLON_SHELL -e PYLON_ZDOTDIR -e PYLON_FISH -e PYLON_XDG -e shell-integration"));
  EXPECT_EQ(s->emulator().lastCommandOutput(), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellIntegrationTest,
    ::testing::Values(
        ShellCase{"bash", ".bashrc", "alias hi='echo alias-works'\n", "[ -r ~/.bashrc ] && . ~/.bashrc\n"},
        ShellCase{"zsh", ".zshrc", "alias hi='echo alias-works'\nPS1='%# '\n"},
        ShellCase{"fish", ".config/fish/config.fish", "alias hi 'echo alias-works'\n"}),
    [](const auto& info) { return std::string(info.param.shell); });

// One shell of the user's choice in a home of its own, with our scripts from the source tree.
class UserShell : public ::testing::Test {
 protected:
  void TearDown() override {
    if (manager) test::await(manager->shutdownGracefully());
    AppEnv::clearOverridesForTest();
    ShellIntegration::setScriptsDir({});
    RuntimeSettings::shellIntegration = true;
  }
  // Starts `shell` with the given start-up file written first; false when it is not installed.
  bool start(const char* shell, const QString& startFile, const QString& text) {
    const QString program = QStandardPaths::findExecutable(shell);
    if (program.isEmpty()) return false;
    ShellIntegration::setScriptsDir(PYLON_SHELL_INTEGRATION_DIR);
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
    AppEnv::setOverride("SHELL", program);
    test::writeTextFile(home.file(startFile), text);
    config = std::make_unique<ConfigService>(ConfigService::Options{[this] { return home.file("app.json"); }});
    manager = std::make_unique<SessionManager>(*config);
    session = manager->createSession(SessionSpec{});
    return true;
  }
  size_t prompts() const { return session->emulator().shellMarks().commands().size(); }

  test::TempHome home;
  std::unique_ptr<ConfigService> config;
  std::unique_ptr<SessionManager> manager;
  TerminalSession* session = nullptr;
};

// bash specifics: the login files are read as for a login shell, the user's PROMPT_COMMAND still
// runs, and a start-up file with set -u, a failing command and exit still leaves a prompt.
TEST_F(UserShell, BashReadsLoginFilesKeepsPromptCommandsAndSurvivesHostileStartUpFiles) {
  if (!start("bash", ".bash_profile",
             "set -u\nfalse\nalias hi='echo login-alias'\nPROMPT_COMMAND='echo pc-ran >> ~/pc.log'\nexit 3\n"))
    GTEST_SKIP();
  ASSERT_TRUE(test::waitUntil([&] { return prompts() >= 1; }, 20s)) << screenText(session).toStdString();
  session->emulator().sendText("hi\r");
  EXPECT_TRUE(test::waitUntil([&] { return prompts() >= 2; }, 15s));
  EXPECT_TRUE(screenText(session).contains("login-alias")) << screenText(session).toStdString();
  EXPECT_TRUE(test::waitUntil([&] { return test::readTextFile(home.file("pc.log")).count("pc-ran") >= 2; }, 10s));
}

TEST_F(UserShell, WithTheSettingOffNothingIsInjected) {
  RuntimeSettings::shellIntegration = false;
  if (!start("zsh", ".zshrc", "PS1='%# '\n")) GTEST_SKIP();
  // Typed at once: the shell reads it when its prompt is up.
  session->emulator().sendText(
      "echo \"[${ZDOTDIR-none}]\" $(env | grep -c -e PYLON_SHELL -e PYLON_ZDOTDIR -e shell-integration)\r");
  EXPECT_TRUE(test::waitUntil([&] { return screenText(session).contains("[none] 0"); }, 20s))
      << screenText(session).toStdString();
  EXPECT_TRUE(session->emulator().shellMarks().empty());
}

// In the pane: copying the last output, and the prompt jumps from the keyboard.
TEST_F(UserShell, PaneCopiesTheExactOutputAndJumpsBetweenPrompts) {
  if (!start("bash", ".profile", "PS1='$ '\n")) GTEST_SKIP();
  TerminalPane pane(*manager, session->id(), PaneViewConfig{}, PaneCallbacks{}, false);
  pane.resize(600, 300);
  pane.show();
  ASSERT_TRUE(test::waitUntil([&] { return prompts() >= 1; }, 20s)) << screenText(session).toStdString();
  // Three commands with more output than the screen holds, then a short one.
  for (const char* line : {"seq 1 40", "seq 41 80", "seq 81 120", "printf 'a\\nb\\n'"}) {
    const size_t before = prompts();
    session->emulator().sendText(std::string(line) + "\r");
    ASSERT_TRUE(test::waitUntil([&] { return prompts() > before; }, 15s)) << line;
  }
  pane.copyLastCommand();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\nb");

  // The prompts of the commands that ran (a prompt redrawn on a resize has no command).
  std::vector<int64_t> ran;
  for (const vt::CommandMark& c : session->emulator().shellMarks().commands())
    if (c.output) ran.push_back(c.prompt.line);
  ASSERT_EQ(ran.size(), 4u);
  auto press = [&](Qt::Key key) { QTest::keyClick(pane.view(), key, Qt::ControlModifier | Qt::ShiftModifier); };
  press(Qt::Key_Up);  // the prompt of `seq 81 120` is the nearest one above the screen
  EXPECT_EQ(pane.view()->topLine(), ran[2]);
  press(Qt::Key_Up);
  EXPECT_EQ(pane.view()->topLine(), ran[1]);
  press(Qt::Key_Down);
  EXPECT_EQ(pane.view()->topLine(), ran[2]);
  press(Qt::Key_Down);  // no prompt below in the scrollback: back to the live screen
  EXPECT_EQ(pane.view()->topLine(), session->emulator().screenTop());
}
