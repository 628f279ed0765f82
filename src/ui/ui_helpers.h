#pragma once

#include <QAction>
#include <QLayout>
#include <QScrollBar>
#include <QString>

namespace pylon::Utils {

// A popup-menu row: the icon at 16 logical pixels and the text.
QAction* buildMenuRow(const QString& icon, const QString& text, QObject* parent = nullptr);

// Styles a vertical scrollbar the way panes show theirs: no arrows, the given thickness, a thumb
// at least 40 pixels long with rounded ends (radius 6) in the theme's on-surface colour at alpha
// 70 of 255, over a transparent track. It follows theme changes.
void buildScrollbar(QScrollBar* bar, int thickness);

// Removes every item of `layout`; its widgets are hidden at once and deleted later (a row's own
// button may be what asked for the rebuild).
void clearLayout(QLayout* layout);

}  // namespace pylon::Utils
