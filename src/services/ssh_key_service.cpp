/*
 * Finds SSH key pairs on disk and reads their public halves. listKeys gathers the application's
 * keys directory and ~/.ssh, runs scanDir on each and merges the results; readPublicKey takes one
 * of those private-key paths and reads the sibling .pub file. The service keeps no state between
 * calls.
 */
#include "services/ssh_key_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "util/file_util.h"
#include "util/logger.h"

namespace pylon {

SshKeyService& SshKeyService::instance() {
  static SshKeyService service;
  return service;
}

QStringList SshKeyService::scanDir(const QString& dir) {
  QStringList keys;
  const QDir d(dir);
  if (dir.isEmpty() || !d.exists()) return keys;
  for (const QString& name : d.entryList(QDir::Files | QDir::Hidden)) {
    const QString path = d.filePath(name);
    // A name counts as a private key when it does not end in .pub and name + .pub is a regular
    // file: with id_ed25519 and id_ed25519.pub present, only id_ed25519 is listed, and a file with
    // no .pub partner is skipped.
    if (!path.endsWith(QLatin1String(".pub")) && QFileInfo(path + QStringLiteral(".pub")).isFile()) keys << path;
  }
  return keys;
}

QCoro::Task<QStringList> SshKeyService::listKeys() const {
  QStringList dirs;
  const QString keysDir = FileUtil::resolveKeysDir();
  if (!keysDir.isEmpty()) dirs << keysDir;
  const QString home = FileUtil::resolveHomeDir();
  if (!home.isEmpty()) dirs << home + QStringLiteral("/.ssh");

  QStringList keys;
  for (const QString& dir : dirs) keys << scanDir(dir);
  // Drops repeats when both directories are the same path, then sorts by QString's case-sensitive
  // code-unit order, so "/k/Z" comes before "/k/a".
  keys.removeDuplicates();
  std::sort(keys.begin(), keys.end());
  co_return keys;
}

QCoro::Task<Result> SshKeyService::readPublicKey(QString privateKeyPath) const {
  const QString path = privateKeyPath + QStringLiteral(".pub");
  if (!QFileInfo::exists(path)) co_return Result::error(QStringLiteral("app.ssh.keys.no_public_key"));

  QString error;
  const std::optional<QByteArray> bytes = FileUtil::readFile(path, error);
  QString text;
  if (bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder(*bytes);
    if (decoder.hasError()) error = QStringLiteral("not valid UTF-8");
  }
  if (!error.isEmpty()) {
    Logger::error(QStringLiteral("cannot read public key ") + path, error);
    co_return Result::error(QStringLiteral("app.ssh.keys.read_failed"), {.cause = error});
  }
  text = text.trimmed();
  if (text.isEmpty()) co_return Result::error(QStringLiteral("app.ssh.keys.read_failed"));
  co_return Result::ok(QStringLiteral("app.ssh.keys.read"), Json{{"value", text.toStdString()}});
}

}  // namespace pylon
