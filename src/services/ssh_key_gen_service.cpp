/*
 * Generates SSH key pairs by running ssh-keygen on a pseudo-terminal of its own. generate cleans
 * the name, picks and creates the directory and refuses an existing private key. It then builds
 * the arguments with buildArgs and runs them through runKeygen, which answers the passphrase
 * prompts and waits for exit within the timeout. runKeygen's process codes are mapped to the
 * app.ssh.keygen codes, and the public key's permissions are set once that file exists.
 */
#include "services/ssh_key_gen_service.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QCoroSignal>
#include <csignal>
#include <optional>

#include "platform/pty.h"
#include "util/app_env.h"
#include "util/file_util.h"
#include "util/logger.h"
#include "util/secure_perms.h"

namespace pylon {

namespace {

const QString kProgram = QStringLiteral("ssh-keygen");

// ssh-keygen turns echo off before it prints a prompt, so the answer is never shown.
bool endsWithPassphrasePrompt(const QByteArray& output) {
  // Trimming lets a trailing space after the colon still match. For example, "Enter passphrase
  // (empty for no passphrase): " ends with ':' and contains "passphrase".
  const QString text = QString::fromUtf8(output).trimmed();
  return text.endsWith(':') && text.contains(QLatin1String("passphrase"), Qt::CaseInsensitive);
}

// Runs ssh-keygen on its own pseudo-terminal and types the passphrase at its prompts. The
// outcome codes are those of AppProcess::run: "app.process.ok", "app.process.tool_missing",
// "app.process.failed" (data "exit_code"), "app.process.timed_out".
QCoro::Task<Result> runKeygen(std::vector<AppArg> args, QString passphrase, std::chrono::milliseconds timeout) {
  const QString description = AppProcess::describe(args, kProgram);
  Pty pty;
  // Output since the last answer; it is cleared after each answer, so the next prompt is judged
  // alone.
  QByteArray sincePrompt;
  // At most two answers are given, the passphrase and its confirmation; a third prompt is left
  // unanswered.
  int answers = 0;
  const QByteArray answer = passphrase.toUtf8() + '\n';
  // The lambda captures locals by reference. The connection is tied to pty as its context, and pty
  // is destroyed with this frame.
  QObject::connect(&pty, &Pty::outputReceived, &pty, [&](const QByteArray& data) {
    sincePrompt += data;
    if (answers < 2 && endsWithPassphrasePrompt(sincePrompt)) {
      pty.write(answer);
      ++answers;
      sincePrompt.clear();
    } else if (sincePrompt.contains("Overwrite (y/n)?")) {
      pty.write("n\n");  // a key that appeared meanwhile stays as it is
      sincePrompt.clear();
    }
  });

  Pty::Options options;
  options.program = kProgram;
  options.args = AppProcess::toArgv(args);
  options.environment = AppEnv::readAll();
  const Result started = pty.start(options);
  if (!started) {
    Logger::error(QStringLiteral("cannot run %1: %2").arg(description, started.getText("cause")));
    // A start failure maps to tool_missing, which generate reports as ssh_keygen_missing; any
    // other code passes through with its data.
    const QString code = started.code == QLatin1String("app.pty.start_failed") ? QStringLiteral("app.process.tool_missing")
                                                                               : started.code;
    co_return Result::error(code, {.data = started.data});
  }

  // With a timeout, this resolves to an empty optional when exited does not fire in time.
  auto exitedInTime = qCoro(&pty, &Pty::exited, timeout);
  const std::optional<int> exitCode = co_await exitedInTime;
  if (!exitCode) {
    pty.kill(SIGKILL);  // reaped once it is gone, after this Pty
    // duration_cast truncates, so a timeout of 1500 ms is reported as 1 second.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    Logger::error(QStringLiteral("timed out after %1s: %2").arg(seconds).arg(description));
    co_return Result::error(QStringLiteral("app.process.timed_out"),
                            {.data = Json{{"program", kProgram.toStdString()}, {"timeout_sec", seconds}}});
  }
  if (*exitCode != 0) {
    Logger::error(QStringLiteral("failed (exit %1): %2").arg(*exitCode).arg(description));
    co_return Result::error(QStringLiteral("app.process.failed"),
                            {.data = Json{{"program", kProgram.toStdString()}, {"exit_code", *exitCode}}});
  }
  co_return Result::ok(QStringLiteral("app.process.ok"), Json{{"exit_code", 0}});
}

}  // namespace

SshKeyGenService::SshKeyGenService() : SshKeyGenService(Options{}) {}
SshKeyGenService::SshKeyGenService(Options options) : m_options(options) {}

SshKeyGenService& SshKeyGenService::instance() {
  static SshKeyGenService service;
  return service;
}

QString SshKeyGenService::directoryFor(SshKeyLocation location) {
  switch (location) {
    case SshKeyLocation::pylon: return FileUtil::resolveKeysDir();
    case SshKeyLocation::ssh: return FileUtil::resolveSshDir();
    case SshKeyLocation::custom: return {};
  }
  return {};
}

std::vector<AppArg> SshKeyGenService::buildArgs(SshKeyType type, const QString& privateKeyPath, const QString& comment,
                                                bool emptyPassphrase) {
  std::vector<AppArg> args;
  args.push_back(AppArg::option(QStringLiteral("-t")));
  // RSA keys get 4096 bits; ed25519 takes no size argument.
  if (type == SshKeyType::rsa) {
    args.push_back(AppArg::option(QStringLiteral("rsa")));
    args.push_back(AppArg::option(QStringLiteral("-b")));
    args.push_back(AppArg::option(QStringLiteral("4096")));
  } else {
    args.push_back(AppArg::option(QStringLiteral("ed25519")));
  }
  args.push_back(AppArg::option(QStringLiteral("-f")));
  args.push_back(AppArg::flagValue(privateKeyPath));
  if (emptyPassphrase) {
    args.push_back(AppArg::option(QStringLiteral("-N")));
    // An empty -N value stops ssh-keygen from asking for a passphrase at all.
    args.push_back(AppArg::secret(QString()));
  }
  args.push_back(AppArg::option(QStringLiteral("-C")));
  args.push_back(AppArg::flagValue(comment));
  // -q keeps ssh-keygen's own progress text out of the terminal output.
  args.push_back(AppArg::option(QStringLiteral("-q")));
  return args;
}

QCoro::Task<Result> SshKeyGenService::generate(QString name, QString passphrase, QString directory, SshKeyType type) {
  // The cleaned name is both the file name and the key comment. An empty result is refused before
  // anything touches the disk.
  const QString cleaned = FileUtil::sanitizeFileName(name);
  if (cleaned.isEmpty()) co_return Result::error(QStringLiteral("app.ssh.keygen.name_invalid"));
  // When no keys directory can be resolved either, generate fails with no_keys_dir.
  if (directory.isEmpty()) directory = FileUtil::resolveKeysDir();
  if (directory.isEmpty()) co_return Result::error(QStringLiteral("app.ssh.keygen.no_keys_dir"));

  // Every folder made on the way (~/.pylon itself included) is owner-only from the start.
  if (!QFileInfo(directory).isDir()) FileUtil::makePrivateDirs(directory);
  const QString privatePath = directory + '/' + cleaned;
  const QString publicPath = privatePath + QStringLiteral(".pub");
  // Only the private key path is checked before ssh-keygen runs.
  if (QFileInfo::exists(privatePath)) {
    co_return Result::error(QStringLiteral("app.ssh.keygen.key_exists"), {.data = Json{{"value", privatePath.toStdString()}}});
  }

  std::vector<AppArg> args = buildArgs(type, privatePath, cleaned, passphrase.isEmpty());
  const Result run = co_await runKeygen(std::move(args), passphrase, m_options.timeout);
  // tool_missing is checked before the general failure test, so a missing program gets its own
  // code; timeouts and non-zero exits both become generate_failed.
  if (run.code == QLatin1String("app.process.tool_missing")) {
    Logger::error(QStringLiteral("ssh-keygen not available"));
    co_return Result::error(QStringLiteral("app.ssh.keygen.ssh_keygen_missing"));
  }
  if (!run) {
    Logger::error(QStringLiteral("ssh-keygen failed (%1)").arg(run.code));
    co_return Result::error(QStringLiteral("app.ssh.keygen.generate_failed"));
  }
  // Reached only after a successful run, and only when the .pub file exists.
  if (QFileInfo::exists(publicPath)) co_await SecurePerms::setPublicFile(publicPath);
  co_return Result::ok(QStringLiteral("app.ssh.keygen.generated"), Json{{"value", privatePath.toStdString()}});
}

}  // namespace pylon
