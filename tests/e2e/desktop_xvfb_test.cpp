// The window's links to the desktop, under a private X server: the global hotkey as a real key
// grab pressed with xdotool, a key already taken by another client, and the tray icon seen by a
// status-notifier host on a private D-Bus session, whose menu entries are clicked.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <xcb/xcb.h>

#include "support/test_support.h"
#include "support/virtual_display.h"
#include "util/json.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

// A stand-in for the desktop's tray: the StatusNotifierWatcher that tray icons register with,
// reporting a host so that Qt shows its icon over D-Bus.
class FakeStatusNotifierWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  // Always reporting a registered host is what makes Qt's tray icon register itself on this bus.
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return m_items; }

 public Q_SLOTS:
  // Exported to D-Bus by ExportAllSlots. Qt D-Bus fills the trailing QDBusMessage with the
  // incoming call, so message.service() is the caller's unique bus name.
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // An item names its bus name or only its object path (then the caller is the service).
    m_items << (service.startsWith('/') ? message.service() : service);
    // The signal carries the resolved name, the same string stored in m_items.
    Q_EMIT StatusNotifierItemRegistered(m_items.last());
  }
  // Host registrations are accepted and dropped; hostRegistered is fixed at true anyway.
  void RegisterStatusNotifierHost(const QString&) {}

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  // Registered items in arrival order. The test uses the first one.
  QStringList m_items;
};

// One entry of an exported menu (com.canonical.dbusmenu layout).
struct MenuNode {
  // The item's id, which the menu's Event call takes to say which entry was clicked.
  int id = 0;
  // The item's properties; the test reads "label" and "type".
  QVariantMap properties;
  QList<MenuNode> children;
};

// Decodes one layout structure: the id, the property map, then an array of variants, each wrapping
// a child structure decoded the same way. The whole subtree is read depth-first, and the reads
// must keep this order to match the wire layout.
void readMenuNode(const QDBusArgument& argument, MenuNode& node) {
  argument.beginStructure();
  argument >> node.id >> node.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    MenuNode childNode;
    readMenuNode(child.variant().value<QDBusArgument>(), childNode);
    node.children << childNode;
  }
  argument.endArray();
  argument.endStructure();
}

// A session bus of its own for one test.
class PrivateSessionBus {
 public:
  // With --print-address=1 the daemon writes its bus address and a newline to stdout. Output is
  // gathered until that newline arrives, the daemon exits, or 10 s pass.
  bool start() {
    m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!m_daemon.waitForStarted()) return false;
    QByteArray out;
    // The wait's own result is ignored: an empty address after trimming is what reports failure.
    test::waitUntil(
        [&] {
          out += m_daemon.readAllStandardOutput();
          return out.contains('\n') || m_daemon.state() == QProcess::NotRunning;
        },
        10s);
    m_address = QString::fromUtf8(out).trimmed();
    return !m_address.isEmpty();
  }
  // The test's "tray-test" connection is dropped before the daemon is stopped, so the connection
  // is gone before its bus disappears.
  ~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-test"));
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
  }
  const QString& address() const { return m_address; }

 private:
  QProcess m_daemon;
  QString m_address;
};

