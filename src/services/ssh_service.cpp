/*
 * Keeps the saved SSH hosts as a JSON array under Settings::sshHosts and turns a host into ssh
 * sessions. getHosts parses that array afresh on every call; saveHost and removeHost read it
 * through getHosts, rebuild the whole array and hand it to writeHosts, which replaces the stored
 * value. connectSpec and copyIdSpec only assemble argument lists and leave running them to whoever
 * takes the SessionSpec.
 */
#include "services/ssh_service.h"

#include <QRandomGenerator>

#include "services/config_service.h"
#include "util/clock.h"
#include "util/shell_quote.h"
#include "util/utils.h"

namespace pylon {

namespace {
const QString kProgram = QStringLiteral("ssh");
}  // namespace

SshService::SshService(ConfigService& config) : m_config(config) {}

SshService& SshService::instance() {
  static SshService service(ConfigService::instance());
  return service;
}

std::vector<SshHost> SshService::getHosts() const {
  std::vector<SshHost> hosts;
  for (const Json& entry : m_config.get(Settings::sshHosts)) {
    hosts.push_back(SshHost::fromMap(Utils::parseMap(entry)));
  }
  return hosts;
}

QString SshService::generateHostId() {
  // The seed joins the time in microseconds with a random number, and its hash follows the ssh_
  // prefix.
  const quint32 random = QRandomGenerator::global()->bounded(quint32(1) << 31);  // 0 to 2^31 - 1
  const QString seed = QStringLiteral("ssh_%1_%2").arg(Clock::nowMicros()).arg(random);
  return QStringLiteral("ssh_") + Utils::generateHash(seed);
}

Result SshService::saveHost(const SshHost& input) {
  if (!input.isConnectable()) return Result::error(QStringLiteral("app.ssh.host.invalid_host"));
  SshHost host = input;
  if (host.id.isEmpty()) host = host.copyWith({.id = generateHostId()});

  // Every host is written back through toMap, so the stored form is always the current one.
  Json list = Json::array();
  bool replaced = false;
  // Every saved entry whose id matches is replaced by the new host where it stood; when none
  // matches, the host goes to the end.
  for (const SshHost& saved : getHosts()) {
    if (saved.id == host.id) {
      list.push_back(host.toMap());
      replaced = true;
    } else {
      list.push_back(saved.toMap());
    }
  }
  if (!replaced) list.push_back(host.toMap());
  writeHosts(list);
  return Result::ok(QStringLiteral("app.ssh.host.saved"), Json{{"value", host.id.toStdString()}});
}

Result SshService::removeHost(const SshHost& host) {
  Json kept = Json::array();
  bool found = false;
  for (const SshHost& saved : getHosts()) {
    // Matches on id alone and drops every entry with that id; the host's other fields are not
    // compared.
    if (saved.id == host.id) {
      found = true;
    } else {
      kept.push_back(saved.toMap());
    }
  }
  if (!found) return Result::error(QStringLiteral("app.ssh.host.not_found"));
  writeHosts(kept);
  return Result::ok(QStringLiteral("app.ssh.host.removed"));
}

void SshService::writeHosts(const Json& list) { m_config.set(Settings::sshHosts, list); }

QStringList SshService::keepAliveArgs(qint64 count, qint64 interval) {
  // Example: count 0 and interval 30 give ServerAliveInterval=30 and ServerAliveCountMax=3.
  if (interval < 1) interval = 60;
  if (count < 1) count = 3;
  return {QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=%1").arg(interval), QStringLiteral("-o"),
          QStringLiteral("ServerAliveCountMax=%1").arg(count)};
}

SessionSpec SshService::connectSpec(const SshHost& host) const {
  std::vector<AppArg> args;
  // The argument list is built in this order: keep-alive options when enabled, then the configured
  // default options split by tokenizeArgs, then the host's own arguments last.
  if (m_config.get(Settings::sshKeepAlive)) {
    const qint64 count = m_config.get(Settings::sshKeepAliveCount);
    const qint64 interval = m_config.get(Settings::sshKeepAliveInterval);
    for (const AppArg& a : AppArg::options(keepAliveArgs(count, interval))) args.push_back(a);
  }
  const QString defaults = m_config.get(Settings::sshDefaultArgs);
  for (const AppArg& a : AppArg::options(Utils::tokenizeArgs(defaults))) args.push_back(a);
  for (const AppArg& a : host.buildArgs()) args.push_back(a);

  SessionSpec spec;
  spec.title = host.label();
  spec.execProgram = kProgram;
  spec.execArgs = AppProcess::toArgv(args);
  return spec;
}

QString SshService::buildRemoteInstallCommand(const QString& publicKey) {
  // umask 077 keeps a newly made ~/.ssh and authorized_keys owner-only; printf '%s\n' writes the
  // quoted key as plain data, and sort -u then drops a line that was already there, which also
  // leaves the file sorted.
  return QStringLiteral("umask 077; mkdir -p ~/.ssh && printf '%s\\n' ") +
         ShellQuote::quote(ShellDialect::posix, publicKey) +
         QStringLiteral(
             " >> ~/.ssh/authorized_keys && sort -u ~/.ssh/authorized_keys -o ~/.ssh/authorized_keys"
             " && echo 'pylon: public key installed'");
}

SessionSpec SshService::copyIdSpec(const SshHost& host, const QString& publicKey) const {
  std::vector<AppArg> args = host.buildArgs();
  // The install command goes after all of the host's arguments, as the final argument.
  args.push_back(AppArg::option(buildRemoteInstallCommand(publicKey)));
  SessionSpec spec;
  spec.title = QStringLiteral("copy-key: ") + host.label();
  spec.execProgram = kProgram;
  spec.execArgs = AppProcess::toArgv(args);
  return spec;
}

}  // namespace pylon
