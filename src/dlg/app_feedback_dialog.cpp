/*
 * Collects a feedback message and an optional address, and sends them through FeedbackService from
 * a coroutine. The constructor builds the form and wires Submit to submit(). submit() validates
 * the input, switches the dialog into its sending state and awaits the service. It then either
 * shows an inline error or shows a success notice and closes with ok. setError and setSending keep
 * the error label and the Submit button in step with that flow.
 */
#include "dlg/app_feedback_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "services/feedback_service.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"

namespace pylon {
namespace {

// Keys are read as QLatin1String, so they must be Latin-1 literals.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

const QString kSendIcon = QStringLiteral("send");
const QString kSendingIcon = QStringLiteral("timer-sand");

// Grows with its text from three to six lines.
void fitLines(QPlainTextEdit* edit) {
  // Height is the number of lines times line spacing, plus twice the document margin and twice the
  // frame width. With spacing 17, margin 4 and frame 1, a one-line text gets 3×17+10=61 pixels,
  // and seven lines get 6×17+10=112.
  const int line = QFontMetrics(edit->font()).lineSpacing();
  const int frame = 2 * int(edit->document()->documentMargin()) + 2 * edit->frameWidth();
  const int lines = std::clamp(edit->document()->lineCount(), 3, 6);
  edit->setFixedHeight(lines * line + frame);
}

}  // namespace

AppFeedbackDialog::AppFeedbackDialog(FeedbackService& service, QWidget* parent)
    : AppDialog(parent), m_service(service) {
  frame()->setTitle(tr_("app.feedback.title"));
  QWidget* body = DialogParts::body(400, 8);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);

  m_message = new QPlainTextEdit(body);
  m_message->setObjectName(QStringLiteral("message"));
  m_message->setPlaceholderText(tr_("app.feedback.message_hint"));
  m_message->setTabChangesFocus(true);
  fitLines(m_message);
  // Refitting on every change lets the box grow as lines are added and shrink back to three as
  // they are deleted.
  connect(m_message, &QPlainTextEdit::textChanged, this, [this] { fitLines(m_message); });
  layout->addWidget(m_message);

  layout->addWidget(DialogParts::smallText(tr_("app.feedback.hear_from_us"), body));

  m_email = new QLineEdit(body);
  m_email->setObjectName(QStringLiteral("email"));
  m_email->setPlaceholderText(tr_("app.feedback.email_hint"));
  m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  m_email->addAction(Utils::getIcon(QStringLiteral("email-outline")), QLineEdit::LeadingPosition);
  layout->addWidget(m_email);

  m_consent = new QCheckBox(tr_("app.feedback.consent"), body);
  m_consent->setObjectName(QStringLiteral("consent"));
  layout->addWidget(m_consent);

  m_error = new QLabel(body);
  m_error->setObjectName(QStringLiteral("error"));
  m_error->setWordWrap(true);
  m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::cssColor(AppTheme::current().error)));
  m_error->hide();
  layout->addWidget(m_error);
  frame()->setContent(body);

  m_submit = makeButton(ButtonKind::filled, kSendIcon, tr_("app.common.submit"));
  m_submit->setObjectName(QStringLiteral("submit"));
  connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
  frame()->setActions({m_submit});
  frame()->setDismissLabel(tr_("app.common.cancel"));
  setInitialFocus(m_message);
}

// A hidden label reads as no error, whatever text it still holds.
QString AppFeedbackDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void AppFeedbackDialog::setError(const QString& text) {
  m_error->setText(text);
  m_error->setVisible(!text.isEmpty());
}

void AppFeedbackDialog::setSending(bool sending) {
  m_sending = sending;
  m_submit->setEnabled(!sending);
  m_submit->setIcon(Utils::getIcon(sending ? kSendingIcon : kSendIcon));
  // While sending, the label gains a trailing " …" and the icon changes, so the pending state
  // shows even though the button is disabled.
  m_submit->setText(sending ? tr_("app.common.submit") + QStringLiteral(" …") : tr_("app.common.submit"));
}

QCoro::Task<> AppFeedbackDialog::submit() {
  // submit() is public and can be called directly, so this guard, not just the disabled button,
  // keeps a second post from starting while one is awaited.
  if (m_sending) co_return;
  const QString message = m_message->toPlainText().trimmed();
  const QString email = m_email->text().trimmed();
  if (message.isEmpty()) {
    setError(tr_("app.feedback.empty_message"));
    co_return;
  }
  // An address without consent is refused; consent without an address is accepted and sent as is.
  if (!email.isEmpty() && !m_consent->isChecked()) {
    setError(tr_("app.feedback.need_consent"));
    co_return;
  }
  setError({});
  setSending(true);
  // The dialog can be dismissed and deleted by AppDialog::show during the await; the QPointer is
  // checked before any member is touched again.
  QPointer<AppFeedbackDialog> self(this);
  // The consent flag is read here, before the await, so toggling it while sending has no effect on
  // this post.
  const AppFeedback feedback{message, email, m_consent->isChecked()};
  const Result sent = co_await m_service.submit(feedback);
  if (!self) co_return;  // closed while sending: the outcome is dropped
  setSending(false);
  if (!sent.success) {
    setError(tr_("app.feedback.failed"));
    co_return;
  }
  Utils::showSuccessMessage(tr_("app.feedback.sent"));
  // The dialog closes only after a successful post; on failure the fields keep their text for
  // another try.
  closeWith(Result::ok());
}

QCoro::Task<> AppFeedbackDialog::show(QWidget* context, FeedbackService& service) {
  // The outcome is not returned: success is reported by the notice, and failure stays inside the
  // dialog.
  co_await AppDialog::show(new AppFeedbackDialog(service, parentFor(context)));
}

}  // namespace pylon
