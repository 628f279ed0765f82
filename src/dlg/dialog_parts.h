#pragma once

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace pylon::DialogParts {

// A dialog's content: a widget of the given width with a vertical layout without margins.
QWidget* body(int width, int spacing);
// The vertical layout of a body().
QVBoxLayout* bodyLayout(QWidget* body);

// A box with a 1-pixel divider-coloured border and rounded corners (radius 8) and a vertical
// layout with 10 pixels of padding.
QFrame* borderedBox(QWidget* parent = nullptr);

// Text in the small style, wrapped, in the theme's secondary text colour.
QLabel* smallText(const QString& text, QWidget* parent = nullptr);

// A horizontal divider line.
QFrame* divider(QWidget* parent = nullptr);

// A field group's heading: the text in the dialog's font, semi-bold.
QLabel* heading(const QString& text, QWidget* parent = nullptr);

}  // namespace pylon::DialogParts
