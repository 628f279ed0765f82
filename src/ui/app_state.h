#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace pylon {

// What every screen and dialog shares: a one-time asynchronous initialize() that starts when the
// view is first shown, followed by a rebuild() of the view from its state.
//
//   class SettingsScreen : public QWidget, public AppState {
//     QCoro::Task<> initialize() override { m_hosts = co_await loadHosts(); }
//     void rebuild() override { fillHostList(); }
//     void showEvent(QShowEvent* e) override { QWidget::showEvent(e); startInitialize(this); }
//   };
//
// A view that is never shown (a hidden tab, a screen under another) does not initialize until it
// is. A failure of initialize() is swallowed; rebuild() runs after it either way, but only while
// the view still exists.
class AppState {
 public:
  virtual ~AppState() = default;

  bool initialized() const { return m_initialized; }

  // Loads what the view needs; the default does nothing.
  virtual QCoro::Task<> initialize();
  // Refreshes the view from its state; the default repaints it.
  virtual void rebuild();

 protected:
  // Starts initialize() on the first call; later calls do nothing.
  void startInitialize(QWidget* view);
  QWidget* stateView() const { return m_view; }

 private:
  QCoro::Task<> runInitialize();

  QPointer<QWidget> m_view;
  bool m_initialized = false;
};

}  // namespace pylon
