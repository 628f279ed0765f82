/*
 * Posts an AppFeedback, turned into JSON by toMap, through Http::postJsonTo, and returns that
 * call's Result unchanged. An empty stored endpoint falls back to AppConfig::feedbackUrl(), which
 * is read at each submit.
 */
#include "services/feedback_service.h"

#include "config.h"
#include "services/http.h"

namespace pylon {

FeedbackService::FeedbackService(QString endpoint) : m_endpoint(std::move(endpoint)) {}

FeedbackService& FeedbackService::instance() {
  static FeedbackService service;
  return service;
}

QCoro::Task<Result> FeedbackService::submit(AppFeedback feedback) {
  const QString endpoint = m_endpoint.isEmpty() ? AppConfig::feedbackUrl() : m_endpoint;
  Json body = feedback.toMap();
  co_return co_await Http::postJsonTo(endpoint, std::move(body));
}

}  // namespace pylon
