// The tray, hotkey and login-item services over stand-ins for the desktop.
#include <gtest/gtest.h>

#include "services/hotkey_service.h"
#include "services/startup_service.h"
#include "services/tray_service.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace pylon {
namespace {

// FakeTray stands in for the desktop tray. Each show counts itself, keeps the latest menu and
// click handler so a test can fire entries directly, and fails with failWith as the cause whenever
// that text is non-empty.
struct FakeTray : TrayBackend {
  Result show(const std::vector<TrayMenuItem>& menu, std::function<void(const QString&)> onClick) override {
    ++shows;
    items = menu;
    click = std::move(onClick);
    return failWith.isEmpty() ? Result::ok() : Result::error("x", {.cause = failWith});
  }
  void hide() override { ++hides; }
  int shows = 0, hides = 0;
  QString failWith;
  std::vector<TrayMenuItem> items;
  std::function<void(const QString&)> click;
};

// The second enable answers already_initialized and does not show the icon again. Its action still
// replaces the first one's, so new_tab below runs "new tab" and not "first tab".
TEST(TrayServiceTest, EnableShowsOneIconWithItsMenuAndItsEntriesActOnTheWindow) {
  auto owned = std::make_unique<FakeTray>();
  FakeTray& tray = *owned;
  TrayService service(std::move(owned));
  QStringList calls;
  service.setWindowActions({[&] { calls << "show"; }, [&] { calls << "close"; }});

  EXPECT_EQ(service.enable([&] { calls << "first tab"; }).code, "app.tray.enabled");
  EXPECT_EQ(service.enable([&] { calls << "new tab"; }).code, "app.tray.already_initialized");
  EXPECT_EQ(tray.shows, 1);
  QStringList keys;
  // Separators are recorded as "---", so the expected list pins both the order of the entries and
  // where the separator sits.
  for (const TrayMenuItem& item : tray.items) keys << (item.isSeparator() ? "---" : item.key);
  EXPECT_EQ(keys, (QStringList{"show_window", "new_tab", "---", "quit_app"}));

  // The latest window's action is the one that runs; the window is shown first.
  tray.click("new_tab");
  tray.click("show_window");
  tray.click("quit_app");
  tray.click("unknown");
  // Trace: new_tab gives "show" then "new tab", show_window gives "show", quit_app gives "close",
  // and the unknown key adds nothing.
  EXPECT_EQ(calls, (QStringList{"show", "new tab", "show", "close"}));

  // Disabling twice hides the icon only once, and a later enable shows it again, so shows reaches
  // 2.
  service.disable();
  service.disable();
  EXPECT_EQ(tray.hides, 1);
  EXPECT_EQ(service.enable({}).code, "app.tray.enabled");
  EXPECT_EQ(tray.shows, 2);
}

// When the backend fails, the tray_failed result carries the backend's text as its cause. The
// service is not marked initialized, so a later enable would try again.
TEST(TrayServiceTest, ADesktopWithoutTrayIsALoggedFailureAndNothingIsKept) {
  auto owned = std::make_unique<FakeTray>();
  owned->failWith = "no system tray on this desktop";
  TrayService service(std::move(owned));
  // The capture is created before enable so the failure's log line falls inside what it records.
  test::LogCapture log;
  const Result r = service.enable({});
  EXPECT_EQ(r.code, "app.tray.tray_failed");
  EXPECT_EQ(r.getText("cause"), "no system tray on this desktop");
  EXPECT_FALSE(service.initialized());
  EXPECT_TRUE(log.all().contains("TrayService.enable failed")) << log.all().toStdString();
}

// FakeHotkeys records every id it is asked to register or remove and counts unregisterAll calls.
// It keeps the press callback even when registration fails with failWith as the cause.
struct FakeHotkeys : HotkeyBackend {
  QCoro::Task<Result> registerHotkey(GlobalHotkey hotkey, std::function<void()> onDown) override {
    registered << hotkey.id;
    pressed = std::move(onDown);
    if (!failWith.isEmpty()) co_return Result::error("x", {.cause = failWith});
    co_return Result::ok();
  }
  Result unregisterHotkey(const GlobalHotkey& hotkey) override {
    removed << hotkey.id;
    return Result::ok();
  }
  Result unregisterAll() override {
    ++clears;
    return Result::ok();
  }
  QStringList registered, removed;
  int clears = 0;
  QString failWith;
  std::function<void()> pressed;
};

// The fixture clears the harness marker so the service really registers with the fake. A null
// value from qgetenv stands for "was unset", and only a set value is put back.
class HotkeyServiceTest : public ::testing::Test {
 protected:
  // These tests stand in for the desktop themselves; the runner's marker is put back after.
  void SetUp() override {
    harness = qgetenv(HotkeyService::kTestHarnessVariable);
    qunsetenv(HotkeyService::kTestHarnessVariable);
  }
  void TearDown() override {
    if (!harness.isNull()) qputenv(HotkeyService::kTestHarnessVariable, harness);
  }
  QByteArray harness;
};

// Each enable first drops every registration (clears reaches 2 after two calls) and then registers
// under a new id. Only the latest callback is wired, so one press adds 10 and not 1.
TEST_F(HotkeyServiceTest, EnableRegistersAFreshHotkeyEachTimeAndItsPressToggles) {
  auto owned = std::make_unique<FakeHotkeys>();
  FakeHotkeys& keys = *owned;
  HotkeyService service(std::move(owned));
  int toggles = 0;
  EXPECT_EQ(test::await(service.enable([&] { ++toggles; })).code, "app.hotkey.enabled");
  EXPECT_EQ(test::await(service.enable([&] { toggles += 10; })).code, "app.hotkey.enabled");
  ASSERT_EQ(keys.registered.size(), 2);
  EXPECT_NE(keys.registered[0], keys.registered[1]) << "a fresh identifier each time";
  EXPECT_EQ(keys.clears, 2) << "every earlier registration is dropped first";
  const GlobalHotkey hotkey = HotkeyService::defaultHotkey();
  EXPECT_TRUE(hotkey.alt && hotkey.meta);
  EXPECT_EQ(hotkey.physicalKey, "Backquote");

  keys.pressed();
  EXPECT_EQ(toggles, 10);
  // The second disable finds nothing left, so only the latest id is removed, once.
  service.disable();
  service.disable();
  EXPECT_EQ(keys.removed, QStringList{keys.registered[1]});
  EXPECT_FALSE(service.hotKey());
}

// This failure code has no "app." prefix, unlike the others. The backend's text reaches both the
// result's cause and the log line.
TEST_F(HotkeyServiceTest, ATakenKeyIsALoggedFailureAndLeavesNoHotkey) {
  auto owned = std::make_unique<FakeHotkeys>();
  owned->failWith = "the key is already grabbed by another program (BadAccess)";
  HotkeyService service(std::move(owned));
  test::LogCapture log;
  const Result r = test::await(service.enable([] {}));
  EXPECT_EQ(r.code, "hotkey_register_failed");
  EXPECT_TRUE(r.getText("cause").contains("BadAccess"));
  EXPECT_FALSE(service.hotKey());
  EXPECT_TRUE(log.all().contains("HotkeyService.enable register failed: the key is already grabbed"))
      << log.all().toStdString();
}

// With the marker set, enable reports success under its own skipped code and never calls the
// backend.
TEST_F(HotkeyServiceTest, UnderTheTestRunnerNothingIsRegistered) {
  qputenv(HotkeyService::kTestHarnessVariable, "1");
  auto owned = std::make_unique<FakeHotkeys>();
  FakeHotkeys& keys = *owned;
  HotkeyService service(std::move(owned));
  const Result r = test::await(service.enable([] {}));
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.code, "app.hotkey.skipped_in_tests");
  EXPECT_TRUE(keys.registered.isEmpty());
}

