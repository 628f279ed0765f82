#pragma once

#include "dlg/app_dialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace pylon {

class FeedbackService;

// A message to the maker, optionally with an e-mail address and consent to be contacted.
// Refusals (no message; an address without consent) show inline and send nothing; a failed
// post keeps everything typed and shows its error inline.
class AppFeedbackDialog : public AppDialog {
  Q_OBJECT

 public:
  using AppDialog::show;
  AppFeedbackDialog(FeedbackService& service, QWidget* parent = nullptr);
  static QCoro::Task<> show(QWidget* context, FeedbackService& service);

  QString errorText() const;
  bool isSending() const { return m_sending; }
  QCoro::Task<> submit();

 private:
  void setError(const QString& text);
  void setSending(bool sending);

  FeedbackService& m_service;
  QPlainTextEdit* m_message;
  QLineEdit* m_email;
  QCheckBox* m_consent;
  QLabel* m_error;
  QPushButton* m_submit;
  bool m_sending = false;
};

}  // namespace pylon
