#include "platform/pty.h"
#include "util/startup_trace.h"

#include "platform/pty_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#include <utmp.h>
#endif
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace pylon {

namespace {

constexpr int kReadChunk = 64 * 1024;
// Output handed to the receiver per turn of the event loop: a flooding program cannot starve
// the rest of the application (keys, painting, other panes).
constexpr qsizetype kDeliverPerTurn = 64 * 1024;
// Reads when the program has ended: what it left in the terminal, but no endless stream.
constexpr int kReadsAfterExit = 256;

bool g_forceSigchld = false;

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void setCloexec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int openPidfd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  if (g_forceSigchld) return -1;
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  Q_UNUSED(pid);
  return -1;
#endif
}

// The program's path: a name without a slash is looked up in the PATH that the program
// will get, not in ours. Empty when nothing executable is found.
QString resolveProgram(const QString& program, const QProcessEnvironment& env) {
  if (program.contains('/')) return program;
  QString path = env.value(QStringLiteral("PATH"));
  if (!env.contains(QStringLiteral("PATH"))) path = QStringLiteral("/usr/bin:/bin");
  for (const QString& dir : path.split(':', Qt::SkipEmptyParts)) {
    const QFileInfo candidate(dir + '/' + program);
    if (candidate.isFile() && candidate.isExecutable()) return candidate.filePath();
  }
  return {};
}

// What the child reports through the close-on-exec pipe when it cannot become the program.
struct ChildFailure {
  enum Stage : int { chdirFailed = 1, execFailed = 2 } stage;
  int error;
};

[[noreturn]] void childFail(int pipeFd, ChildFailure::Stage stage) {
  const ChildFailure failure{stage, errno};
  ssize_t ignored = ::write(pipeFd, &failure, sizeof failure);
  Q_UNUSED(ignored);
  ::_exit(127);
}

// Runs in the child between vfork and exec, in this process's memory: only async-signal-safe
// calls on data prepared before, and nothing written that the parent reads.
[[noreturn]] void execChild(int slave, int master, int pipeFd, const char* dir, const char* file,
                            char* const* argv, char* const* envp) {
  ::close(master);
  // New session with the terminal as its controlling terminal, and the standard streams on it.
  if (::login_tty(slave) != 0) childFail(pipeFd, ChildFailure::execFailed);
  // Signals that this process ignores or blocks must not stay so in the program. Every signal
  // is blocked until the handlers are reset: a handler of this process must never run here.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__linux__) && defined(SYS_close_range)
  // Descriptors this process opened without close-on-exec stay out of the program, except
  // the report pipe, which closes itself on exec.
  if (pipeFd > 3) ::syscall(SYS_close_range, 3u, unsigned(pipeFd - 1), 0u);
  ::syscall(SYS_close_range, unsigned(pipeFd + 1), ~0u, 0u);
#endif
  if (dir && ::chdir(dir) != 0) childFail(pipeFd, ChildFailure::chdirFailed);
  ::execve(file, argv, envp);
  childFail(pipeFd, ChildFailure::execFailed);
}

// NULL-terminated array of C strings over byte arrays that outlive it.
std::vector<char*> cStrings(QByteArrayList& items) {
  std::vector<char*> out;
  out.reserve(size_t(items.size()) + 1);
  for (QByteArray& item : items) out.push_back(item.data());
  out.push_back(nullptr);
  return out;
}

// ---- Exit through SIGCHLD (systems without pidfd) ------------------------------------------

class SigchldPipe {
 public:
  static SigchldPipe& instance() {
    static SigchldPipe pipe;
    return pipe;
  }
  void add(PtyExitWatch* watch) { m_watches.insert(watch); }
  void remove(PtyExitWatch* watch) { m_watches.remove(watch); }

 private:
  SigchldPipe();
  static void onSignal(int sig, siginfo_t* info, void* context);
  void onReadable();

  static inline int s_writeFd = -1;
  static inline struct sigaction s_previous {};
  int m_readFd = -1;
  QSocketNotifier* m_notifier = nullptr;
  QSet<PtyExitWatch*> m_watches;
};

}  // namespace

// Waits for one child to end without polling and reaps exactly that child.
class PtyExitWatch : public QObject {
 public:
  using Callback = std::function<void(int status)>;

