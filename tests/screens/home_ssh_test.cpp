// Saved SSH hosts in the main window: the Tools entries, the connect picker and its key, the
// hosts in the tab jump, the endpoint check, and, against a real sshd on 127.0.0.1, a
// connection that reaches the remote shell and reconnects in its pane after it drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

#include "dlg/app_list_picker_dialog.h"
#include "dlg/app_message_dialog.h"
#include "dlg/ssh_copy_id_dialog.h"
#include "home_screen_fixture.h"
#include "localization/app_localizations.h"
#include "services/ssh_key_gen_service.h"
#include "services/terminal_session.h"
#include "support/test_sshd.h"
#include "terminal/terminal.h"
#include "ui/notices.h"
#include "widgets/app_text_field.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_view.h"
#include "dlg/dialog_test_support.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

using pylon::test::openDialog;

// Looks the key up in the current language with no arguments, so every expectation follows
// whatever text the localization gives instead of a fixed English string.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }


// Fixture for the SSH tests: it adds the notice host and an empty notice queue to the home screen
// fixture, and gives helpers to save hosts, read a session's buffer and flatten a menu.
class HomeSshTest : public HomeScreenTest {
 protected:
  // The notice host is installed on this window before the queue is cleared, so every noticeText()
  // check in a test reads only notices raised after setup.
  void SetUp() override {
    HomeScreenTest::SetUp();
    NoticeHost::install(screen.get());
    clearNotices();
  }
  // Saves through the SSH service so the host gets an id. A failed save is reported with EXPECT
  // and does not stop the test. An empty user gives a label with no user@ part, as the connect
  // picker test shows.
  SshHost saveHost(const QString& name, const QString& address, const QString& user = {}) {
    SshHost host;
    host.name = name;
    host.host = address;
    host.user = user;
    const Result saved = screen->sshService().saveHost(host);
    EXPECT_TRUE(saved.success);
    // The id is copied back so that later comparisons, such as connectSpec(prod), work on the
    // stored host.
    host.id = saved.value();
    return host;
  }
  // Shortcut keys are sent to the view of the active pane, because that is the widget that
  // receives typing in the window.
  TerminalView* activeView() { return screen->paneFor(activeId())->view(); }
  // Returns an empty string when the session no longer exists, so a contains() check on a closed
  // session fails instead of dereferencing null.
  QString textOf(const QString& session) {
    TerminalSession* s = sessions.getSession(session);
    return s ? QString::fromStdString(s->emulator().bufferText()) : QString();
  }
  // Flattens a menu into its labels in order. A divider becomes an empty string, so one list
  // comparison also checks where dividers fall. Entries that are neither an action nor a divider
  // add nothing.
  static QStringList labelsOf(const AppMenu& menu) {
    QStringList labels;
    for (const AppMenuEntry& e : menu.entries) {
      if (const auto* a = std::get_if<AppMenuAction>(&e)) labels << a->label;
      if (std::holds_alternative<AppMenuDivider>(e)) labels << "";
    }
    return labels;
  }
};

}  // namespace

