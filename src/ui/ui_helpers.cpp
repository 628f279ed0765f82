/*
 * Small widget helpers: menu rows, layout clearing, and scrollbar styling. The styling is kept in
 * step with the theme by a helper object parented to the scrollbar and found again by its object
 * name.
 */
#include "ui/ui_helpers.h"

#include <QEvent>
#include <QWidget>

#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon::Utils {

namespace {

QString scrollbarSheet(int thickness) {
  QColor thumb = AppTheme::current().onSurface;
  thumb.setAlpha(70);
  // The radius is at most half the thickness: a thickness of 8 gives 4, and 14 gives 6.
  const int radius = qMin(6, thickness / 2);
  return QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; }\n"
             "QScrollBar::handle:vertical { background: %2; min-height: 40px; border-radius: %3px; }\n"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }\n"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n")
      .arg(thickness)
      .arg(AppTheme::cssColor(thumb))
      .arg(radius);
}

// Re-applies the scrollbar's colours when the application's theme changes.
class ScrollbarTheming final : public QObject {
 public:
  static constexpr const char* kName = "pylonScrollbarTheming";

  // Parented to the bar, so it is deleted along with the bar.
  ScrollbarTheming(QScrollBar* bar, int thickness) : QObject(bar), m_thickness(thickness) {
    setObjectName(QLatin1String(kName));
    bar->installEventFilter(this);
    apply(bar);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Setting the style sheet can itself raise a palette change on the bar; m_applying keeps that
    // from re-entering apply.
    if (event->type() == QEvent::PaletteChange && !m_applying) apply(static_cast<QScrollBar*>(watched));
    // Never consumes the event, so the bar still handles it as usual.
    return false;
  }

 private:
  void apply(QScrollBar* bar) {
    const QString sheet = scrollbarSheet(m_thickness);
    // Skipping an unchanged sheet avoids restyling the bar on every palette change.
    if (bar->styleSheet() == sheet) return;
    m_applying = true;
    bar->setStyleSheet(sheet);
    m_applying = false;
  }

  int m_thickness;
  bool m_applying = false;
};

}  // namespace

QAction* buildMenuRow(const QString& icon, const QString& text, QObject* parent) {
  auto* action = new QAction(getIcon(icon, 16), text, parent);
  return action;
}

void buildScrollbar(QScrollBar* bar, int thickness) {
  if (!bar) return;
  // A second call replaces the first one's thickness.
  delete bar->findChild<QObject*>(QLatin1String(ScrollbarTheming::kName), Qt::FindDirectChildrenOnly);
  new ScrollbarTheming(bar, thickness);
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Unparenting takes the widget out of its parent at once, before the deferred delete.
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace pylon::Utils
