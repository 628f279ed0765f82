// Opening web addresses in the user's browser.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace pylon::LinkUtil {

// Asks the system to open the address in its default browser. When that fails (no browser
// registered, a desktop without an opener) the address is shown in a notice with a button
// that copies it, so the user can still get there. False when it could not be opened.
bool open(const QString& address);

// Tests only: replaces the system's opener; an empty function restores it.
void setOpenerForTest(std::function<bool(const QUrl&)> opener);

}  // namespace pylon::LinkUtil
