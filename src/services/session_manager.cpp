/*
 * Keeps every terminal session in a hash by id, plus a list of ids in creation order, and serves
 * both the window code and the tab model's PaneSessions calls from these two containers.
 * createSession numbers, names and registers a session before starting it, and hands it the login
 * shell that prestartLoginShell may have started earlier. takePrestarted clears that shell on
 * every call, so only the next session created can take it. closeSession and shutdownGracefully
 * remove sessions from both containers; shutdown hangs all sessions up together and then waits for
 * each.
 */
#include "services/session_manager.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include "services/config_service.h"
#include "services/terminal_session.h"
#include "util/clock.h"
#include "util/runtime_settings.h"
#include "util/utils.h"

namespace pylon {

SessionManager::SessionManager(ConfigService& config, QObject* parent) : QObject(parent), m_config(config) {}

SessionManager::~SessionManager() {
  // Runs before QObject deletes the child sessions, so each session still registered is disposed
  // while it is alive.
  for (TerminalSession* s : std::as_const(m_sessions)) s->dispose();
}

SessionManager& SessionManager::instance() {
  static SessionManager manager(ConfigService::instance());
  return manager;
}

QString SessionManager::generateSessionId() {
  const qint64 micros = Clock::nowMicros();  // read before the random number is drawn
  // bounded(2147483648u) draws from 0 to 2^31-1. The counter, the time and this number together
  // feed the hash, so two sessions created in the same microsecond still differ by counter.
  const quint32 random = m_random.bounded(2147483648u);
  return QStringLiteral("sess_") +
         Utils::generateHash(QStringLiteral("pylon_%1_%2_%3").arg(m_counter).arg(micros).arg(random));
}

QString SessionManager::composeInitCommand(const QString& initCommand) { return initCommand.trimmed(); }

TerminalSession* SessionManager::createSession(const SessionSpec& spec) {
  // The counter rises before the id and the default title are made, so the first session is titled
  // "Term #1" and its id seed uses 1.
  ++m_counter;
  TerminalSession::Params params;
  params.id = generateSessionId();
  params.title = spec.title.isEmpty() ? QStringLiteral("Term #%1").arg(m_counter) : spec.title;
  params.initCommand = composeInitCommand(spec.initCommand);
  params.startDir = spec.cwd;
  params.appearance = spec.appearance;
  params.execProgram = spec.execProgram;
  params.execArgs = spec.execArgs;
  auto* session = new TerminalSession(std::move(params), this);
  // Registered before start, so getSession finds it from here on.
  m_sessions.insert(session->id(), session);
  m_order << session->id();
  // takePrestarted runs for every session, so the first session created either takes the early
  // shell or hangs it up.
  session->start(m_waitForFirstSize, takePrestarted(spec));
  return session;
}

void SessionManager::prestartLoginShell(const QString& startDir, int cols, int rows) {
  // A second call while an early shell waits does nothing; the first shell keeps its size and
  // directory.
  if (m_prestarted) return;
  Pty::Options options = TerminalSession::loginShellOptions(startDir);
  options.cols = cols;
  options.rows = rows;
  auto* pty = new Pty(this);
  if (!pty->start(options).success) {
    delete pty;  // the session starts its own and shows why it cannot
    return;
  }
  m_prestarted = pty;
  // Kept so that takePrestarted can compare them with the launch a session would make.
  m_prestartedOptions = options;
}

// Only the first session may take the early shell: by the time a later one starts, the early
// shell would have sat unseen, and its start files would have run long before the pane's.
StartedProgram SessionManager::takePrestarted(const SessionSpec& spec) {
  Pty* pty = m_prestarted.data();
  // Cleared before any check, so whatever the outcome, no later session sees this shell.
  m_prestarted.clear();
  // Null when no shell was started or the Pty object is already gone, which the QPointer tracks.
  if (!pty) return {};
  // A session with its own program never takes the shell. Otherwise the options a login shell in
  // spec.cwd would get are compared with the early shell's.
  const bool same = spec.execProgram.isEmpty() &&
                    TerminalSession::sameLaunch(TerminalSession::loginShellOptions(spec.cwd), m_prestartedOptions);
  if (!same) {
    pty->close();  // hangs the shell up; its exit is reaped by the object before it goes
    pty->deleteLater();
    return {};
  }
  // Handed over together with the directory the early shell was started in.
  return {pty, m_prestartedOptions.workingDirectory};
}

TerminalSession* SessionManager::getSession(const QString& id) const { return m_sessions.value(id, nullptr); }

void SessionManager::setActiveSession(TerminalSession* session) {
  // A null session leaves the id unchanged. closeSession never clears this id either, so
  // getActiveSession returns null after the active session is closed.
  if (session) m_activeSessionId = session->id();
}

void SessionManager::closeSession(const QString& id) {
  // take removes and returns the entry, or null for an unknown id.
  TerminalSession* session = m_sessions.take(id);
  if (!session) return;
  m_order.removeAll(id);
  session->dispose();
  session->deleteLater();
}

void SessionManager::applyScrollbackLimit() {
  for (TerminalSession* session : std::as_const(m_sessions))
    session->setScrollbackLines(static_cast<size_t>(RuntimeSettings::scrollbackLines));
}

QString SessionManager::create(const SessionSpec& spec) { return createSession(spec)->id(); }

bool SessionManager::exited(const QString& id) const {
  const TerminalSession* session = getSession(id);
  return session && session->exited();
}

QString SessionManager::directoryOf(const QString& id) {
  TerminalSession* session = getSession(id);
  return session ? session->currentDirectory() : QString();
}

std::chrono::milliseconds SessionManager::resolveShutdownGraceTimeout() const {
  if (m_graceOverride) return *m_graceOverride;
  const qint64 seconds = m_config.get(Settings::shutdownGraceSeconds);
  // A setting under 1 falls back to 10 seconds: 0 or -5 gives 10 s, and 30 gives 30 s. The test
  // override skips this check.
  return std::chrono::seconds(seconds < 1 ? 10 : seconds);
}

QCoro::Task<void> SessionManager::shutdownGracefully() {
  const auto grace = resolveShutdownGraceTimeout();
  QList<QPointer<TerminalSession>> sessions;
  // QPointer copies in creation order, so a session deleted while the terminations run reads as
  // null afterwards.
  for (const QString& id : std::as_const(m_order)) sessions << m_sessions.value(id);
  // Every session gets its hang-up now; they share one grace period.
  std::vector<QCoro::Task<void>> terminations;
  for (const auto& s : sessions) terminations.push_back(s->terminateGracefully(grace));
  for (auto& t : terminations) co_await t;
  for (const auto& s : sessions) {
    // Only sessions still alive are queued for deletion; both containers are cleared in every
    // case.
    if (s) s->deleteLater();
  }
  m_sessions.clear();
  m_order.clear();
}

}  // namespace pylon
