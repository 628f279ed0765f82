#include "services/terminal_session.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <csignal>

#include "localization/app_localizations.h"
#include "platform/process_info.h"
#include "platform/pty.h"
#include "services/shell_integration.h"
#include "util/runtime_settings.h"
#include "terminal/terminal.h"
#include "terminal/view_controller.h"
#include "util/app_env.h"
#include "util/app_process.h"
#include "util/file_util.h"
#include "util/logger.h"

namespace pylon {

TerminalSession::TerminalSession(Params p, QObject* parent)
    : QObject(parent),
      m_id(std::move(p.id)),
      m_emulator(std::make_unique<vt::Terminal>(80, 24, static_cast<size_t>(RuntimeSettings::scrollbackLines))),
      m_initCommand(std::move(p.initCommand)),
      m_execProgram(std::move(p.execProgram)),
      m_execArgs(std::move(p.execArgs)),
      m_startDir(std::move(p.startDir)),
      m_title(std::move(p.title)),
      m_appearance(std::move(p.appearance)) {
  m_viewController = std::make_unique<vt::ViewController>(*m_emulator);
}

TerminalSession::~TerminalSession() {
  dispose();
  Q_EMIT terminalClosing();
}

void TerminalSession::setScrollbackLines(size_t lines) { m_emulator->setScrollbackLimit(lines); }

qint64 TerminalSession::pid() const { return m_pty ? qint64(m_pty->pid()) : 0; }

std::optional<QString> TerminalSession::systemDirectory() const {
  if (!m_pty || !m_pty->isRunning()) return std::nullopt;
  if (auto dir = ProcessInfo::workingDirectory(m_pty->foregroundProcessGroup())) return dir;
  return ProcessInfo::workingDirectory(m_pty->pid());
}

const QString& TerminalSession::currentDirectory() {
  const std::optional<QString> system = systemDirectory();
  if (!system) return m_cwd;
  // A report stays right until the program moves: remote shells (ssh) report directories
  // the local system cannot see, and their local process never changes directory.
  if (m_cwdReported && *system == m_systemDirAtReport) return m_cwd;
  m_cwdReported = false;
  if (*system != m_cwd) {
    m_cwd = *system;
    notifyChanged();
  }
  return m_cwd;
}

void TerminalSession::start(std::chrono::milliseconds waitForFirstSize, const StartedProgram& running) {
  connectEmulator();
  if (running.pty) adoptPty(running.pty, running.workingDirectory);
  if (waitForFirstSize.count() <= 0) {
    startAtSize();
    return;
  }
  m_waitingForSize = true;
  QTimer::singleShot(waitForFirstSize, this, [this] {
    if (std::exchange(m_waitingForSize, false)) startAtSize();
  });
}

// The terminal has its first size (or the wait for it ran out): the program starts now, or, when
// it already runs, learns the size before the init command is typed into it.
void TerminalSession::startAtSize() {
  if (!m_pty) {
    spawnShell();
    return;
  }
  m_pty->resize(m_emulator->cols(), m_emulator->rows());
  typeInitCommand();
}

void TerminalSession::connectEmulator() {
  m_emulator->onOutput = [this](std::string data) { onTerminalOutput(data); };
  m_emulator->onResize = [this](int cols, int rows) { onTerminalResize(cols, rows); };
  m_emulator->onTitle = [this](const std::string& title) { onTitleChange(title); };
  // The engine collects OSC 7 reports whole, also when one arrives split across two reads.
  m_emulator->onCwdReport = [this](const std::string& uri) { onCwdReport(uri); };
}

void TerminalSession::disconnectEmulator() {
  m_emulator->onOutput = nullptr;
  m_emulator->onResize = nullptr;
  m_emulator->onTitle = nullptr;
  m_emulator->onCwdReport = nullptr;
}

namespace {

// What every program of a pane starts with: the application's environment, a terminal type,
// and a UTF-8 locale when the desktop gave none (the shell would fall back to ASCII).
QProcessEnvironment programEnvironment() {
  QProcessEnvironment env = AppEnv::readAll();
  env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
  if (!env.contains(QStringLiteral("LANG"))) env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  return env;
}

QString usableStartDir(const QString& startDir) {
  return !startDir.isEmpty() && QFileInfo(startDir).isDir() ? startDir : FileUtil::resolveHomeDir();
}

}  // namespace

Pty::Options TerminalSession::loginShellOptions(const QString& startDir) {
  QProcessEnvironment env = programEnvironment();
  Pty::Options options;
  const QString shell = AppEnv::get(QStringLiteral("SHELL"));
  options.program = shell.isEmpty() ? QStringLiteral("/bin/bash") : shell;
  options.args = {QStringLiteral("-l")};
  if (RuntimeSettings::shellIntegration) {
    const ShellIntegration::Launch launch = ShellIntegration::loginShell(options.program, env);
    options.args = launch.args;
    env = launch.environment;
  }
  options.workingDirectory = usableStartDir(startDir);
  options.environment = env;
  return options;
}

bool TerminalSession::sameLaunch(const Pty::Options& a, const Pty::Options& b) {
  return a.program == b.program && a.args == b.args && a.workingDirectory == b.workingDirectory &&
         a.environment == b.environment;
}

void TerminalSession::spawnShell() {
  if (m_disposed) return;

  Pty::Options options;
  if (m_execProgram.isEmpty()) {
    options = loginShellOptions(m_startDir);
  } else {
    options.program = m_execProgram;
    options.args = FileUtil::escapeShellArgs(m_execArgs);
    options.workingDirectory = usableStartDir(m_startDir);
    options.environment = programEnvironment();
  }
  options.cols = m_emulator->cols();
  options.rows = m_emulator->rows();

  auto* pty = new Pty(this);
  const Result started = pty->start(options);
  if (!started.success) {
    // Shown in the pane, which stays open so the message can be read.
    const QString cause = started.getText("cause");
    Logger::error(QStringLiteral("terminal start failed: ") + cause);
    m_emulator->write(("\r\n[" + cause + "]\r\n").toStdString());
    delete pty;
    return;
  }
  adoptPty(pty, options.workingDirectory);
  typeInitCommand();
}

// Takes a started program into this session: its output goes to the engine, its exit ends it.
void TerminalSession::adoptPty(Pty* pty, const QString& workingDirectory) {
  pty->setParent(this);
  connect(pty, &Pty::outputReceived, this, [this, pty](const QByteArray& bytes) {
    if (pty == m_pty) m_emulator->write(std::string_view(bytes.constData(), size_t(bytes.size())));
  });
  connect(pty, &Pty::exited, this, [this, pty](int code) { onShellExited(pty, code); });
  m_pty = pty;
  m_cwd = workingDirectory;
  m_cwdReported = false;
  m_exited = false;
  m_exitCode = 0;
  // The reconnect line hid the cursor; the new program (after reconnect or restart) gets it back.
  if (std::exchange(m_awaitingReconnect, false)) m_emulator->write("\x1b[?25h");
}

void TerminalSession::typeInitCommand() {
  if (!m_execProgram.isEmpty() || !m_pty) return;
  const QString command = m_initCommand.trimmed();
  if (!command.isEmpty()) onTerminalOutput((command + QLatin1Char('\n')).toStdString());
}

void TerminalSession::onTerminalOutput(const std::string& data) {
  if (m_pty) m_pty->write(QByteArray(data.data(), qsizetype(data.size())));
}

void TerminalSession::onTerminalResize(int cols, int rows) {
  if (std::exchange(m_waitingForSize, false)) {
    startAtSize();  // at the size just given
    return;
  }
  if (m_pty) m_pty->resize(cols, rows);
}

void TerminalSession::onTitleChange(const std::string& title) {
  const QString text = QString::fromStdString(title).trimmed();
  if (text.isEmpty()) return;
  m_title = text;
  notifyChanged();
}

void TerminalSession::onCwdReport(const std::string& uri) {
  const auto dir = parseOsc7Dir(QStringLiteral("\x1b]7;") + QString::fromStdString(uri) + QLatin1Char('\x07'));
  if (!dir) return;
  m_cwdReported = true;
  m_systemDirAtReport = systemDirectory().value_or(QString());
  if (*dir == m_cwd) return;
  m_cwd = *dir;
  notifyChanged();
}

std::optional<QString> TerminalSession::parseOsc7Dir(const QString& text) {
  static const QRegularExpression report(QStringLiteral("\\x1b\\]7;file://[^/]*(/[^\\x07\\x1b]*)(?:\\x07|\\x1b\\\\)"));
  QString path;
  bool found = false;
  auto it = report.globalMatch(text);
  while (it.hasNext()) {
    path = it.next().captured(1);
    found = true;
  }
  if (!found || path.isEmpty()) return std::nullopt;
  // A malformed escape keeps the path as it came.
  static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
  if (path.contains(badEscape)) return path;
  const QByteArray decoded = QByteArray::fromPercentEncoding(path.toUtf8());
  return QString::fromUtf8(decoded);
}

void TerminalSession::onShellExited(Pty* handle, int exitCode) {
  // The exit of a program that a restart replaced means nothing to this session.
  if (handle != m_pty || m_disposed) return;
  m_exited = true;
  m_exitCode = exitCode;
  if (!m_reconnectName.isEmpty() && (m_reconnectOnAnyExit || exitCode == kSshConnectionFailed)) showReconnectLine();
  notifyChanged();
}

// One dimmed line below the last output, on a line of its own.
void TerminalSession::showReconnectLine() {
  m_awaitingReconnect = true;
  const QString key = m_reconnectOnAnyExit ? QStringLiteral("app.ssh.rerun_prompt") : QStringLiteral("app.ssh.reconnect_prompt");
  const QString text = AppLocalizations::translate(key, Json{{"name", m_reconnectName.toStdString()}});
  std::string line = m_emulator->cursor().col > 0 ? "\r\n" : "";
  // Dimmed, and without a cursor: nothing is typed here until the next run.
  line += "\x1b[0;2m" + text.toStdString() + "\x1b[0m\x1b[?25l";
  m_emulator->write(line);
}

void TerminalSession::reconnect() {
  if (m_disposed || !m_awaitingReconnect) return;
  releasePty();
  m_emulator->write("\r\n");
  spawnShell();
  notifyChanged();
}

void TerminalSession::notifyChanged() {
  if (!m_disposed && onChanged) onChanged();
}

void TerminalSession::clearScreen() { m_emulator->write("\x1b[H\x1b[2J\x1b[3J"); }

bool TerminalSession::signalShell(int signal) {
  if (!m_pty) return false;
  return AppProcess::signalPid(m_pty->pid(), signal);
}

// Stops the old program's output at once; the object goes when the event loop is free (its
// own clean-up closes the terminal, which hangs the program up).
void TerminalSession::releasePty() {
  if (!m_pty) return;
  Pty* old = m_pty;
  m_pty = nullptr;
  old->disconnect(this);
  old->deleteLater();
}

void TerminalSession::restart() {
  if (m_disposed) return;
  if (m_pty && !m_exited) signalShell(SIGHUP);
  releasePty();
  clearScreen();
  spawnShell();
}

QCoro::Task<void> TerminalSession::waitForExit(std::chrono::milliseconds grace) {
  QPointer<TerminalSession> self(this);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (self && !m_exited && std::chrono::steady_clock::now() < deadline) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(kExitPoll);
    co_await timer;
  }
}

QCoro::Task<void> TerminalSession::terminateGracefully(std::chrono::milliseconds grace) {
  QPointer<TerminalSession> self(this);
  if (m_pty && !m_exited) {
    signalShell(SIGHUP);
    co_await waitForExit(grace);
    if (!self) co_return;
    if (!m_exited) signalShell(SIGKILL);
  }
  dispose();
}

void TerminalSession::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  disconnectEmulator();
  onChanged = nullptr;
  onFindRequested = nullptr;
  // A program that has already ended is never signalled (its id may belong to another).
  if (m_pty && !m_exited) signalShell(SIGHUP);
  releasePty();
  m_viewController->clearSelection();
  m_viewController->clearHighlights();
}

}  // namespace pylon