TEST_F(HomeSshTest, ToolsMenuOpensTheSshCommands) {
  // Index 3 of the built menus is the Tools menu checked below.
  const AppMenu tools = screen->buildAppMenus()[3];
  EXPECT_EQ(labelsOf(tools), QStringList({tr_("app.ssh.connect_title"), tr_("app.menu.tools.ssh_hosts"),
                                          tr_("app.ssh.generate_key"), tr_("app.ssh.copy_id_title"), "",
                                          tr_("app.menu.tools.snippets"), tr_("app.clipboard.manage")}));
  // Copy key: a tab that runs the install command, and the notice.
  const QString keyDir = home.file(".ssh");
  // A private and public key file in the fixture home's .ssh directory give the copy-key dialog a
  // key to offer. The contents are placeholders and no real key is needed, because nothing listens
  // on the target port.
  test::writeTextFile(keyDir + "/id_ed25519", "private");
  test::writeTextFile(keyDir + "/id_ed25519.pub", "ssh-ed25519 AAAA me\n");
  // Position 3 in the label list above is the copy-id entry: connect, hosts, generate key, copy
  // id.
  std::get<AppMenuAction>(tools.entries[3]).action();
  auto* dialog = openDialog<SshCopyIdDialog>();
  ASSERT_NE(dialog, nullptr);
  // The host and port fields are typed only after the dialog reports it has initialized, so the
  // test's values are the ones in the fields when Copy is pressed.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->initialized(); }, 5s));
  QCoreApplication::processEvents();
  dialog->field("host")->setText("127.0.0.1");
  dialog->field("port")->setText("1");  // nothing listens: ssh ends at once
  QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
  // The copy runs in a terminal tab of its own, so success shows as a second tab rather than a
  // dialog.
  ASSERT_TRUE(test::waitUntil([&] { return screen->tabs().size() == 2; }, 5s));
  TerminalSession* copying = sessions.getSession(activeId());
  ASSERT_NE(copying, nullptr);
  EXPECT_EQ(copying->title(), "copy-key: 127.0.0.1");
  EXPECT_EQ(copying->execProgram(), "ssh");
  // The last ssh argument is the remote command. It ends with an echo that prints a confirmation
  // only if the key install before it succeeded.
  EXPECT_TRUE(copying->execArgs().last().endsWith("echo 'pylon: public key installed'"));
  EXPECT_EQ(noticeText(), tr_("app.ssh.copy_id_started"));
  // Whatever its outcome, the tab stays readable once ssh has ended; Escape closes it.
  ASSERT_TRUE(test::waitUntil([&] { return copying->awaitingReconnect(); }, 20s));
  // The failure text from ssh stays in the buffer. On a mismatch the whole buffer is printed to
  // help diagnose it.
  EXPECT_TRUE(textOf(copying->id()).contains("refused")) << textOf(copying->id()).toStdString();
  EXPECT_TRUE(textOf(copying->id()).contains(
      AppLocalizations::translate("app.ssh.rerun_prompt", Json{{"name", "127.0.0.1"}})));
  // The tab is not closed automatically when ssh ends; only the key press below closes it.
  EXPECT_EQ(screen->tabs().size(), 2);
  // Escape in the pane of an ended session closes its tab.
  QTest::keyClick(screen->paneFor(copying->id())->view(), Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return screen->tabs().size() == 1; }, 5s));
}

// The connect shortcut is Command+Shift+O on macOS and Control+Shift+O elsewhere.
TEST_F(HomeSshTest, ConnectKeyOpensThePickerOfSavedHosts) {
  const Qt::KeyboardModifiers connectKeys =
#ifdef Q_OS_MACOS
      ShortcutBindings::commandModifier() | Qt::ShiftModifier;
#else
      ShortcutBindings::controlModifier() | Qt::ShiftModifier;
#endif
  QTest::keyClick(activeView(), Qt::Key_O, connectKeys);
  // With no saved hosts the shortcut opens no picker, only a notice.
  EXPECT_EQ(noticeText(), tr_("app.ssh.no_hosts"));
  clearNotices();

  // One host has a name and a user, and one has only an address, so both label formats are
  // checked.
  saveHost("prod", "10.0.0.7", "deploy");
  saveHost("", "db.example.com");
  QTest::keyClick(activeView(), Qt::Key_O, connectKeys);
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  // The filter field is present even when the list holds only two hosts.
  ASSERT_NE(picker->filterField(), nullptr);  // also with two hosts
  QStringList labels;
  for (const PickerItem& item : picker->visibleItems()) labels << item.label;
  // Labels keep the order the hosts were saved in. A named host shows the name, a separator, then
  // user@address. A host with no name or user shows its address alone.
  EXPECT_EQ(labels, QStringList({QString::fromUtf8("prod \u00B7 deploy@10.0.0.7"), "db.example.com"}));
  // A filter that matches nothing leaves no row. Pressing Return then neither connects nor closes
  // the picker.
  picker->filterField()->setText("nothing here");
  QTest::keyClick(picker->filterField(), Qt::Key_Return);  // no row: nothing happens
  EXPECT_TRUE(picker->isVisible());
  // Dismissing the picker opens no tab, so only the original tab remains.
  picker->dismiss();
  QCoreApplication::processEvents();
  EXPECT_EQ(screen->tabs().size(), 1);
}

