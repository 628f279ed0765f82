#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <vector>

#include "util/app_process.h"
#include "util/result.h"

namespace pylon {

enum class SshKeyType { ed25519, rsa };

// Where a new key is written: the application's keys directory, ~/.ssh, or a directory the
// user picks.
enum class SshKeyLocation { pylon, ssh, custom };

// Makes key pairs with the system's ssh-keygen.
//
// A passphrase never appears on ssh-keygen's command line (where every local user could
// read it in the process list), in its environment or in a log line: ssh-keygen runs on a
// pseudo-terminal of its own and the passphrase is typed at its two prompts, with echo off
// as ssh-keygen sets it. Only the empty passphrase is given as the argument of -N, so there
// is then no prompt at all.
class SshKeyGenService {
 public:
  struct Options {
    std::chrono::milliseconds timeout = AppProcess::kDefaultTimeout;
  };

  SshKeyGenService();
  explicit SshKeyGenService(Options options);
  static SshKeyGenService& instance();

  // Writes <directory>/<cleaned name> and its ".pub" (mode 644), the cleaned name as the
  // comment; an empty directory means the application's keys directory, which is created
  // owner-only when missing. "app.ssh.keygen.generated" with data "value" = the private key
  // path, or one of "app.ssh.keygen.name_invalid", "app.ssh.keygen.no_keys_dir",
  // "app.ssh.keygen.key_exists" (data "value"; nothing is overwritten),
  // "app.ssh.keygen.ssh_keygen_missing", "app.ssh.keygen.generate_failed".
  QCoro::Task<Result> generate(QString name, QString passphrase, QString directory, SshKeyType type);

  // ssh-keygen's arguments. With an empty passphrase "-N" "" comes after the path;
  // otherwise there is no -N and ssh-keygen asks.
  static std::vector<AppArg> buildArgs(SshKeyType type, const QString& privateKeyPath, const QString& comment,
                                       bool emptyPassphrase);
  // The directory of a location; empty for custom (the caller has the chosen one).
  static QString directoryFor(SshKeyLocation location);

 private:
  Options m_options;
};

}  // namespace pylon