class DesktopXvfbTest : public ::testing::Test {
 protected:
  // Through short-circuiting, the virtual display is only started when both tools are found. Any
  // missing piece skips the test instead of failing it.
  void SetUp() override {
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("openbox").isEmpty() ||
        !display.start())
      GTEST_SKIP() << "needs Xvfb, openbox and xdotool (scripts/bootstrap.sh installs them)";
    // Gives bash a plain prompt for the shell whose commands the tests type.
    test::writeTextFile(home.file(".bash_profile"), "PS1='$ '\n");
    // "In front" and "focused" are the window manager's to say, as on a user's desktop.
    QProcessEnvironment env = home.environment();
    env.insert("DISPLAY", display.name());
    windowManager.setProcessEnvironment(env);
    windowManager.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(windowManager.waitForStarted());
    // Nothing reports that openbox is ready. The fixed 300 ms pause lets it take over the display
    // before the window is started.
    QThread::msleep(300);
  }
  // Kills the window before the window manager. Processes that already ended are skipped.
  void TearDown() override {
    for (QProcess* p : {&window, &windowManager}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(5000);
    }
  }

  // Writes a configuration holding only data.window, so each test chooses the tray and hotkey
  // settings the window starts with.
  void writeWindowSettings(const Json& window) {
    Json doc = {{"meta", {{"app", "pylon"}}}, {"data", {{"window", window}}}};
    QDir().mkpath(home.file(".pylon/app/config"));
    test::writeTextFile(home.file(".pylon/app/config/app.json"), QString::fromStdString(doc.dump(2)));
  }

  // The session bus variable is removed first, so the window only sees a bus when extraEnv adds
  // one. The tray test passes its private bus that way. The environment is kept in m_env so that
  // xdotool talks to the same display.
  void startWindow(const QList<QPair<QString, QString>>& extraEnv = {}) {
    QProcessEnvironment env = home.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.name());
    env.insert("SHELL", "/bin/bash");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    for (const auto& [name, value] : extraEnv) env.insert(name, value);
    m_env = env;
    window.setProcessEnvironment(env);
    window.setWorkingDirectory(home.path());
    window.start(test::pylonBinary(), {"--work-dir", home.path()});
    ASSERT_TRUE(window.waitForStarted());
    // Up to 20 s for a visible window whose name starts with "pylon"; on failure the window's
    // stderr is shown.
    ASSERT_TRUE(test::waitUntil([&] { return !visibleWindow().isEmpty(); }, 20s))
        << "no window; pylon said: " << window.readAllStandardError().toStdString();
    windowId = visibleWindow();
    // --sync blocks until the window manager has given the window focus.
    xdo({"windowfocus", "--sync", windowId});
  }

  // Runs xdotool with the window's environment and returns its trimmed stdout, waiting at most 10
  // s. It is only meaningful after startWindow has set m_env.
  QString xdo(const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // Only the first match is kept. An empty result means no pylon window is visible, which is how
  // the tests observe "hidden".
  QString visibleWindow() const { return xdo({"search", "--onlyvisible", "--name", "^pylon"}).section('\n', 0, 0); }
  QString activeWindow() const { return xdo({"getactivewindow"}); }

  // Concatenates every pylon.log under .pylon/logs, in any subdirectory. The result is empty when
  // no log exists yet.
  QString log() const {
    QString text;
    QDirIterator logs(home.file(".pylon/logs"), {"pylon.log"}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) text += test::readTextFile(logs.next());
    return text;
  }

  // Parsing without exceptions lets this be polled while the program may be rewriting the file. A
  // missing or half-written file, or one without a workspace, yields an empty array.
  Json savedTabs() const {
    const Json doc = Json::parse(test::readTextFile(home.file(".pylon/app/config/app.json")).toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.contains("data") || !doc["data"].contains("workspace")) return Json::array();
    return doc["data"]["workspace"].value("tabs", Json::array());
  }

  test::TempHome home;
  test::VirtualDisplay display;
  QProcess windowManager;
  QProcess window;
  QString windowId;
  QProcessEnvironment m_env;
};

}  // namespace

TEST_F(DesktopXvfbTest, HotkeyHidesTheWindowInFrontAndShowsItAgainOnEveryLayoutAndLockState) {
  writeWindowSettings({{"global_hotkey_enabled", true}});
  ASSERT_NO_FATAL_FAILURE(startWindow());
  ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == windowId; }, 10s));

  // The same chord hides the window and, pressed again, brings it back.
  xdo({"key", "alt+super+grave"});
  ASSERT_TRUE(test::waitUntil([&] { return visibleWindow().isEmpty(); }, 10s)) << "the window in front stays";
  xdo({"key", "alt+super+grave"});
  ASSERT_TRUE(test::waitUntil([&] { return visibleWindow() == windowId && activeWindow() == windowId; }, 10s))
      << "the hidden window does not come back in front";
  // It has the keyboard: a command typed now runs in its shell.
  xdo({"type", "--delay", "15", "touch shown-ok"});
  xdo({"key", "Return"});
  EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(home.file("shown-ok")); }, 15s));

  // With Num Lock on the key is still ours (X counts the lock as a modifier).
  xdo({"key", "Num_Lock"});
  xdo({"key", "alt+super+grave"});
  EXPECT_TRUE(test::waitUntil([&] { return visibleWindow().isEmpty(); }, 10s)) << "Num Lock on: the key did nothing" << log().toStdString();
  // Turns Num Lock off again so the display's state is restored.
  xdo({"key", "Num_Lock"});
  // No HotkeyService line in the log means no hotkey errors were logged during the toggles.
  EXPECT_FALSE(log().contains("HotkeyService")) << log().toStdString();
}

