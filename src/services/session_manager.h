#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "models/session_spec.h"
#include "models/workspace_model.h"
#include "services/terminal_session.h"

namespace pylon {

class ConfigService;

// The one owner of every terminal session, by id. Panes and tabs hold ids only; the window's
// tab model reaches the sessions through the PaneSessions side of this class.
class SessionManager : public QObject, public PaneSessions {
  Q_OBJECT

 public:
  explicit SessionManager(ConfigService& config, QObject* parent = nullptr);
  ~SessionManager() override;
  static SessionManager& instance();

  // Creates, registers and starts a session; callers make it active themselves.
  TerminalSession* createSession(const SessionSpec& spec);
  TerminalSession* getSession(const QString& id) const;
  TerminalSession* getActiveSession() const { return getSession(m_activeSessionId); }
  void setActiveSession(TerminalSession* session);
  const QString& activeSessionId() const { return m_activeSessionId; }
  // Removes and disposes the session; an unknown id does nothing.
  void closeSession(const QString& id);
  // PaneSessions, for the tab model.
  QString create(const SessionSpec& spec) override;
  void close(const QString& id) override { closeSession(id); }
  bool exists(const QString& id) const override { return getSession(id) != nullptr; }
  bool exited(const QString& id) const override;
  QString directoryOf(const QString& id) override;
  QString activeId() const override { return m_activeSessionId; }
  void setActive(const QString& id) override { setActiveSession(getSession(id)); }

  // Hangs every session up at once, waits out one shared grace period, kills what is left.
  QCoro::Task<void> shutdownGracefully();

  QStringList sessionIds() const { return m_order; }
  // Gives every open session the scrollback size of the current settings (RuntimeSettings).
  void applyScrollbackLimit();
  std::chrono::milliseconds resolveShutdownGraceTimeout() const;
  // Sessions created from now on start their programs at the first size their view gives
  // (at most this long after creation); the window turns this on, headless uses keep 0.
  void setWaitForFirstSize(std::chrono::milliseconds wait) { m_waitForFirstSize = wait; }
  // Starts the login shell a first pane in `startDir` would run, before any window exists, so
  // the shell reads its start files while the window is being built; `cols` x `rows` is a
  // guess, corrected when the pane has its size. The next session created takes it over when
  // it would start the same program the same way; otherwise the shell is hung up unused.
  void prestartLoginShell(const QString& startDir, int cols, int rows);
  // The early shell's process id while no session has taken it; 0 otherwise.
  qint64 prestartedShellPid() const { return m_prestarted ? qint64(m_prestarted->pid()) : 0; }
  // Tests only: a shorter grace period than the setting allows.
  void setGraceOverrideForTest(std::optional<std::chrono::milliseconds> grace) { m_graceOverride = grace; }

 private:
  QString generateSessionId();
  static QString composeInitCommand(const QString& initCommand);
  StartedProgram takePrestarted(const SessionSpec& spec);

  ConfigService& m_config;
  QHash<QString, TerminalSession*> m_sessions;  // owned (children of this object)
  QStringList m_order;                          // insertion order
  int m_counter = 0;
  QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
  QString m_activeSessionId;
  std::optional<std::chrono::milliseconds> m_graceOverride;
  std::chrono::milliseconds m_waitForFirstSize{0};
  QPointer<Pty> m_prestarted;
  Pty::Options m_prestartedOptions;
};

}  // namespace pylon
