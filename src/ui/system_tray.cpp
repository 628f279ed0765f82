#include "ui/system_tray.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/app_icons.h"

namespace pylon {

namespace {

class SystemTray : public TrayBackend {
 public:
  Result show(const std::vector<TrayMenuItem>& menu, std::function<void(const QString&)> onClick) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
      return Result::error(QStringLiteral("app.tray.tray_failed"), {.cause = QStringLiteral("no system tray on this desktop")});
    m_menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : menu) {
      if (item.isSeparator()) {
        m_menu->addSeparator()->setEnabled(false);
        continue;
      }
      // Queued: an entry may end the tray (quit), which must not happen inside the menu's own
      // signal.
      QObject::connect(m_menu->addAction(item.label), &QAction::triggered, m_menu.get(),
                       [onClick, key = item.key] { onClick(key); }, Qt::QueuedConnection);
    }
    m_icon = std::make_unique<QSystemTrayIcon>(QIcon(AppIcons::readPng(QStringLiteral(":/assets/tray/tray_icon.png"))));
    m_icon->setToolTip(QStringLiteral("pylon"));
    m_icon->setContextMenu(m_menu.get());
    // A plain click on the icon shows the window, as its first menu entry does.
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [onClick](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::Trigger) onClick(QStringLiteral("show_window"));
                     });
    m_icon->show();
    return Result::ok();
  }

  // Deleted later: hiding may be asked for from inside one of the icon's own signals.
  void hide() override {
    if (m_icon) m_icon.release()->deleteLater();
    if (m_menu) m_menu.release()->deleteLater();
  }

 private:
  std::unique_ptr<QMenu> m_menu;
  std::unique_ptr<QSystemTrayIcon> m_icon;
};

}  // namespace

std::unique_ptr<TrayBackend> makeSystemTray() { return std::make_unique<SystemTray>(); }

}  // namespace pylon
