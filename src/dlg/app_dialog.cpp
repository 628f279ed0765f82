/*
 * Implements the shared dialog frame and a modal dialog that closes once, with or without a
 * Result, plus the coroutine that waits for that close. AppDialogFrame lays out the title row, the
 * content slot and the action row, and its close and dismiss buttons emit dismissRequested, which
 * AppDialog routes to dismiss(). closeWith and dismiss both end in done(), which latches m_closed
 * so only the first close counts, and drops the value unless the result is Accepted. show() opens
 * the dialog, waits on a DialogWaiter for finished or destroyed, and then schedules the dialog's
 * deletion.
 */
#include "dlg/app_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include "localization/app_localizations.h"
#include "ui/desktop_compositing.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "ui/app_buttons.h"

namespace pylon {

namespace {

// Used both to paint the frame's rounded rectangle and to shape the window, so the two outlines
// coincide.
constexpr int kRadius = 16;
constexpr int kPadding = 24;

// Waits for one dialog: remembers its value when it finishes and reports done then, or when the
// dialog is destroyed before it finished. It lives in the waiting coroutine's frame, so the
// wake-up never depends on the dialog still existing.
class DialogWaiter final : public QObject {
  Q_OBJECT

 public:
  // Both handlers share m_done, so done is emitted once, by whichever of finished and destroyed
  // comes first; a destroyed that follows finished is ignored.
  explicit DialogWaiter(AppDialog* dialog) {
    connect(dialog, &QDialog::finished, this, [this, dialog] {
      if (m_done) return;
      // The value is read at finished, while the dialog still exists; if it is destroyed without
      // finishing, value stays empty.
      value = dialog->value();
      m_done = true;
      Q_EMIT done();
    });
    connect(dialog, &QObject::destroyed, this, [this] {
      if (m_done) return;
      m_done = true;
      Q_EMIT done();
    });
  }

  std::optional<Result> value;

 Q_SIGNALS:
  void done();

 private:
  bool m_done = false;
};

}  // namespace

// ---- AppDialogFrame ----------------------------------------------------------------------------

AppDialogFrame::AppDialogFrame(QWidget* parent)
    : QWidget(parent),
      m_layout(new QVBoxLayout(this)),
      m_title(new QLabel(this)),
      m_titleRow(new QWidget(this)),
      m_actionRow(new QHBoxLayout()),
      m_dismiss(makeButton(ButtonKind::outlined, Icons::close, AppLocalizations::translate("app.common.cancel"), this)) {
  m_layout->setContentsMargins(kPadding, 16, kPadding, kPadding - 4);
  m_layout->setSpacing(16);

  auto* titleLayout = new QHBoxLayout(m_titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(8);
  m_title->setObjectName(QStringLiteral("dialogTitle"));
  m_title->setFont(AppTheme::titleFont());
  m_title->setWordWrap(true);
  titleLayout->addWidget(m_title, 1);
  auto* closeButton = makeIconButton(Icons::close, AppLocalizations::translate("app.common.close"), 20, m_titleRow);
  closeButton->setObjectName(QStringLiteral("dialogClose"));
  titleLayout->addWidget(closeButton, 0, Qt::AlignTop);
  connect(closeButton, &QToolButton::clicked, this, &AppDialogFrame::dismissRequested);
  m_layout->addWidget(m_titleRow);

  m_dismiss->setObjectName(QStringLiteral("dialogDismiss"));
  connect(m_dismiss, &QPushButton::clicked, this, &AppDialogFrame::dismissRequested);
  m_actionRow->setSpacing(8);
  m_actionRow->addStretch(1);
  m_actionRow->addWidget(m_dismiss);
  m_actionRow->addStretch(1);
  m_layout->addLayout(m_actionRow);
}

void AppDialogFrame::setTitle(const QString& title) { m_title->setText(title); }

void AppDialogFrame::setTitleColor(std::optional<QColor> color) {
  QPalette palette = m_title->palette();
  palette.setColor(QPalette::WindowText, color.value_or(AppTheme::current().onSurface));
  m_title->setPalette(palette);
}

// The old content is deleted later rather than at once. The new widget goes in at index 1, between
// the title row at 0 and the action row, which stays last. Null only clears the slot.
void AppDialogFrame::setContent(QWidget* content) {
  if (m_content) m_content->deleteLater();
  m_content = content;
  if (content) m_layout->insertWidget(1, content);
}

// Actions are inserted from index 1, just after the leading stretch, so two actions give the order
// stretch, A, B, dismiss, stretch. The previous actions are deleted later.
void AppDialogFrame::setActions(const QList<QPushButton*>& actions) {
  for (QPushButton* old : m_actions) old->deleteLater();
  m_actions = actions;
  int index = 1;  // after the leading stretch
  for (QPushButton* action : actions) m_actionRow->insertWidget(index++, action);
}

void AppDialogFrame::setDismissLabel(const QString& label) {
  m_dismiss->setText(label.isEmpty() ? AppLocalizations::translate("app.common.cancel") : label);
}

void AppDialogFrame::paintEvent(QPaintEvent*) {
  const AppTheme& theme = AppTheme::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme.outlineVariant, 1));
  painter.setBrush(theme.surfaceContainerHigh);
  // Inset by half a pixel so the 1-pixel outline lies on whole pixels inside the widget instead of
  // being clipped at its edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void AppDialogFrame::mousePressEvent(QMouseEvent* event) {
  // The title row moves the window, as a title bar would.
  if (event->button() == Qt::LeftButton && m_titleRow->geometry().contains(event->position().toPoint())) {
    // startSystemMove hands the drag to the window system; without a native window handle nothing
    // moves.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
  }
  QWidget::mousePressEvent(event);
}

