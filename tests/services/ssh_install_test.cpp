// Installs a public key on a real sshd on 127.0.0.1 with the ssh command line the copy-key
// tab runs, on a pseudo-terminal like the tab's.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/pty.h"
#include "services/config_service.h"
#include "services/ssh_key_gen_service.h"
#include "services/ssh_key_service.h"
#include "services/ssh_service.h"
#include "support/file_fixtures.h"
#include "support/test_sshd.h"
#include "support/test_support.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;
using test::readTextFile;
using test::writeTextFile;

using test::TestSshd;

// exitCode stays -1 unless the pty reports an exit.
struct PtyRun {
  int exitCode = -1;
  QByteArray output;
};

// The connections use the pty as context, so they end with it when this function returns. A run
// that passes 60 s is killed and counted as a failure.
PtyRun runOnPty(const SessionSpec& spec) {
  Pty pty;
  PtyRun run;
  bool done = false;
  QObject::connect(&pty, &Pty::outputReceived, &pty, [&](const QByteArray& data) { run.output += data; });
  QObject::connect(&pty, &Pty::exited, &pty, [&](int code) {
    run.exitCode = code;
    done = true;
  });
  const Result started = pty.start({.program = spec.execProgram, .args = spec.execArgs});
  EXPECT_TRUE(started.success) << started.toString().toStdString();
  if (started && !test::waitUntil([&] { return done; }, 60s)) {
    ADD_FAILURE() << "ssh did not finish: " << run.output.data();
    pty.kill(SIGKILL);
  }
  return run;
}

TEST(SshInstallTest, CopyKeyTabInstallsTheKeyOnceOnARealHost) {
  // The test is skipped where TestSshd reports it cannot run.
  if (const QString skip = TestSshd::skipReason(); !skip.isEmpty()) GTEST_SKIP() << skip.toStdString();

  test::HomeOverride home;
  SshKeyGenService keygen;
  const QString keys = home.file("keys");
  const Result client = test::await(keygen.generate("client", "", keys, SshKeyType::ed25519));
  const Result fresh = test::await(keygen.generate("fresh", "", keys, SshKeyType::ed25519));
  ASSERT_TRUE(client.success && fresh.success);
  const Result clientPub = test::await(SshKeyService::instance().readPublicKey(client.value()));
  const Result freshPub = test::await(SshKeyService::instance().readPublicKey(fresh.value()));
  ASSERT_TRUE(clientPub.success && freshPub.success);
  // A comment with single quotes must reach the remote file as it is.
  const QString newKey = freshPub.value() + " o'brien's 'laptop'";

  // The client key is pre-authorised; the remote home starts without ~/.ssh.
  const QString authorized = writeTextFile(home.file("auth/authorized_keys"), clientPub.value() + "\n");
  const QString remoteHome = home.file("remote");
  QDir().mkpath(remoteHome);
  TestSshd sshd;
  const QString problem = sshd.start(home.path(), authorized, remoteHome);
  ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

  const QString cfg = home.file("cfg/app.json");
  ConfigService config(ConfigService::Options{[cfg] { return cfg; }, 10ms});
  config.load();
  SshService service(config);
  SshHost host;
  // The login user is the effective local user running the test.
  host.user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
  host.host = "127.0.0.1";
  host.port = sshd.port;
  host.identityFile = client.value();
  // The test's own options: no user configuration, no questions, no known_hosts.
  host.extraArgs = TestSshd::clientOptions();
  ASSERT_TRUE(host.isConnectable());
  const SessionSpec spec = service.copyIdSpec(host, newKey);

  // Running the tab's command twice must succeed and report installation both times, yet leave the
  // key in the file once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const PtyRun run = runOnPty(spec);
    EXPECT_EQ(run.exitCode, 0) << run.output.data() << "\n" << sshd.log().toStdString();
    EXPECT_TRUE(run.output.contains("pylon: public key installed")) << run.output.data();
  }
  const QStringList lines = readTextFile(remoteHome + "/.ssh/authorized_keys").split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines, QStringList{newKey});
  // The 0077 mask checks that .ssh grants no permissions to group or others.
  EXPECT_EQ((QFileInfo(remoteHome + "/.ssh").permissions() & 0x0077).toInt(), 0);
}

}  // namespace
}  // namespace pylon