  PtyExitWatch(pid_t pid, Callback callback, QObject* parent) : QObject(parent), m_pid(pid), m_callback(std::move(callback)) {
    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0) {
      setCloexec(m_pidfd);
      m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
      connect(m_notifier, &QSocketNotifier::activated, this, [this] { tryReap(); });
    } else {
      m_viaSigchld = true;
      SigchldPipe::instance().add(this);
      // The child may have ended before the watch existed; its signal is then already spent.
      QTimer::singleShot(0, this, [this] { tryReap(); });
    }
  }

  ~PtyExitWatch() override {
    if (m_viaSigchld) SigchldPipe::instance().remove(this);
    if (m_pidfd >= 0) ::close(m_pidfd);
  }

  // The owner is going away: reap the child quietly when it ends, then go too.
  void orphan() {
    setParent(nullptr);
    m_callback = [this](int) { deleteLater(); };
  }

  // Collects the child if it has ended; the callback is the last thing this does, because
  // the owner may go away inside it.
  void tryReap() {
    if (m_done) return;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return;  // still running (a SIGCHLD of some other child)
    if (r < 0) status = -1;  // somebody else reaped it; the status is lost
    m_done = true;
    if (m_notifier) m_notifier->setEnabled(false);
    if (m_viaSigchld) SigchldPipe::instance().remove(this);
    Callback callback = m_callback;
    callback(status);
  }

 private:
  pid_t m_pid;
  Callback m_callback;
  int m_pidfd = -1;
  QSocketNotifier* m_notifier = nullptr;
  bool m_viaSigchld = false;
  bool m_done = false;
};

namespace {

SigchldPipe::SigchldPipe() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  for (int fd : fds) {
    setCloexec(fd);
    setNonBlocking(fd);
  }
  m_readFd = fds[0];
  s_writeFd = fds[1];
  m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read);
  QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { onReadable(); });
  struct sigaction action {};
  action.sa_sigaction = &SigchldPipe::onSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGCHLD, &action, &s_previous);
}

void SigchldPipe::onSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const char byte = 1;
  ssize_t ignored = ::write(s_writeFd, &byte, 1);
  Q_UNUSED(ignored);
  errno = savedErrno;
  // Whoever had the signal before (another library reaping its own children) still gets it.
  if (s_previous.sa_flags & SA_SIGINFO) {
    if (s_previous.sa_sigaction) s_previous.sa_sigaction(sig, info, context);
  } else if (s_previous.sa_handler != SIG_DFL && s_previous.sa_handler != SIG_IGN) {
    s_previous.sa_handler(sig);
  }
}

void SigchldPipe::onReadable() {
  char buffer[256];
  while (::read(m_readFd, buffer, sizeof buffer) > 0) {
  }
  // A callback may end other watches: walk a copy and skip the ones that are gone.
  const QSet<PtyExitWatch*> watches = m_watches;
  for (PtyExitWatch* watch : watches) {
    if (m_watches.contains(watch)) watch->tryReap();
  }
}

}  // namespace

// ---- Pty ---------------------------------------------------------------------------------

Pty::Pty(QObject* parent) : QObject(parent) {}

Pty::~Pty() {
  closeMaster();
  if (m_exitWatch && !m_reaped) {
    m_exitWatch->orphan();
  } else {
    delete m_exitWatch;
  }
}

void Pty::forceSigchldWatchForTest(bool on) { g_forceSigchld = on; }

