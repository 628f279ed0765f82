#pragma once

#include <QWidget>
#include <functional>

#include "models/ssh_host.h"

class QToolButton;

namespace pylon {

// One saved SSH host in a list: its label, the endpoint below it in small muted text (unless
// the label is the endpoint), and
// connect, edit and remove buttons that hand the host to their handlers.
class SshHostRow : public QWidget {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void(const SshHost&)> connect;
    std::function<void(const SshHost&)> edit;
    std::function<void(const SshHost&)> remove;
  };

  SshHostRow(SshHost host, Handlers handlers, QWidget* parent = nullptr);

  const SshHost& host() const { return m_host; }
  QToolButton* button(const char* name) const;

 private:
  SshHost m_host;
  Handlers m_handlers;
};

}  // namespace pylon