// The hosts are written straight into the config, skipping saveHost, so getHosts() returns values
// the editor would not let through. Connecting each one must show an error dialog with a title and
// open no tab.
TEST_F(HomeSshTest, UnsafeStoredHostShowsTheErrorAndOpensNoTab) {
  Json hosts = Json::array();
  // An address that begins with a dash.
  hosts.push_back(Json{{"id", "ssh_0123456789ab"}, {"host", "-oProxyCommand=touch /tmp/pwned"}});
  // A user that contains a newline.
  hosts.push_back(Json{{"id", "ssh_0123456789ac"}, {"host", "ok.example.com"}, {"user", "a\nb"}});
  config.setSectionValue("hosts", "ssh", hosts);
  for (const SshHost& host : screen->sshService().getHosts()) {
    SCOPED_TRACE(host.host.toStdString());
    screen->connectSshHost(host);
    auto* error = openDialog<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->findChild<QLabel*>("dialogTitle")->text().size() > 0);
    EXPECT_EQ(screen->tabs().size(), 1);
    error->dismiss();
    // The test waits for the queue to report no error dialog open before the next host, so the
    // next openDialog finds the new dialog, not the one being closed.
    ASSERT_TRUE(test::waitUntil([] { return !NoticeQueue::instance().errorDialogOpen(); }, 5s));
  }
}

// The tab jump lists tabs first and then saved hosts under the hosts heading. Choosing a host
// connects it exactly like the connect picker does.
TEST_F(HomeSshTest, TabJumpListsSavedHostsUnderTheirHeading) {
  const SshHost prod = saveHost("prod", "127.0.0.1", "nobody");
  // One tab and a saved host: the picker still opens (the host is a jump away).
  screen->showTabJump();
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  const QList<PickerItem> items = picker->visibleItems();
  // Two items are expected: the single open tab, then the host.
  ASSERT_EQ(items.size(), 2);
  // The tab has no group. The host sits under the translated hosts heading.
  EXPECT_TRUE(items[0].group.isEmpty());
  EXPECT_EQ(items[1].group, tr_("app.ssh.hosts"));
  EXPECT_EQ(items[1].label, QString::fromUtf8("prod \u00B7 nobody@127.0.0.1"));
  // The last row is the host, because hosts follow the tabs.
  picker->list()->setCurrentRow(picker->list()->count() - 1);
  QTest::keyClick(picker->list(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return screen->tabs().size() == 2; }, 5s));
  TerminalSession* s = sessions.getSession(activeId());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->execProgram(), "ssh");
  // The arguments must equal those built by connectSpec for the same host, so the jump and the
  // picker cannot build different commands.
  EXPECT_EQ(s->execArgs(), screen->sshService().connectSpec(prod).execArgs);
  // The reconnect name is the host's name, which the reconnect prompt shows.
  EXPECT_EQ(s->reconnectName(), "prod");
  EXPECT_EQ(noticeText(), AppLocalizations::translate("app.ssh.connecting", Json{{"name", "prod"}}));
}

