// The error dialog, from anywhere in the interface above the widgets.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "util/result.h"

namespace pylon::Utils {

// The error dialog with the text and no details.
void showErrorMessage(const QString& text);
// The error dialog ("app.common.error", error colour) with the text and, when given, the
// result's details. While one is open, further calls return at once and show nothing.
QCoro::Task<> showImportantError(const QString& text, std::optional<Result> result = std::nullopt);

}  // namespace pylon::Utils