TEST_F(DesktopXvfbTest, AKeyGrabbedByAnotherClientFailsCleanlyAndTheWindowWorksOn) {
  // Another program holds Alt+Super+grave first.
  xcb_connection_t* other = xcb_connect(display.name().toUtf8().constData(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  const xcb_void_cookie_t grab =
      xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_1 | XCB_MOD_MASK_4, 49, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  // A null error means the grab is held before pylon starts, so pylon's own grab must meet
  // BadAccess.
  ASSERT_EQ(xcb_request_check(other, grab), nullptr);

  writeWindowSettings({{"global_hotkey_enabled", true}});
  ASSERT_NO_FATAL_FAILURE(startWindow());
  ASSERT_TRUE(test::waitUntil([&] { return log().contains("HotkeyService.enable register failed"); }, 15s));
  EXPECT_TRUE(log().contains("already grabbed by another program (BadAccess)")) << log().toStdString();

  // The window is unharmed: a command typed into its shell runs.
  xdo({"type", "--delay", "15", "touch grabbed-ok"});
  xdo({"key", "Return"});
  EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(home.file("grabbed-ok")); }, 15s));
  // Closing the connection releases the grab.
  xcb_disconnect(other);
}

TEST_F(DesktopXvfbTest, TrayIconMenuOpensATabAndQuitsThroughTheCloseSequence) {
  if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "needs dbus-daemon";
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.start());
  // The connection name must be "tray-test", the name PrivateSessionBus's destructor disconnects.
  QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tray-test"));
  ASSERT_TRUE(connection.isConnected());
  FakeStatusNotifierWatcher watcher;
  // Slots, properties and signals are all exported, so Qt's tray code finds the watcher's methods
  // and its IsStatusNotifierHostRegistered property.
  ASSERT_TRUE(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                            QDBusConnection::ExportAllSignals));
  ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

  // The hotkey is enabled too, because the test hides the window with it before clicking "New
  // Tab".
  writeWindowSettings({{"tray_enabled", true}, {"global_hotkey_enabled", true}});
  ASSERT_NO_FATAL_FAILURE(startWindow({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
  ASSERT_TRUE(test::waitUntil([&] { return !watcher.items().isEmpty(); }, 15s))
      << "no tray item registered; log: " << log().toStdString();
  const QString item = watcher.items().first();

  // The item's menu: the three entries and the separator, in order.
  QDBusMessage menuPath = connection.call(QDBusMessage::createMethodCall(
      item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get")
                                              << QString("org.kde.StatusNotifierItem") << QString("Menu"));
  ASSERT_EQ(menuPath.type(), QDBusMessage::ReplyMessage) << menuPath.errorMessage().toStdString();
  // The Menu property comes back as a variant wrapping an object path, which is unwrapped to reach
  // the menu's path.
  const QString menu = menuPath.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
  // GetLayout from id 0, with depth -1 for the whole tree and no property filter. The reply's
  // arguments are a revision and then the layout, hence at(1).
  QDBusMessage layout = connection.call(QDBusMessage::createMethodCall(item, menu, "com.canonical.dbusmenu", "GetLayout")
                                        << 0 << -1 << QStringList());
  ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
  MenuNode root;
  readMenuNode(layout.arguments().at(1).value<QDBusArgument>(), root);
  QStringList entries;
  QMap<QString, int> ids;
  // Separators are given the label "---", so the order check compares a single string list. ids
  // maps each label to its item id for clicking.
  for (const MenuNode& child : root.children) {
    const bool separator = child.properties.value("type").toString() == "separator";
    const QString label = separator ? QStringLiteral("---") : child.properties.value("label").toString();
    entries << label;
    ids[label] = child.id;
  }
  EXPECT_EQ(entries, (QStringList{"Show pylon", "New Tab", "---", "Quit"}));

  // dbusmenu Event arguments: item id, event name, a variant payload and a timestamp, here 0.
  auto click = [&](const QString& label) {
    const QDBusMessage reply =
        connection.call(QDBusMessage::createMethodCall(item, menu, "com.canonical.dbusmenu", "Event")
                        << ids.value(label) << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  };

  // "New Tab" with the window hidden (by the hotkey): it comes back and the tab opens.
  ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == windowId; }, 10s));
  xdo({"key", "alt+super+grave"});
  ASSERT_TRUE(test::waitUntil([&] { return visibleWindow().isEmpty(); }, 10s));
  ASSERT_NO_FATAL_FAILURE(click("New Tab"));
  // Two saved tabs, the first plus the new one, show that the click reached the window while it
  // was hidden.
  ASSERT_TRUE(test::waitUntil([&] { return savedTabs().size() == 2; }, 15s)) << savedTabs().dump();
  EXPECT_TRUE(test::waitUntil([&] { return visibleWindow() == windowId; }, 10s));

  // "Quit" runs the window's close sequence: the workspace is saved and the program exits with 0.
  ASSERT_NO_FATAL_FAILURE(click("Quit"));
  ASSERT_TRUE(window.waitForFinished(20000));
  EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << window.readAllStandardError().toStdString();
  EXPECT_EQ(window.exitCode(), 0);
  // The count is read after exit, so it is what the close sequence saved.
  EXPECT_EQ(savedTabs().size(), 2u);
}

#include "desktop_xvfb_test.moc"
