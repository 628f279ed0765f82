/*
 * Builds a confirmation dialog from its options and reduces its outcome to a yes or no. The
 * constructor fills the shared frame with a wrapped message, an optional link button and one
 * confirm action. show() opens it through AppDialog::show and counts any returned value as yes.
 */
#include "dlg/app_confirm_dialog.h"

#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "ui/app_icons.h"
#include "ui/link_util.h"
#include "ui/app_buttons.h"

namespace pylon {

AppConfirmDialog::AppConfirmDialog(const Options& options, QWidget* parent) : AppDialog(parent) {
  frame()->setTitle(options.title);

  QWidget* body = DialogParts::body(380, 8);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  auto* message = new QLabel(options.message, body);
  message->setObjectName(QStringLiteral("message"));
  message->setWordWrap(true);
  layout->addWidget(message);
  if (!options.linkLabel.isEmpty() && !options.linkUrl.isEmpty()) {
    auto* link = makeButton(ButtonKind::text, Icons::openInNew, options.linkLabel, body);
    link->setObjectName(QStringLiteral("link"));
    // The address is captured by value, and the handler never closes the dialog, so the link can
    // be opened and the question still answered.
    connect(link, &QPushButton::clicked, this, [url = options.linkUrl] { LinkUtil::open(url); });
    layout->addWidget(link, 0, Qt::AlignLeft);
  }
  frame()->setContent(body);

  auto* confirm = makeButton(ButtonKind::filled, options.confirmIcon, options.confirmLabel);
  confirm->setObjectName(QStringLiteral("confirm"));
  connect(confirm, &QPushButton::clicked, this, [this] { closeWith(Result::ok()); });
  frame()->setActions({confirm});
  frame()->setDismissLabel(options.dismissLabel);
}

QCoro::Task<bool> AppConfirmDialog::show(QWidget* context, const Options& options) {
  auto* dialog = new AppConfirmDialog(options, parentFor(context));
  const std::optional<Result> value = co_await AppDialog::show(dialog);
  // Only the confirm button calls closeWith, so only it leaves a value; dismissal or destruction
  // while open gives no value and so false.
  co_return value.has_value();
}

}  // namespace pylon
