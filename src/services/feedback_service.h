#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "models/app_feedback.h"
#include "util/result.h"

namespace pylon {

// Posts feedback to the maker's endpoint.
class FeedbackService {
 public:
  // endpoint: where submissions go; empty means the build's feedback address.
  explicit FeedbackService(QString endpoint = {});
  static FeedbackService& instance();

  // The HTTP client's outcome of posting feedback.toMap(); only the status is read.
  QCoro::Task<Result> submit(AppFeedback feedback);

 private:
  QString m_endpoint;
};

}  // namespace pylon
