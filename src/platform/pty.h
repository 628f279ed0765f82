#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>

#include "util/result.h"

class QSocketNotifier;

namespace pylon {

class PtyExitWatch;
class PtyReader;

// A program running on a pseudo-terminal of its own.
//
// The program becomes the leader of a new session whose controlling terminal is the slave
// side; this object keeps the master side. Everything is driven by the event loop of the
// thread that owns the object, except reading: a thread of the Pty's own reads the master side
// and hands the output over in order (at most 64 KB per turn of the loop,
// so a flood never starves keys or painting). Queued input is written when the master is
// writable, and the exit is noticed through a process descriptor (pidfd), or a SIGCHLD
// self-pipe on kernels without one. Nothing polls, so an idle program costs no CPU, and no
// call ever blocks on the program.
//
//   Pty pty;
//   connect(&pty, &Pty::outputReceived, ...);   // raw bytes, as the program wrote them
//   connect(&pty, &Pty::exited, ...);           // after all output that was ready
//   Result r = pty.start({.program = "bash", .args = {"-l"}, .cols = 120, .rows = 40});
//   pty.write("ls\n");
//
// Only the program's own process is reaped (waitpid on its pid), so a Pty lives happily
// beside QProcess and anything else that starts children.
//
// Destroying the object (or close()) closes the master side: the kernel hangs the terminal
// up, which sends SIGHUP to the program. A program that survives that is still reaped when
// it ends, so it never lingers as a zombie. From inside the object's own signals, destroy it
// with deleteLater().
class Pty : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString program;           // a path, or a name looked up in the PATH of `environment`
    QStringList args;          // the arguments after the program name (argv[1] onwards)
    QString workingDirectory;  // empty: this process's current directory
    // Exactly the environment the program receives; nothing means this process's own.
    std::optional<QProcessEnvironment> environment;
    int cols = 80;
    int rows = 24;
  };

  explicit Pty(QObject* parent = nullptr);
  ~Pty() override;
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Starts the program; once per object. Succeeds with "app.pty.started" (data "pid") only
  // when the program is really running: a program that cannot be found or executed, or a
  // working directory that cannot be entered, fails with "app.pty.start_failed", and a
  // pseudo-terminal that cannot be made fails with "app.pty.create_failed". Either failure
  // carries a readable reason in data "cause" ("Failed to create PTY: ..." for the latter)
  // and leaves nothing running.
  Result start(const Options& options);

  // Queues bytes for the program and returns at once. Whatever the terminal does not take
  // now is written as soon as it is writable again, in order. Dropped after close() or
  // when the terminal has gone.
  void write(const QByteArray& data);
  // Bytes queued and not yet taken by the terminal.
  qint64 bytesToWrite() const;

  // New window size; the program gets SIGWINCH from the kernel. Ignored when not open.
  void resize(int cols, int rows);
  int cols() const { return m_cols; }
  int rows() const { return m_rows; }

  // The program's process id; 0 before a successful start.
  pid_t pid() const { return m_pid; }
  bool isRunning() const;
  // The process group in the terminal's foreground (a program the shell runs, or the shell
  // itself at its prompt); 0 when not open or unknown.
  pid_t foregroundProcessGroup() const;

  // Sends a signal to the program. False when there is no running program (also once it
  // has exited, so a recycled process id is never signalled) or the signal fails.
  bool kill(int signal);

  // Closes the master side. Output stops, queued input is dropped; the program gets SIGHUP
  // from the hang-up and its exit is still reported. Safe to call more than once.
  void close();
  bool isOpen() const { return m_master >= 0; }

  // After exited: the program's exit status, or 128 + the signal that ended it.
  int exitCode() const { return m_exitCode; }
  // After exited: the signal that ended the program, 0 when it exited by itself.
  int exitSignal() const { return m_exitSignal; }

  // Tests only: watch exits through the SIGCHLD self-pipe even where pidfd is available.
  static void forceSigchldWatchForTest(bool on);

 Q_SIGNALS:
  // Bytes the program wrote, in order. Chunks split wherever the kernel split them (a UTF-8
  // character may be cut in two).
  void outputReceived(const QByteArray& data);
  // Once, after the program has ended and the output it left in the terminal has been
  // delivered. exitCode as exitCode(): the status, or 128 + the signal.
  void exited(int exitCode);

 private:
  void onWritable();
  void postDelivery();
  void deliverOutput();
  void deliverAllRead();
  void markOutputGone();
  // Reads up to maxReads chunks here (the reading thread stopped); stops when nothing is
  // there or the terminal has gone.
  void readOutput(int maxReads);
  void flushQueue();
  void onProcessEnded(int status);
  void closeMaster();

  int m_master = -1;
  pid_t m_pid = 0;
  int m_cols = 80;
  int m_rows = 24;
  std::unique_ptr<PtyReader> m_reader;
  bool m_deliveredAny = false;  // for the start-up trace
  QSocketNotifier* m_writeNotifier = nullptr;
  QByteArray m_queue;  // input not yet taken by the terminal
  PtyExitWatch* m_exitWatch = nullptr;
  bool m_reaped = false;      // the process has ended and been reaped
  bool m_outputGone = false;  // the master reported the terminal gone (EIO)
  int m_exitCode = -1;
  int m_exitSignal = 0;
};

}  // namespace pylon
