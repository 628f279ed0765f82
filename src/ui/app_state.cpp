#include "ui/app_state.h"

#include <exception>

#include "util/logger.h"

namespace pylon {

QCoro::Task<> AppState::initialize() { co_return; }

void AppState::rebuild() {
  if (m_view) m_view->update();
}

void AppState::startInitialize(QWidget* view) {
  if (m_initialized) return;
  m_initialized = true;
  m_view = view;
  runInitialize();
}

QCoro::Task<> AppState::runInitialize() {
  // The view owns this state (they are one object), so once the view is gone `this` is too:
  // only the guard may be read after the wait.
  QPointer<QWidget> view = m_view;
  try {
    co_await initialize();
  } catch (const std::exception& e) {
    Logger::warning(QStringLiteral("Screen initialization failed: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    Logger::warning(QStringLiteral("Screen initialization failed"));
  }
  if (!view) co_return;
  rebuild();
}

}  // namespace pylon
