#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QVariant>
#include <functional>

namespace pylon {

// The small chip button of the toolbar and the pane context menu: an optional icon and short
// label in a 26-pixel box; filled when highlighted, dimmed (and inert) when disabled.
class MenuChip : public QAbstractButton {
  Q_OBJECT

 public:
  struct Spec {
    QVariant value;
    QIcon icon;
    QString label;
    bool enabled = true;
    bool highlighted = false;
    QString tooltip;
    std::function<void(const QVariant&)> action;
  };

  explicit MenuChip(Spec spec, QWidget* parent = nullptr);
  const Spec& spec() const { return m_spec; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Spec m_spec;
};

}  // namespace pylon