// The flag reaches apply as 1 or 0, and the program always comes from the provider, so both calls
// name the same path.
TEST(StartupServiceTest, AppliesForTheRunningProgramAndReportsFailures) {
  QStringList calls;
  bool fail = false;
  StartupService service({.program = [] { return QStringLiteral("/usr/lib/pylon/pylon"); },
                          .apply = [&](bool enabled, const QString& program) {
                            calls << QStringLiteral("%1 %2").arg(enabled).arg(program);
                            return fail ? Result::error("x", {.cause = QStringLiteral("read-only")}) : Result::ok();
                          }});
  // configured turns true only after apply has run; before any call it is false.
  EXPECT_FALSE(service.configured());
  EXPECT_EQ(service.apply(true).code, "app.startup.applied");
  EXPECT_TRUE(service.configured());
  fail = true;
  test::LogCapture log;
  // A failed apply keeps the backend's cause in the result and logs it with the service's prefix.
  const Result r = service.apply(false);
  EXPECT_EQ(r.code, "app.startup.startup_failed");
  EXPECT_EQ(r.getText("cause"), "read-only");
  EXPECT_TRUE(log.all().contains("StartupService.apply failed: read-only"));
  EXPECT_EQ(calls, (QStringList{"1 /usr/lib/pylon/pylon", "0 /usr/lib/pylon/pylon"}));
}

}  // namespace
}  // namespace pylon
