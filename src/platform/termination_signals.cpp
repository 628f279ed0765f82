/*
 * Brings SIGINT and SIGTERM onto the Qt event loop through a socket pair. install() creates the
 * pair once, watches one end with a QSocketNotifier and points both signals at onSignal, which
 * writes the signal number as one byte into the other end. While setExitAtOnce is on, onSignal
 * ends the process at once instead.
 */
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pylon::TerminationSignals {
namespace {
int g_fds[2] = {-1, -1};
volatile sig_atomic_t g_exitAtOnce = 0;

void onSignal(int signal) {
  if (g_exitAtOnce) ::_exit(0);  // async-signal-safe; nothing is pending that could be saved
  const char byte = char(signal);
  [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
}
}  // namespace

void setExitAtOnce(bool on) { g_exitAtOnce = on ? 1 : 0; }

void install(std::function<void(int)> handler) {
  if (g_fds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) return;
  auto* notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
  // The notifier reads the non-blocking socket until it is empty, calling the handler once for
  // each byte, so two signals that arrive close together give two calls.
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler] {
    char byte = 0;
    while (::read(g_fds[1], &byte, 1) == 1) handler(int(byte));
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace pylon::TerminationSignals