Result Pty::start(const Options& options) {
  const auto failed = [&](const QString& code, const QString& cause) {
    return Result::error(code, {.cause = cause, .data = Json{{"program", options.program.toStdString()}}});
  };
  const QString startFailed = QStringLiteral("app.pty.start_failed");
  if (m_pid != 0 || m_master >= 0) return failed(startFailed, QStringLiteral("already started"));
  if (options.program.isEmpty()) return failed(startFailed, QStringLiteral("no program given"));

  const QProcessEnvironment env = options.environment.value_or(QProcessEnvironment::systemEnvironment());
  const QString file = resolveProgram(options.program, env);
  if (file.isEmpty()) {
    return failed(startFailed, QStringLiteral("cannot run %1: %2").arg(options.program, errnoText(ENOENT)));
  }

  // Everything the child needs is built before the fork.
  QByteArrayList argvBytes{QFile::encodeName(options.program)};
  for (const QString& a : options.args) argvBytes << a.toLocal8Bit();
  QByteArrayList envBytes;
  for (const QString& e : env.toStringList()) envBytes << e.toLocal8Bit();
  std::vector<char*> argv = cStrings(argvBytes);
  std::vector<char*> envp = cStrings(envBytes);
  const QByteArray fileBytes = QFile::encodeName(file);
  const QByteArray dirBytes = QFile::encodeName(options.workingDirectory);

  m_cols = qMax(1, options.cols);
  m_rows = qMax(1, options.rows);
  struct winsize size {};
  size.ws_col = ushort(m_cols);
  size.ws_row = ushort(m_rows);
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    return failed(QStringLiteral("app.pty.create_failed"), QStringLiteral("Failed to create PTY: ") + errnoText(errno));
  }
  setCloexec(master);
  setCloexec(slave);
  // Line editing in the terminal counts UTF-8 characters, not bytes (erase removes a whole
  // character).
  struct termios attrs {};
  if (::tcgetattr(slave, &attrs) == 0) {
#ifdef IUTF8
    attrs.c_iflag |= IUTF8;
#endif
    ::tcsetattr(slave, TCSANOW, &attrs);
  }

  int report[2];
  if (::pipe(report) != 0) {
    const int err = errno;
    ::close(master);
    ::close(slave);
    return failed(QStringLiteral("app.pty.create_failed"), QStringLiteral("Failed to create PTY: ") + errnoText(err));
  }
  setCloexec(report[0]);
  setCloexec(report[1]);
  if (g_forceSigchld) SigchldPipe::instance();  // the handler must be in place before the child can end

  // vfork: the child borrows this process's memory until it execs, so a start copies no page
  // tables (milliseconds for a window's process with its libraries and scrollback). Signals
  // stay blocked across it, so none is handled in the child before its handlers are reset.
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::vfork();
  if (pid == 0) {
    ::close(report[0]);
    execChild(slave, master, report[1], dirBytes.isEmpty() ? nullptr : dirBytes.constData(), fileBytes.constData(),
              argv.data(), envp.data());
  }
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) {
    for (int fd : {master, slave, report[0], report[1]}) ::close(fd);
    return failed(QStringLiteral("app.pty.create_failed"), QStringLiteral("Failed to create PTY: ") + errnoText(forkError));
  }

  ::close(slave);
  ::close(report[1]);
  // The child either execs (the pipe closes unread) or reports why it could not; both
  // happen at once, so this short read is the start's only wait.
  ChildFailure failure{};
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == ssize_t(sizeof failure)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    const QString reason = errnoText(failure.error);
    return failed(startFailed, failure.stage == ChildFailure::chdirFailed
                                   ? QStringLiteral("cannot change to directory %1: %2").arg(options.workingDirectory, reason)
                                   : QStringLiteral("cannot run %1: %2").arg(options.program, reason));
  }

  m_pid = pid;
  m_master = master;
  setNonBlocking(m_master);
  m_reader = std::make_unique<PtyReader>(m_master, [this] { postDelivery(); });
  m_reader->start();
  m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
  m_writeNotifier->setEnabled(false);
  connect(m_writeNotifier, &QSocketNotifier::activated, this, &Pty::onWritable);
  m_exitWatch = new PtyExitWatch(pid, [this](int status) { onProcessEnded(status); }, this);
  StartupTrace::mark("program started");
  return Result::ok(QStringLiteral("app.pty.started"), Json{{"pid", qint64(pid)}});
}

bool Pty::isRunning() const { return m_pid > 0 && !m_reaped; }

pid_t Pty::foregroundProcessGroup() const {
  if (m_master < 0 || m_outputGone) return 0;
  const pid_t group = ::tcgetpgrp(m_master);
  return group > 0 ? group : 0;
}

void Pty::write(const QByteArray& data) {
  if (m_master < 0 || m_outputGone || data.isEmpty()) return;
  m_queue.append(data);
  flushQueue();
}

qint64 Pty::bytesToWrite() const { return m_queue.size(); }

