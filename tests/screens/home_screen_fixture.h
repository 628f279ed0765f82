#pragma once
// The main window offscreen over a temporary home, with /bin/sh as the login shell.
#include <QApplication>
#include <gtest/gtest.h>

#include "dlg/app_dialog.h"
#include "screens/home_screen.h"
#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/workspace_service.h"
#include "support/test_support.h"
#include "ui/notices.h"
#include "util/app_env.h"

namespace pylon {

class HomeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { openWindow(); }
  // A new window; with restore, it brings back the saved workspace.
  void openWindow(bool restore = false) {
    AppEnv::clearOverridesForTest();
    AppEnv::setOverride("HOME", home.path());
    AppEnv::setOverride("SHELL", "/bin/sh");
    config.setSectionValue("restore_session", "window", restore);
    screen = std::make_unique<HomeScreen>(CliArgs::parse({"--work-dir", home.path()}), config, sessions, workspace);
    screen->resize(1000, 700);
    screen->show();
    screen->start();
  }
  void TearDown() override {
    closeWindow();
    AppEnv::clearOverridesForTest();
  }
  void closeWindow() {
    screen.reset();
    test::await(sessions.shutdownGracefully());
  }
  // Closes the window and opens a new one over the saved workspace.
  void restartWindow() {
    closeWindow();
    openWindow(true);
  }
  QString activeId() const { return sessions.activeSessionId(); }
  // Closes the notices on show and any dialog left open, and waits for an error dialog to go.
  static void clearNotices() {
    while (NoticeQueue::instance().current()) NoticeQueue::instance().closeCurrent();
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* d = qobject_cast<AppDialog*>(w); d && d->isVisible()) d->dismiss();
    }
    test::waitUntil([] { return !NoticeQueue::instance().errorDialogOpen(); }, std::chrono::seconds(5));
  }
  // The body of the notice on show ("" when none).
  static QString noticeText() {
    const auto current = NoticeQueue::instance().current();
    return current ? current->body : QString();
  }
  QStringList idsOf(int tab) const { return PaneTree::collectSessionIds(screen->tabs()[tab].root); }

  test::TempHome home;
  ConfigService config{ConfigService::Options{[this] { return home.file("app.json"); }}};
  SessionManager sessions{config};
  WorkspaceService workspace{config, sessions};
  std::unique_ptr<HomeScreen> screen;
};

}  // namespace pylon
