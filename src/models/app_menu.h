#pragma once

#include <QList>
#include <QString>
#include <Qt>
#include <functional>
#include <variant>

namespace pylon {

// The platform-neutral menu model the window's menus are made from. It is rebuilt whenever a
// menu opens, so its labels always follow the window's state.
//
//   AppMenu view{tr("app.menu.view"), {AppMenuAction{tr("app.menu.zoom_in"), [w] { w->zoomIn(); }},
//                                      AppMenuDivider{},
//                                      AppMenuProvided{AppProvidedMenu::toggleFullScreen}}};

// Entries whose text and behaviour the operating system supplies.
enum class AppProvidedMenu { about, quit, toggleFullScreen, minimizeWindow, zoomWindow };

struct AppMenuAction {
  QString label;
  std::function<void()> action;
  // A key that runs the same command, shown beside the label (the window's shortcut table
  // handles the key itself). Empty: none.
  QKeyCombination shortcut = QKeyCombination(Qt::Key_unknown);
};

struct AppMenuDivider {};

struct AppMenuProvided {
  AppProvidedMenu type;
};

using AppMenuEntry = std::variant<AppMenuAction, AppMenuDivider, AppMenuProvided>;

struct AppMenu {
  QString label;
  QList<AppMenuEntry> entries;
};

// The entries cut at dividers: a divider closes the current segment only when it holds
// something, so leading, trailing and repeated dividers make no empty segment.
QList<QList<AppMenuEntry>> splitIntoSegments(const QList<AppMenuEntry>& entries);

// The label of an ordinary entry, "" for dividers and provided entries (for tests and logs).
QString entryLabel(const AppMenuEntry& entry);

}  // namespace pylon