void Pty::flushQueue() {
  while (!m_queue.isEmpty() && m_master >= 0) {
    const ssize_t n = ::write(m_master, m_queue.constData(), size_t(m_queue.size()));
    if (n > 0) {
      m_queue.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    m_queue.clear();  // the terminal has gone; nobody will read this
    break;
  }
  if (m_writeNotifier) m_writeNotifier->setEnabled(!m_queue.isEmpty());
}

void Pty::onWritable() { flushQueue(); }

void Pty::resize(int cols, int rows) {
  if (m_master < 0) return;
  m_cols = qMax(1, cols);
  m_rows = qMax(1, rows);
  struct winsize size {};
  size.ws_col = ushort(m_cols);
  size.ws_row = ushort(m_rows);
  ::ioctl(m_master, TIOCSWINSZ, &size);
}

bool Pty::kill(int signal) {
  if (!isRunning()) return false;
  return ::kill(m_pid, signal) == 0;
}

void Pty::close() { closeMaster(); }

void Pty::closeMaster() {
  if (m_master < 0) return;
  m_reader.reset();  // the reading thread ends before its descriptor closes
  delete m_writeNotifier;
  m_writeNotifier = nullptr;
  m_queue.clear();
  ::close(m_master);
  m_master = -1;
}

// Runs on the reading thread; the call itself runs on this object's thread. A call still queued
// when the object is destroyed is dropped with it.
void Pty::postDelivery() { QMetaObject::invokeMethod(this, &Pty::deliverOutput, Qt::QueuedConnection); }

void Pty::deliverOutput() {
  if (!m_reader) return;
  QPointer<Pty> self(this);
  const QByteArray bytes = m_reader->take(kDeliverPerTurn);
  if (!bytes.isEmpty()) {
    if (!std::exchange(m_deliveredAny, true)) StartupTrace::mark("first output");
    Q_EMIT outputReceived(bytes);
    if (!self || !m_reader) return;
  }
  if (m_reader->pending() > 0) return postDelivery();  // the rest after the loop's other work
  if (m_reader->gone()) markOutputGone();
}

// Everything the reading thread holds, at once (the program has ended; order matters more
// than turns of the loop now).
void Pty::deliverAllRead() {
  QPointer<Pty> self(this);
  while (m_reader && m_reader->pending() > 0) {
    const QByteArray bytes = m_reader->take(kDeliverPerTurn);
    Q_EMIT outputReceived(bytes);
    if (!self) return;
  }
}

// EIO (end of file on some systems): every slave side is closed. The master stays open for
// close(), but there is nothing more to read or write.
void Pty::markOutputGone() {
  m_outputGone = true;
  m_queue.clear();
  if (m_writeNotifier) m_writeNotifier->setEnabled(false);
}

void Pty::readOutput(int maxReads) {
  QPointer<Pty> self(this);
  // The kernel hands out a few kilobytes per read; reads are gathered into one chunk so the
  // receiver (the terminal engine) gets fewer, larger pieces.
  QByteArray chunk(kReadChunk, Qt::Uninitialized);
  qsizetype filled = 0;
  auto deliver = [&] {
    if (filled == 0) return;
    chunk.truncate(filled);
    Q_EMIT outputReceived(chunk);
    chunk = QByteArray(kReadChunk, Qt::Uninitialized);
    filled = 0;
  };
  for (int i = 0; i < maxReads * 4; ++i) {
    if (!self || m_master < 0 || m_outputGone) return;
    const ssize_t n = ::read(m_master, chunk.data() + filled, size_t(chunk.size() - filled));
    if (n > 0) {
      filled += n;
      if (filled == chunk.size()) deliver();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    deliver();
    if (!self) return;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    markOutputGone();
    return;
  }
  deliver();
}

void Pty::onProcessEnded(int status) {
  m_reaped = true;
  if (status == -1) {
    m_exitCode = -1;
  } else if (WIFSIGNALED(status)) {
    m_exitSignal = WTERMSIG(status);
    m_exitCode = 128 + m_exitSignal;
  } else {
    m_exitCode = WEXITSTATUS(status);
  }
  // Before a read says "nothing there", the kernel hands over data still in flight, so
  // this delivers everything the program wrote before it ended. (A process it left behind
  // may keep writing; that output keeps coming after exited.)
  QPointer<Pty> self(this);
  // The reading thread pauses so the last reads happen here, in order after what it read.
  const bool reading = m_reader && m_reader->running();
  if (m_reader) m_reader->stop();
  deliverAllRead();
  if (!self) return;
  readOutput(kReadsAfterExit);
  if (!self) return;
  if (reading && m_reader && !m_outputGone) m_reader->start();
  Q_EMIT exited(m_exitCode);
}

}  // namespace pylon
