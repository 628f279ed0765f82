#pragma once

#include <QMenuBar>
#include <functional>

#include "models/app_menu.h"

namespace pylon {

// The window's menu bar made from the menu model: the native global menu bar on macOS, a menu
// bar inside the window elsewhere. Each top-level menu is filled from a fresh model every time
// it opens, so labels follow the state and an entry that just ran is never deleted under itself.
//
// Segments of a menu (entries between dividers) are separated by one separator each. Entries
// the operating system provides on macOS get working equivalents here: quit through the
// window's exit request, full screen, minimise and zoom (maximise) of the window.
class AppMenuBar : public QMenuBar {
  Q_OBJECT

 public:
  using MenusProvider = std::function<QList<AppMenu>()>;
  struct ProvidedHandlers {
    std::function<void()> about;
    std::function<void()> quit;
  };

  AppMenuBar(MenusProvider provider, ProvidedHandlers handlers, QWidget* parent = nullptr);

  // Re-reads the top-level labels (the entries are built when a menu opens).
  void refreshTitles();
  // Fills a top-level menu from the current model, as opening it does.
  void fillMenu(int index);

  static QString providedLabel(AppProvidedMenu type);

 private:
  void fill(QMenu* menu, const AppMenu& spec);
  void addProvided(QMenu* menu, AppProvidedMenu type);
  void toggleFullScreen();
  void toggleZoom();

  MenusProvider m_provider;
  ProvidedHandlers m_handlers;
  QList<QMenu*> m_menus;
};

}  // namespace pylon
