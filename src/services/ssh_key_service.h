#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "util/result.h"

namespace pylon {

// The key pairs on the local disk that the key pickers offer. A key pair is two files in
// one directory: the private key under the key's name and the public key with ".pub"
// appended; the private key's path is the key's identity everywhere.
class SshKeyService {
 public:
  static SshKeyService& instance();

  // Private keys (files whose ".pub" half exists) directly in the application's keys
  // directory and in ~/.ssh: full paths, each once, in plain ascending text order. A
  // directory that does not exist adds nothing and is not created.
  QCoro::Task<QStringList> listKeys() const;
  // "app.ssh.keys.read" with data "value" = the trimmed public key text;
  // "app.ssh.keys.no_public_key" when the ".pub" file is missing; "app.ssh.keys.read_failed"
  // (data "cause") when it cannot be read, is not UTF-8 or holds only white space.
  QCoro::Task<Result> readPublicKey(QString privateKeyPath) const;

  // The private keys in one directory, unsorted.
  static QStringList scanDir(const QString& dir);
};

}  // namespace pylon