// The whole road against a real server: picker, key authentication, remote shell; the server
// drops the connection and the pane offers to reconnect; Enter reconnects in the same pane;
// an ordinary exit closes it.
TEST_F(HomeSshTest, SavedHostReachesTheRemoteShellAndReconnectsInItsPane) {
  // The test is skipped, with the reason given, when no local sshd can be run on this machine.
  if (const QString skip = test::TestSshd::skipReason(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
  SshKeyGenService keygen;
  // Generates an ed25519 key pair in the keys directory. key.value() is the private key path, and
  // the public key sits beside it with .pub added.
  const Result key = test::await(keygen.generate("client", "", home.file("keys"), SshKeyType::ed25519));
  ASSERT_TRUE(key.success);
  // The server's authorized_keys holds exactly the generated public key, so only that key can log
  // in.
  const QString authorized = test::writeTextFile(home.file("auth/authorized_keys"),
                                                 test::readTextFile(key.value() + ".pub"));
  const QString remoteHome = home.file("remote");
  QDir().mkpath(remoteHome);
  test::TestSshd sshd;
  // start() returns an empty string on success and a description of the problem otherwise.
  const QString problem = sshd.start(home.path(), authorized, remoteHome);
  ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

  SshHost host;
  host.name = "lab";
  host.host = "127.0.0.1";
  host.port = sshd.port;
  // The login user is the account the test runs under, looked up with getpwuid(geteuid()).
  host.user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
  host.identityFile = key.value();
  // The client options come from the test sshd support and are passed through the host's extra
  // arguments.
  host.extraArgs = test::TestSshd::clientOptions();
  ASSERT_TRUE(screen->sshService().saveHost(host).success);

  QTest::keyClick(activeView(), Qt::Key_O, ShortcutBindings::controlModifier() | Qt::ShiftModifier);
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  // Typing "lab" leaves one visible host, so Return connects that host.
  QTest::keyClicks(picker->filterField(), "lab");
  QTest::keyClick(picker->filterField(), Qt::Key_Return);  // the one visible host
  ASSERT_TRUE(test::waitUntil([&] { return screen->tabs().size() == 2; }, 5s));
  const QString id = activeId();
  TerminalPane* pane = screen->paneFor(id);
  ASSERT_NE(pane, nullptr);
  TerminalSession* s = sessions.getSession(id);

  // Types echo marker-$((6*7)) until the buffer shows the expanded result. For example, "first"
  // must show "first-42". The typed line itself contains only $((6*7)), so seeing 42 proves a
  // remote shell ran the command. The line is retyped every 300 ms for up to 30 seconds.
  auto runRemote = [&](const QString& marker) {
    // Typed until the remote shell answers (the first keys may reach ssh before the shell).
    return test::waitUntil(
        [&] {
          if (textOf(id).contains(marker + "-42")) return true;
          // The command is fed to the session as if typed, with \r acting as Enter.
          s->onTerminalOutput(QString("echo %1-$((6*7))\r").arg(marker).toStdString());
          QTest::qWait(300);
          return textOf(id).contains(marker + "-42");
        },
        30s);
  };
  // On failure the pane's buffer and the server log are both printed.
  ASSERT_TRUE(runRemote("first")) << textOf(id).toStdString() << sshd.log().toStdString();

  const QString prompt = AppLocalizations::translate("app.ssh.reconnect_prompt", Json{{"name", "lab"}});
  // killConnections() returns how many connections it dropped. More than zero proves a live
  // session was cut.
  ASSERT_GT(sshd.killConnections(), 0);
  ASSERT_TRUE(test::waitUntil([&] { return s->awaitingReconnect(); }, 20s)) << textOf(id).toStdString();
  // A dropped connection ends with kSshConnectionFailed, which is what turns the pane into the
  // reconnect offer instead of closing it.
  EXPECT_EQ(s->exitCode(), TerminalSession::kSshConnectionFailed);
  EXPECT_TRUE(textOf(id).contains(prompt));
  // A short wait gives any late close time to happen before the pane and tab count are checked.
  QTest::qWait(100);
  EXPECT_EQ(screen->paneFor(id), pane);  // the pane stays
  EXPECT_EQ(screen->tabs().size(), 2);

  // Enter in the waiting pane reconnects at once, so awaitingReconnect() is false immediately
  // after the key.
  QTest::keyClick(pane->view(), Qt::Key_Return);
  EXPECT_FALSE(s->awaitingReconnect());
  ASSERT_TRUE(runRemote("second")) << textOf(id).toStdString();
  EXPECT_EQ(screen->paneFor(id), pane);
  // The reconnection reuses the same session and pane: output from before the drop is still there,
  // and the reconnect prompt appears only once.
  EXPECT_TRUE(textOf(id).contains("first-42"));  // the scrollback stays
  EXPECT_EQ(QString(textOf(id)).count(prompt), 1);

  // Any other exit closes the pane as before.
  s->onTerminalOutput("exit 3\r");
  ASSERT_TRUE(test::waitUntil([&] { return screen->tabs().size() == 1; }, 20s));
}