// ---- AppDialog ---------------------------------------------------------------------------------

AppDialog::AppDialog(QWidget* parent) : QDialog(parent), m_frame(new AppDialogFrame(this)) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setFont(AppTheme::bodyFont());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_frame);
  // The window takes the frame's size hint and cannot be resized, so it grows or shrinks whenever
  // the content changes.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(m_frame, &AppDialogFrame::dismissRequested, this, &AppDialog::dismiss);
}

void AppDialog::closeWith(const Result& value) {
  // The check comes before the store, so a second call cannot overwrite the value of a dialog that
  // is already closed.
  if (m_closed) return;
  m_value = value;
  done(QDialog::Accepted);
}

void AppDialog::dismiss() {
  if (m_closed) return;
  done(QDialog::Rejected);
}

void AppDialog::done(int result) {
  if (m_closed) return;
  // m_closed is set before QDialog::done runs, so a close requested from inside a finished handler
  // returns early.
  m_closed = true;
  // Any result other than Accepted clears the value, so value() is empty after a dismissal even if
  // a value had been stored.
  if (result != QDialog::Accepted) m_value.reset();
  QDialog::done(result);
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // QDialog would press a default button; here Enter presses only the focused button.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) button->animateClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AppDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window is shaped on show as well as on resize, so it has its rounded shape from the first
  // display.
  DesktopCompositing::shapeRoundedWindow(this, kRadius);
  // m_initialFocus is a QPointer, so a focus widget deleted before the dialog is shown is skipped.
  if (m_initialFocus) m_initialFocus->setFocus(Qt::OtherFocusReason);
  startInitialize(this);
}

// Without a compositor the translucent corners outside the rounded frame would be black: the
// window takes the frame's shape instead.
void AppDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  DesktopCompositing::shapeRoundedWindow(this, kRadius);
}

QCoro::Task<std::optional<Result>> AppDialog::show(AppDialog* dialog) {
  // A null dialog resolves to no value without opening anything.
  if (!dialog) co_return std::nullopt;
  QPointer<AppDialog> guard(dialog);
  DialogWaiter waiter(dialog);
  // open() shows the dialog window-modally and returns at once; the coroutine then suspends until
  // the waiter emits done.
  dialog->open();
  co_await qCoro(&waiter, &DialogWaiter::done);
  std::optional<Result> value = waiter.value;
  // The guard is null when the dialog was destroyed while open; in that case there is nothing left
  // to delete.
  if (guard) guard->deleteLater();
  co_return value;
}

QCoro::Task<Result> AppDialog::showResult(AppDialog* dialog) {
  std::optional<Result> value = co_await show(dialog);
  // Callers of showResult see a dismissal as a failure with the text "dismissed" rather than an
  // empty optional.
  if (!value) co_return Result::error(QStringLiteral("dismissed"));
  co_return *value;
}

void AppDialog::closeTopmost(const std::optional<Result>& value) {
  // If the active modal widget is not an AppDialog, for example a plain message box, nothing is
  // closed.
  auto* dialog = qobject_cast<AppDialog*>(QApplication::activeModalWidget());
  if (!dialog) return;
  if (value) {
    dialog->closeWith(*value);
  } else {
    dialog->dismiss();
  }
}

QWidget* AppDialog::parentFor(QWidget* context) {
  // A dialog opened from a child widget gets the child's top-level window as parent; a null
  // context falls back to the notice host's window.
  if (context) return context->window();
  return NoticeHost::window();
}

}  // namespace pylon

#include "app_dialog.moc"
