#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "util/app_process.h"
#include "util/json.h"
#include "util/result.h"

namespace pylon {

// A saved SSH connection. Stored in the configuration (section "ssh", "hosts") as an object
// with the nine keys below, in this order; the identity file is stored with "$HOME" in
// place of the home directory, so the file still points into the home of another account.
struct SshHost {
  QString id;            // "id": "ssh_" + 12 hex digits once saved; empty before
  QString name;          // "name": optional display name
  QString user;          // "user": empty means ssh's own default
  QString host;          // "host": host name, IPv4 address or bracketed IPv6 literal
  int port = 22;         // "port"
  QString identityFile;  // "identity_file": private key for -i; empty means none
  QString extraArgs;     // "extra_args": further ssh options as one command-line text
  QString profileId;     // "profile_id": carried through unchanged
  bool forwardAgent = false;  // "forward_agent": adds -A

  // The fields copyWith may replace (profileId is always kept).
  struct Changes {
    std::optional<QString> id, name, user, host;
    std::optional<int> port;
    std::optional<QString> identityFile, extraArgs;
    std::optional<bool> forwardAgent;
  };

  // Forgiving read of one stored object: wrong or missing values give the defaults, unknown
  // keys are ignored, nothing is validated (an unsafe host is still listed).
  static SshHost fromMap(const Json& map);
  Json toMap() const;
  SshHost copyWith(const Changes& changes) const;

  QString displayEndpoint() const;  // user@host, or host when there is no user
  // The endpoint as ssh takes it on its command line: like displayEndpoint, but an IPv6
  // literal without its brackets (ssh would look "[::1]" up as a host name).
  QString sshDestination() const;
  QString label() const;            // name, or the endpoint when there is no name
  bool isConnectable() const { return checkEndpointIsSafe().success; }

  // The host and user end up on the ssh command line: only a plain host name, a bracketed
  // IPv6 literal and a conservative user name pass. "app.ssh.host.empty",
  // "app.ssh.host.unsafe_endpoint" (data "host", "reason"), "app.ssh.host.unsafe_user"
  // (data "user", "reason") or "app.ssh.host.valid".
  Result checkEndpointIsSafe() const;
  static bool isValidHostName(const QString& text);

  // This host's part of the ssh command line: -p, -i, -A, the extra options, and last
  // sshDestination (the only positional value).
  std::vector<AppArg> buildArgs() const;

  bool operator==(const SshHost&) const = default;
};

}  // namespace pylon
