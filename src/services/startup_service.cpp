/*
 * Turns starting at login on or off through an injected apply function or LoginItem, passing the
 * path of the program to start. ensureConfigured resolves that path once, and every later apply
 * reuses it.
 */
#include "services/startup_service.h"

#include <QCoreApplication>

#include "platform/login_item.h"
#include "util/app_env.h"
#include "util/logger.h"

namespace pylon {

StartupService::StartupService(Options options) : m_options(std::move(options)) {}

StartupService& StartupService::instance() {
  static StartupService service;
  return service;
}

void StartupService::ensureConfigured() {
  if (m_configured) return;
  // An AppImage runs from a mount that changes every start: the image itself is the program.
  const QString appImage = AppEnv::get(QStringLiteral("APPIMAGE"));
  // Precedence: an injected program, then the APPIMAGE path, then this process's executable.
  m_program = m_options.program       ? m_options.program()
              : !appImage.isEmpty()   ? appImage
                                      : QCoreApplication::applicationFilePath();
  m_configured = true;
}

Result StartupService::apply(bool enabled) {
  ensureConfigured();
  const Result applied =
      m_options.apply ? m_options.apply(enabled, m_program) : LoginItem::apply(enabled, m_program);
  // A failure is logged and returned as startup_failed, carrying its cause.
  if (!applied) {
    const QString cause = applied.getText("cause");
    Logger::error(QStringLiteral("StartupService.apply failed: ") + cause);
    return Result::error(QStringLiteral("app.startup.startup_failed"), {.cause = cause});
  }
  return Result::ok(QStringLiteral("app.startup.applied"));
}

}  // namespace pylon
