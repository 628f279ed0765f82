#pragma once

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <functional>


namespace pylon {

// A choice among a few values: a button showing the chosen value's label with a chevron, which
// opens a menu of the choices (the shown one checked).
//
// A current value that is not one of the choices is shown as the fallback (the first choice
// when there is no fallback) and is left as it is until the user picks one. A choice's label
// is labelFor(choice) when given; else, with a key prefix, the catalogue text of prefix +
// choice; else the choice itself.
class AppDropdownButton : public QPushButton {
  Q_OBJECT

 public:
  struct Options {
    QString value;
    QStringList choices;
    std::function<void(const QString& choice)> onChanged;
    std::function<QString(const QString& choice)> labelFor;
    QString keyPrefix;
    QString fallback;
  };

  explicit AppDropdownButton(Options options, QWidget* parent = nullptr);

  // The choice shown now.
  QString shownValue() const { return m_shown; }
  QString labelOf(const QString& choice) const;
  const QStringList& choices() const { return m_options.choices; }
  // Picks a choice as the user does from the menu: shows it and reports it, also when it is
  // the one shown.
  void choose(const QString& choice);
  // Opens the menu under the button (it closes by itself); the menu while it is open.
  QMenu* openMenu();
  QMenu* menu() const { return m_menu; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Options m_options;
  QString m_shown;
  QPointer<QMenu> m_menu;
};

}  // namespace pylon
