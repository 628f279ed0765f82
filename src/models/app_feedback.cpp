/*
 * Turns a feedback submission into the posted JSON body, sending the address, and true consent,
 * only when the user consented and the trimmed address is not blank.
 */
#include "models/app_feedback.h"

#include "config.h"

namespace pylon {

Json AppFeedback::toMap() const {
  const QString address = email.trimmed();
  const bool sendAddress = consent && !address.isEmpty();
  Json body = Json::object();
  body["app"] = AppConfig::appName().toStdString();
  body["version"] = AppConfig::version().toStdString();
  body["message"] = message.trimmed().toStdString();
  body["email"] = sendAddress ? address.toStdString() : std::string();
  body["consent"] = sendAddress;
  return body;
}

}  // namespace pylon
