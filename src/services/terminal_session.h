#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "models/pane_appearance.h"
#include "platform/pty.h"

namespace pylon {

namespace vt {
class Terminal;
class ViewController;
}  // namespace vt

// A program started before the session that takes it over (see
// SessionManager::prestartLoginShell).
struct StartedProgram {
  Pty* pty = nullptr;
  QString workingDirectory;
};

// One running shell (or program) on a pseudo-terminal, with the terminal engine that keeps
// its screen and scrollback. It feeds the program's output into the engine and the engine's
// input (keys, pastes, replies) into the program, keeps the pseudo-terminal's size in step,
// follows the working directory (OSC 7) and the title, and notices when the program ends.
class TerminalSession : public QObject {
  Q_OBJECT

 public:
  struct Params {
    QString id;
    QString title;
    QString initCommand;
    QString startDir;
    PaneAppearance appearance;
    QString execProgram;
    QStringList execArgs;
  };
  explicit TerminalSession(Params params, QObject* parent = nullptr);
  ~TerminalSession() override;

  // Connects the engine's outgoing callbacks and starts the program, or takes `running` as
  // its program. With a wait, the program starts at the first size its view gives the
  // terminal (or when the wait runs out); a running one gets that size then. Either way the
  // init command is typed only then, so a program it starts never starts at 80x24 and is
  // resized while it sets up.
  void start(std::chrono::milliseconds waitForFirstSize = std::chrono::milliseconds(0),
             const StartedProgram& running = {});
  void spawnShell();
  // Ends the current program without waiting, clears the screen and scrollback, starts again
  // in the start directory.
  void restart();
  bool signalShell(int signal);
  // Hang-up, up to `grace` for the program to end, then SIGKILL; then dispose.
  QCoro::Task<void> terminateGracefully(std::chrono::milliseconds grace);
  void dispose();

  // How a pane's login shell starts in `startDir` (the home directory when that is empty or
  // gone): program, arguments, directory and environment; the size is left to the caller.
  static Pty::Options loginShellOptions(const QString& startDir);
  // Whether two starts run the same program the same way (size aside).
  static bool sameLaunch(const Pty::Options& a, const Pty::Options& b);

  // The directory of the last OSC 7 report in the text ("ESC ] 7 ; file://host/path" ended
  // by BEL or ST), percent escapes decoded; none when there is no usable report.
  static std::optional<QString> parseOsc7Dir(const QString& text);

  const QString& id() const { return m_id; }
  const QString& title() const { return m_title; }
  // The last directory known without asking the system (the start directory or an OSC 7
  // report).
  const QString& cwd() const { return m_cwd; }
  // The directory the pane is in now, for saving the workspace and starting panes beside it.
  // An OSC 7 report wins while the program has not changed directory since sending it; a
  // shell that sends none is asked through the system (its foreground program's directory,
  // else the shell's own). Updates cwd().
  const QString& currentDirectory();
  const QString& startDir() const { return m_startDir; }
  const QString& initCommand() const { return m_initCommand; }
  const QString& execProgram() const { return m_execProgram; }
  const QStringList& execArgs() const { return m_execArgs; }
  const PaneAppearance& appearance() const { return m_appearance; }
  void setAppearance(const PaneAppearance& appearance) { m_appearance = appearance; }
  bool exited() const { return m_exited; }
  // After exited(): the program's exit status, or 128 + the signal that ended it.
  int exitCode() const { return m_exitCode; }
  bool disposed() const { return m_disposed; }
  qint64 pid() const;

  vt::Terminal& emulator() { return *m_emulator; }
  // The most lines of scrollback the terminal keeps; fewer than it holds drops the oldest now.
  void setScrollbackLines(size_t lines);
  vt::ViewController& viewController() { return *m_viewController; }

  // A connection to a saved host, shown by this name. When ssh then ends with its own failure
  // status (255: connection lost or refused, host unreachable) the session keeps its pane and
  // offers to reconnect instead of ending it; with onAnyExit, whatever the status (a one-off
  // ssh command whose outcome must stay readable).
  void setReconnectName(const QString& name, bool onAnyExit = false) {
    m_reconnectName = name;
    m_reconnectOnAnyExit = onAnyExit;
  }
  const QString& reconnectName() const { return m_reconnectName; }
  // The connection dropped and the pane shows the reconnect line.
  bool awaitingReconnect() const { return m_awaitingReconnect; }
  // Starts the same program again in place: screen and scrollback stay.
  void reconnect();
  // ssh's exit status for a connection that failed or was lost.
  static constexpr int kSshConnectionFailed = 255;

  // Installed by the pane that shows the session.
  std::function<void()> onChanged;
  std::function<void()> onFindRequested;
  // The pane whose hooks are installed; a pane clears them only while it is still the owner.
  const void* hooksOwner = nullptr;

  // Typed input towards the program (what the engine sends); dropped when nothing runs.
  void onTerminalOutput(const std::string& data);

  // The poll interval of terminateGracefully's wait.
  static constexpr std::chrono::milliseconds kExitPoll{50};

 Q_SIGNALS:
  // The session is being deleted: its terminal and view controller go right after this.
  void terminalClosing();

 private:
  void connectEmulator();
  void disconnectEmulator();
  void startAtSize();
  void adoptPty(Pty* pty, const QString& workingDirectory);
  void typeInitCommand();
  void onTerminalResize(int cols, int rows);
  void onTitleChange(const std::string& title);
  void onCwdReport(const std::string& uri);
  void onShellExited(Pty* handle, int exitCode);
  void showReconnectLine();
  void notifyChanged();
  std::optional<QString> systemDirectory() const;
  void clearScreen();
  void releasePty();
  QCoro::Task<void> waitForExit(std::chrono::milliseconds grace);

  QString m_id;
  // Owned here alone; views that draw them let go on terminalClosing().
  std::unique_ptr<vt::Terminal> m_emulator;
  std::unique_ptr<vt::ViewController> m_viewController;
  QString m_initCommand;
  QString m_execProgram;
  QStringList m_execArgs;
  QString m_startDir;
  QString m_title;
  PaneAppearance m_appearance;
  QString m_cwd;
  bool m_cwdReported = false;          // m_cwd came from an OSC 7 report
  QString m_systemDirAtReport;         // what the system said when that report came
  bool m_exited = false;
  int m_exitCode = 0;
  QString m_reconnectName;
  bool m_reconnectOnAnyExit = false;
  bool m_awaitingReconnect = false;
  bool m_disposed = false;
  bool m_waitingForSize = false;
  QPointer<Pty> m_pty;
};

}  // namespace pylon
