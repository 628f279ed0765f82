/*
 * Shows a message, and details when present, in a fixed-width body wrapped in a scroll area whose
 * height follows the wrapped text up to a ceiling. The body is measured at its final width before
 * it is placed in the frame, so that short messages get a box that fits and long reports scroll.
 * The Copy button reads the stored options through copyText(), so what it copies is always what
 * the dialog was built from. The static show() fills the options from its arguments and awaits the
 * dialog's closing.
 */
#include "dlg/app_message_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "ui/ui_helpers.h"
#include "ui/app_buttons.h"

namespace pylon {

namespace {
// Width of the body; the message and details wrap at this width, and the height is measured at it.
constexpr int kContentWidth = 380;
// Ceiling on the scroll area's height: a taller body scrolls rather than growing the dialog.
constexpr int kMaxContentHeight = 420;
}  // namespace

AppMessageDialog::AppMessageDialog(const Options& options, QWidget* parent) : AppDialog(parent), m_options(options) {
  frame()->setTitle(options.title);
  frame()->setTitleColor(options.color);

  QWidget* body = DialogParts::body(kContentWidth, 12);
  body->setFont(font());  // measured below, before it joins the dialog: in the dialog's font
  QVBoxLayout* layout = DialogParts::bodyLayout(body);
  auto* message = new QLabel(options.message, body);
  message->setObjectName(QStringLiteral("message"));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(message);
  // With empty details there is no bordered box at all, so a plain message takes only the message
  // label's height.
  if (!options.details.isEmpty()) {
    auto* box = DialogParts::borderedBox(body);
    auto* details = new QLabel(options.details, box);
    details->setObjectName(QStringLiteral("details"));
    details->setFont(AppTheme::smallFont());
    details->setWordWrap(true);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->layout()->addWidget(details);
    layout->addWidget(box);
  }

  // Long reports scroll inside the dialog instead of growing it past the screen.
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  Utils::buildScrollbar(scroll->verticalScrollBar(), 8);
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  // The body's real height for wrapped text at the content width. For example, a measured 600 is
  // over 420, so it scrolls; a measured 60 does not.
  const int height = body->layout()->totalHeightForWidth(kContentWidth);
  const bool scrolls = height > kMaxContentHeight;
  // The body at the height its text takes at this width; left to its size hint, a wrapping
  // label asks for two lines, and a one-line message would scroll inside a box of one.
  body->resize(kContentWidth, height);
  // Only a scrolling body widens the area by the scroll bar's width, so the text keeps its full
  // 380 pixels beside the bar. With 600 the area is 380 plus the bar wide and 420 high; with 60 it
  // is 380 by 60.
  scroll->setFixedSize(kContentWidth + (scrolls ? scroll->verticalScrollBar()->sizeHint().width() : 0),
                       qMin(height, kMaxContentHeight));
  frame()->setContent(scroll);

  // Copy is the only action button; closing is left to the frame's dismiss button, which is
  // labelled below.
  auto* copyButton = makeButton(ButtonKind::filled, Icons::copy, AppLocalizations::translate(QStringLiteral("app.common.copy")));
  copyButton->setObjectName(QStringLiteral("copy"));
  connect(copyButton, &QPushButton::clicked, this, &AppMessageDialog::copy);
  frame()->setActions({copyButton});
  frame()->setDismissLabel(AppLocalizations::translate(QStringLiteral("app.common.close")));
}

QString AppMessageDialog::copyText() const {
  // With no details the copy is just the message. Otherwise a message "Failed" with details "code
  // 5" gives "Failed", a blank line, then "code 5".
  if (m_options.details.isEmpty()) return m_options.message;
  return m_options.message + QStringLiteral("\n\n") + m_options.details;
}

void AppMessageDialog::copy() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = copyText();
  // Nothing is written when there is no clipboard or nothing to copy, and no toast appears.
  if (!clipboard || text.isEmpty()) return;
  clipboard->setText(text);
  // The toast appears only when the clipboard reads back the same text, so a write the system
  // ignored stays silent.
  if (clipboard->text() == text) Utils::showToast(AppLocalizations::translate(QStringLiteral("app.common.copied_to_clipboard")));
}

QCoro::Task<> AppMessageDialog::show(const QString& title, const QString& message, const QString& details,
                                     std::optional<QColor> color) {
  Options options;
  options.title = title;
  options.message = message;
  options.details = details;
  options.color = color;
  auto* dialog = new AppMessageDialog(options, parentFor(nullptr));
  // The dialog's answer is not used; the task only waits for the dialog to close.
  co_await AppDialog::show(dialog);
}

}  // namespace pylon
