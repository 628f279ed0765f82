#pragma once

#include <QString>

#include "util/result.h"

namespace pylon {

// One feedback submission as the user typed it.
struct AppFeedback {
  QString message;
  QString email;
  bool consent = false;

  // The body posted to the feedback endpoint, members in this order: "app", "version",
  // "message" (trimmed), "email" (trimmed, only with consent, else ""), "consent" (only true
  // when an address goes with it).
  Json toMap() const;
};

}  // namespace pylon
