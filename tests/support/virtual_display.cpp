/*
 * Starts Xvfb for one test and learns its display name from the number the server writes on
 * stdout. start returns false when Xvfb is missing, fails to start, exits, or reports nothing
 * usable within 15 seconds; the destructor stops the server.
 */
#include "support/virtual_display.h"

#include <QStandardPaths>

#include "support/test_support.h"

using namespace std::chrono_literals;

namespace pylon::test {

bool VirtualDisplay::start() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) return false;
  // -displayfd 1 makes Xvfb write the chosen display number to its stdout, which QProcess
  // captures; -nolisten tcp keeps the server off the network.
  m_server.start(xvfb, {"-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  if (!m_server.waitForStarted()) return false;
  QByteArray reported;
  const bool ready = waitUntil(
      [&] {
        reported += m_server.readAllStandardOutput();
        // The number is complete once its newline arrives; an exit ends the wait early.
        return reported.contains('\n') || m_server.state() == QProcess::NotRunning;
      },
      15s);
  bool ok = false;
  // Example: output "99\n" trims to 99 and names the display ":99"; empty or non-numeric output
  // fails toInt and start returns false.
  const int number = reported.trimmed().toInt(&ok);
  if (!ready || !ok || m_server.state() != QProcess::Running) return false;
  m_name = QStringLiteral(":%1").arg(number);
  return true;
}

VirtualDisplay::~VirtualDisplay() {
  m_server.terminate();
  m_server.waitForFinished(5000);
}

}  // namespace pylon::test
