#pragma once

#include <QPushButton>
#include <QString>
#include <QToolButton>

namespace pylon {

// The buttons of the interface, drawn by the theme's style sheet ("kind" property).
enum class ButtonKind {
  filled,    // the main action: primary fill
  outlined,  // secondary actions
  text,      // links and minor actions: no border, primary text
};

// A button with an optional icon (an icon name, "" for none) at 18 logical pixels in the
// colour of its label. Enter does not press it unless it has the keyboard focus.
QPushButton* makeButton(ButtonKind kind, const QString& icon, const QString& text, QWidget* parent = nullptr);

// A small borderless button showing only an icon, with a tooltip.
QToolButton* makeIconButton(const QString& icon, const QString& tooltip, int iconSize = 18, QWidget* parent = nullptr);

}  // namespace pylon
