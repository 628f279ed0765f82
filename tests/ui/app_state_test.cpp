/*
 * Drives the AppState lifecycle through a probe widget whose showEvent starts initialize(). The
 * first show must start it exactly once, one rebuild must follow whether it succeeded or threw,
 * and a widget deleted during the wait must not be rebuilt. The two counters live outside the
 * widget so they can still be read after it is deleted.
 */
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

#include "ui/app_state.h"
#include "support/test_support.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

int g_rebuilds = 0;
int g_initializeEnds = 0;

// A screen whose initialize() waits a moment and then loads (or fails).
class ProbeScreen : public QWidget, public AppState {
 public:
  explicit ProbeScreen(bool fail) : m_fail(fail) {}

  int initializeCalls = 0;
  bool loaded = false;

  QCoro::Task<> initialize() override {
    ++initializeCalls;
    // The widget may be destroyed during the wait, so the flag is copied into a local and the
    // pointer guarded by QPointer before the co_await; after it, only self is touched.
    QPointer<ProbeScreen> self(this);
    const bool fail = m_fail;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    co_await timer;
    ++g_initializeEnds;
    if (fail) throw std::runtime_error("no data");
    if (self) self->loaded = true;
  }

  void rebuild() override { ++g_rebuilds; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    startInitialize(this);
  }

 private:
  bool m_fail;
};

}  // namespace

TEST(AppStateTest, InitializesOnceWhenFirstShownThenRebuilds) {
  for (bool fail : {false, true}) {
    g_rebuilds = 0;
    ProbeScreen screen(fail);
    EXPECT_FALSE(screen.initialized());
    EXPECT_EQ(screen.initializeCalls, 0);  // not shown yet: it waits
    screen.show();
    // initialized() is already true once initialize() has started, before its timer fires.
    EXPECT_TRUE(screen.initialized());
    screen.hide();
    screen.show();
    // The rebuild arrives later, so the test waits for it; the second show starts no second
    // initialize() and adds no second rebuild.
    ASSERT_TRUE(pylon::test::waitUntil([&] { return g_rebuilds > 0; }, 10s)) << fail;
    EXPECT_EQ(screen.initializeCalls, 1);
    EXPECT_EQ(g_rebuilds, 1);
    // A failure is swallowed and the view still rebuilds.
    EXPECT_EQ(screen.loaded, !fail);
  }
}

TEST(AppStateTest, AViewGoneDuringInitializeIsNotRebuilt) {
  g_rebuilds = 0;
  g_initializeEnds = 0;
  auto* screen = new ProbeScreen(false);
  screen->show();
  delete screen;
  // Reaching one end shows the coroutine ran on after the delete; processEvents then runs anything
  // queued before rebuilds are counted.
  ASSERT_TRUE(pylon::test::waitUntil([] { return g_initializeEnds == 1; }, 10s));
  QCoreApplication::processEvents();
  EXPECT_EQ(g_rebuilds, 0);
}
