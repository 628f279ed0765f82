#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "models/session_spec.h"
#include "models/ssh_host.h"
#include "util/result.h"

namespace pylon {

class ConfigService;

// The saved SSH hosts and the ssh command lines built from them. Hosts are always read from
// and written to the configuration store (section "ssh", key "hosts"), never cached.
//
// A connection is a SessionSpec that runs the system's ssh on a pane's pseudo-terminal.
// The specs trust their caller to have run host.checkEndpointIsSafe() first: the endpoint is
// the one positional value of the command line.
class SshService {
 public:
  explicit SshService(ConfigService& config);
  static SshService& instance();

  // Every stored host in stored order; a malformed entry reads with defaults.
  std::vector<SshHost> getHosts() const;
  // Adds the host (giving it an id when it has none) or replaces the saved host(s) with its
  // id in place. "app.ssh.host.saved" with data "value" = the id; a host that fails the
  // endpoint check gives "app.ssh.host.invalid_host" and nothing is written.
  Result saveHost(const SshHost& host);
  // "app.ssh.host.removed", or "app.ssh.host.not_found" with nothing written.
  Result removeHost(const SshHost& host);

  // A tab that connects: keep-alive options, the configured default options, the host's.
  SessionSpec connectSpec(const SshHost& host) const;
  // A tab that installs a public key on the host (no keep-alive, no default options).
  SessionSpec copyIdSpec(const SshHost& host, const QString& publicKey) const;
  // The remote shell command that appends the key to ~/.ssh/authorized_keys once.
  static QString buildRemoteInstallCommand(const QString& publicKey);
  // -o ServerAliveInterval=<interval> -o ServerAliveCountMax=<count>; values below 1 give
  // 60 and 3.
  static QStringList keepAliveArgs(qint64 count, qint64 interval);

  static QString generateHostId();

 private:
  void writeHosts(const Json& list);

  ConfigService& m_config;
};

}  // namespace pylon
