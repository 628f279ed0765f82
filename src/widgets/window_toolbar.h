#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "widgets/menu_chip.h"

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace pylon {

// The one-line toolbar above the panes: icon buttons, then two groups of chips (an icon, a
// label and four slot chips each), separated by thin vertical lines. The row scrolls sideways
// when the window is too narrow for it. The window describes the content (setContent) and
// rebuilds it whenever what the chips show may have changed.
class WindowToolbar : public QWidget {
  Q_OBJECT

 public:
  struct Button {
    QString name;  // object name, for tests and style
    QString icon;
    QString tooltip;
    std::function<void()> action;
  };
  struct Group {
    QString icon;
    QString label;
    QList<MenuChip::Spec> chips;
  };
  struct Content {
    QList<Button> buttons;
    QList<Group> groups;
  };

  explicit WindowToolbar(QWidget* parent = nullptr);

  void setContent(const Content& content);
  QToolButton* button(const QString& name) const;
  // The chips of a group, in order (group 0: copy, group 1: paste).
  QList<MenuChip*> chips(int group) const;

  // A secondary click anywhere on the toolbar, at this global position.
  std::function<void(const QPoint& globalPosition)> onContextMenu;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  static QString lookKey(const Content& content);
  void addSeparator();
  void fitHeight();

  QScrollArea* m_scroll;
  QWidget* m_row = nullptr;
  QHBoxLayout* m_layout = nullptr;
  QList<QList<MenuChip*>> m_chips;
  Content m_content;
  QString m_look;  // lookKey of what the widgets show
};

}  // namespace pylon
