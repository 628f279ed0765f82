#pragma once

#include <QColor>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <optional>

#include "ui/app_state.h"
#include "util/result.h"

class QHBoxLayout;
class QVBoxLayout;

namespace pylon {

// The frame every dialog shares: a title row (title in the large title style, optionally
// coloured, and a close button at its right end), the content, and at the bottom, centred, the
// dialog's actions followed by a dismiss button. The close and dismiss buttons emit
// dismissRequested.
class AppDialogFrame : public QWidget {
  Q_OBJECT

 public:
  explicit AppDialogFrame(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setTitleColor(std::optional<QColor> color);
  // The dialog's body; the frame takes ownership.
  void setContent(QWidget* content);
  // Buttons placed before the dismiss button, in order; the frame takes ownership.
  void setActions(const QList<QPushButton*>& actions);
  // "" reads "app.common.cancel".
  void setDismissLabel(const QString& label);

  QWidget* content() const { return m_content; }
  QPushButton* dismissButton() const { return m_dismiss; }

 Q_SIGNALS:
  void dismissRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QVBoxLayout* m_layout;
  QLabel* m_title;
  QWidget* m_titleRow;
  QWidget* m_content = nullptr;
  QHBoxLayout* m_actionRow;
  QList<QPushButton*> m_actions;
  QPushButton* m_dismiss;
};

// A modal dialog in the shared frame that closes with a value (a Result) or without one.
//
//   auto* dialog = new AppRenameDialog(parent, options);
//   Result result = co_await AppDialog::showResult(dialog);   // "dismissed" when closed without a value
//
// show() opens the dialog window-modal over its parent without blocking the event loop, waits
// until it closes, and deletes it afterwards. Escape, the close button, the dismiss button and
// closing the window all dismiss. Enter presses only a button that has the keyboard focus; the
// dialogs' own fields decide what Enter does in them.
class AppDialog : public QDialog, public AppState {
  Q_OBJECT

 public:
  explicit AppDialog(QWidget* parent = nullptr);

  AppDialogFrame* frame() const { return m_frame; }

  // Closes the dialog handing back value; later calls do nothing.
  void closeWith(const Result& value);
  // Closes the dialog without a value.
  void dismiss();
  // The widget that takes the keyboard focus when the dialog opens.
  void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }
  // The value it was closed with, if any.
  const std::optional<Result>& value() const { return m_value; }

  // Shows the dialog and waits until it closes: its value, or none when it was dismissed (or
  // destroyed while open). The dialog is deleted afterwards.
  static QCoro::Task<std::optional<Result>> show(AppDialog* dialog);
  // Like show, with a dismissal turned into the failure "dismissed".
  static QCoro::Task<Result> showResult(AppDialog* dialog);
  using QDialog::show;  // the widget's own show() stays reachable
  // Closes the topmost open AppDialog, if any, handing back value (or nothing).
  static void closeTopmost(const std::optional<Result>& value);

  // The parent for a dialog opened from context: its window, else the notice host's window.
  static QWidget* parentFor(QWidget* context);

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  AppDialogFrame* m_frame;
  std::optional<Result> m_value;
  QPointer<QWidget> m_initialFocus;
  bool m_closed = false;
};

}  // namespace pylon
