/*
 * A menu bar built from a provider's list of menu models. The constructor adds one QMenu per model
 * and fills it, and each menu is refilled from a fresh model whenever it is about to show, so
 * labels, shortcuts and entries follow the current state. Entries are either actions with their
 * own callbacks or provided items (about, quit, full screen, minimize, zoom) wired to the handlers
 * or to the window. Every click runs through a queued connection.
 */
#include "widgets/app_menu_bar.h"

#include <QAction>
#include <QKeySequence>

#include "localization/app_localizations.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
}  // namespace

AppMenuBar::AppMenuBar(MenusProvider provider, ProvidedHandlers handlers, QWidget* parent)
    : QMenuBar(parent), m_provider(std::move(provider)), m_handlers(std::move(handlers)) {
  // One model for all the menus: building it is the costly part (every label and shortcut).
  const QList<AppMenu> menus = m_provider();
  for (int i = 0; i < menus.size(); ++i) {
    QMenu* menu = addMenu(menus[i].label);
    m_menus << menu;
    // The index is captured, so the provider must keep listing menus in the same order.
    connect(menu, &QMenu::aboutToShow, this, [this, i] { fillMenu(i); });
    fill(menu, menus[i]);  // so the native menu bar and keyboard navigation see entries at once
  }
}

void AppMenuBar::refreshTitles() {
  const QList<AppMenu> menus = m_provider();
  // Only titles change; the number of menus is fixed at construction, so extra models are ignored.
  for (int i = 0; i < menus.size() && i < m_menus.size(); ++i) m_menus[i]->setTitle(menus[i].label);
}

QString AppMenuBar::providedLabel(AppProvidedMenu type) {
  switch (type) {
    case AppProvidedMenu::about: return tr_("app.menu.about").replace(QLatin1String("@app"), QLatin1String("pylon"));
    case AppProvidedMenu::quit: return tr_("app.menu.quit");
    case AppProvidedMenu::toggleFullScreen: return tr_("app.menu.fullscreen");
    case AppProvidedMenu::minimizeWindow: return tr_("app.menu.minimize");
    case AppProvidedMenu::zoomWindow: return tr_("app.menu.zoom_window");
  }
  return {};
}

void AppMenuBar::fillMenu(int index) {
  if (index < 0 || index >= m_menus.size()) return;
  const QList<AppMenu> menus = m_provider();
  // An index beyond the current model leaves that menu as it was.
  if (index < menus.size()) fill(m_menus[index], menus[index]);
}

void AppMenuBar::fill(QMenu* menu, const AppMenu& spec) {
  // Clearing first keeps each refill from stacking entries on top of the old ones.
  menu->clear();
  const QList<QList<AppMenuEntry>> segments = splitIntoSegments(spec.entries);
  for (int s = 0; s < segments.size(); ++s) {
    // A separator goes between segments, never before the first.
    if (s > 0) menu->addSeparator();
    for (const AppMenuEntry& entry : segments[s]) {
      if (const auto* action = std::get_if<AppMenuAction>(&entry)) {
        QString label = action->label;
        if (action->shortcut.key() != Qt::Key_unknown) {
          // Shown only: the window's shortcut table runs the key.
          label += QLatin1Char('\t') + QKeySequence(action->shortcut).toString(QKeySequence::NativeText);
        }
        QAction* item = menu->addAction(label);
        // Queued: the command may rebuild the window, which must not happen while the menu
        // is still delivering the click.
        connect(item, &QAction::triggered, this, [run = action->action] {
          if (run) run();
        }, Qt::QueuedConnection);
      } else if (const auto* provided = std::get_if<AppMenuProvided>(&entry)) {
        addProvided(menu, provided->type);
      }
    }
  }
}

void AppMenuBar::addProvided(QMenu* menu, AppProvidedMenu type) {
  QAction* item = menu->addAction(providedLabel(type));
  std::function<void()> run;
  switch (type) {
    case AppProvidedMenu::about:
      // Menu roles let Qt place the item in the application menu on macOS.
      item->setMenuRole(QAction::AboutRole);
      run = m_handlers.about;
      break;
    case AppProvidedMenu::quit:
      item->setMenuRole(QAction::QuitRole);
      run = m_handlers.quit;
      break;
    case AppProvidedMenu::toggleFullScreen: run = [this] { toggleFullScreen(); }; break;
    case AppProvidedMenu::minimizeWindow:
      run = [this] {
        if (QWidget* w = window()) w->showMinimized();
      };
      break;
    case AppProvidedMenu::zoomWindow: run = [this] { toggleZoom(); }; break;
  }
  // The handler is copied into the connection; an empty handler does nothing.
  connect(item, &QAction::triggered, this, [run] {
    if (run) run();
  }, Qt::QueuedConnection);
}

void AppMenuBar::toggleFullScreen() {
  QWidget* w = window();
  if (!w) return;
  // XOR flips only the full-screen flag, keeping the others such as maximized.
  w->setWindowState(w->windowState() ^ Qt::WindowFullScreen);
}

void AppMenuBar::toggleZoom() {
  QWidget* w = window();
  if (!w) return;
  // XOR flips only the maximized flag, so a second call restores the earlier size.
  w->setWindowState(w->windowState() ^ Qt::WindowMaximized);
}

}  // namespace pylon
