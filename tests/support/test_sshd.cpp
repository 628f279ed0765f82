/*
 * Runs a private sshd for tests and lets them sever its sessions. start makes an ed25519 host key
 * with ssh-keygen, picks a port, writes sshd_config into the given directory and launches sshd in
 * the foreground with its log on stderr, then polls that log until the server reports it is
 * listening. The stderr text builds up in m_log, which start and log() both append to, so nothing
 * read during startup is lost. connectionPids reads the server's child processes from /proc,
 * killConnections sends each SIGKILL, and the destructor does that before stopping the listener.
 */
#include "support/test_sshd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <csignal>
#include <unistd.h>

#include "support/test_support.h"
#include "util/app_process.h"

namespace pylon::test {

namespace {

using namespace std::chrono_literals;

const QString kSshd = QStringLiteral("/usr/sbin/sshd");

// Listening on port 0 makes the kernel choose an unused localhost port; the number is returned and
// the probe socket closes on return, leaving the port for sshd to bind.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

// Nothing to stop when start never ran or sshd already exited; otherwise the connection processes
// go first, then the listener gets ten seconds to quit before it is killed.
TestSshd::~TestSshd() {
  if (m_proc.state() == QProcess::NotRunning) return;
  killConnections();
  m_proc.terminate();
  if (!m_proc.waitForFinished(10000)) {
    m_proc.kill();
    m_proc.waitForFinished(5000);
  }
}

QString TestSshd::skipReason() {
  // Checked before the binary so a non-root run gets the root reason even where sshd is installed;
  // an empty string means the test may run.
  if (geteuid() != 0) return QStringLiteral("sshd needs root to start sessions; CI runs the tests as root");
  if (!QFileInfo(kSshd).isExecutable()) return kSshd + QStringLiteral(" is not installed");
  return {};
}

QString TestSshd::start(const QString& dir, const QString& authorizedKeys, const QString& remoteHome) {
  QDir().mkpath(QStringLiteral("/run/sshd"));  // privilege separation needs it
  const QString hostKey = dir + QStringLiteral("/ssh_host_ed25519_key");
  // Empty passphrase (-N "") and quiet mode, so ssh-keygen never prompts; a failure is returned as
  // text and sshd is not started.
  const Result made = await(AppProcess::run(
      AppArg::options({"-q", "-t", "ed25519", "-N", "", "-C", "test host", "-f", hostKey}), QStringLiteral("ssh-keygen")));
  if (!made) return QStringLiteral("host key: ") + made.toString();
  port = freePort();
  // StrictModes no keeps sshd from rejecting the test's temporary files over their ownership or
  // permissions; %1 is the port, and %2 to %4 take the host key, authorised-keys file and remote
  // home in that order.
  const QString config = writeTextFile(dir + QStringLiteral("/sshd_config"), QString(R"(Port %1
ListenAddress 127.0.0.1
HostKey %2
PidFile none
UsePAM no
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AuthorizedKeysFile %3
SetEnv HOME=%4
LogLevel VERBOSE
)")
                                                                                    .arg(port)
                                                                                    .arg(hostKey, authorizedKeys, remoteHome));
  // -D keeps sshd as the QProcess child instead of a daemon, and -e sends its log to stderr, where
  // the startup check and log() read it.
  m_proc.start(kSshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
  const bool listening = waitUntil(
      [&] {
        // The wait also ends when sshd exits, so the check after it must look for the listening
        // line again to tell success from an early exit.
        m_log += m_proc.readAllStandardError();
        return m_log.contains("Server listening on") || m_proc.state() == QProcess::NotRunning;
      },
      30s);
  if (!listening || !m_log.contains("Server listening on")) {
    return QStringLiteral("sshd did not start: ") + QString::fromUtf8(m_log);
  }
  return {};
}

QString TestSshd::log() {
  m_log += m_proc.readAllStandardError();
  return QString::fromUtf8(m_log);
}

// Linux lists a thread's children in /proc/<pid>/task/<tid>/children as space-separated numbers;
// the main thread's tid equals the pid. An unstarted process or unreadable file gives an empty
// list.
QList<qint64> TestSshd::connectionPids() const {
  const qint64 pid = m_proc.processId();
  if (pid <= 0) return {};
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (!children.open(QIODevice::ReadOnly)) return {};
  QList<qint64> pids;
  for (const QByteArray& word : children.readAll().split(' ')) {
    bool ok = false;
    const qint64 child = word.trimmed().toLongLong(&ok);
    // Words that do not parse, such as the empty one after a trailing space, are skipped.
    if (ok) pids << child;
  }
  return pids;
}

// Returns how many processes were signalled, so 0 means the server held no sessions.
int TestSshd::killConnections() {
  const QList<qint64> pids = connectionPids();
  for (qint64 pid : pids) ::kill(pid_t(pid), SIGKILL);
  return int(pids.size());
}

// Reading the config from /dev/null keeps the user's ssh configuration out; BatchMode stops any
// prompt, and an unchecked host key with a /dev/null known_hosts suits a key made fresh each run.
QString TestSshd::clientOptions() {
  return QStringLiteral(
      "-F /dev/null -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR");
}

}  // namespace pylon::test
