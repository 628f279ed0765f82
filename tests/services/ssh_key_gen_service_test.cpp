/*
 * Checks the service that runs ssh-keygen to make a new key pair. A fixture points HOME at a
 * temporary directory and can put a shell script named ssh-keygen first on the PATH the service
 * sees. One such script is a wrapper that saves its arguments and environment to files and then
 * runs the real /usr/bin/ssh-keygen. The tests then check the files, modes and comment that come
 * out, that a passphrase never reaches argv, the environment or the log, and how missing, failing
 * or hanging programs are reported.
 */
#include "services/ssh_key_gen_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "util/app_env.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;
using test::LogCapture;
using test::readTextFile;
using test::writeTextFile;

QString mode(const QString& path) {
  // Qt keeps each permission group in its own hex digit, so masking and printing in base 16 gives
  // the usual octal-looking text: ReadUser|WriteUser (0x0600) plus ReadGroup (0x0040) plus
  // ReadOther (0x0004) prints "644".
  return QString::number(int(QFileInfo(path).permissions() & 0x0777), 16);  // Qt's owner/group/other digits
}

class SshKeyGenTest : public ::testing::Test {
 protected:
  SshKeyGenTest() { QDir().mkpath(binDir()); }

  QString binDir() const { return m_home.file("bin"); }
  // Puts a program named ssh-keygen first on the PATH that the service's child processes see.
  void installFakeKeygen(const QString& script) {
    const QString path = writeTextFile(binDir() + "/ssh-keygen", "#!/bin/sh\n" + script);
    // The script must be executable by the owner or the PATH lookup would not run it.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    AppEnv::setOverride("PATH", binDir() + ":" + qEnvironmentVariable("PATH"));
  }
  // The real ssh-keygen, behind a wrapper that records its arguments and environment.
  void recordRealKeygen() {
    // printf prints each argument on its own line, so an empty argument becomes an empty line. The
    // paths go in single quotes because they are substituted into shell text.
    installFakeKeygen(QString("printf '%s\\n' \"$@\" > '%1'\nenv > '%2'\nexec /usr/bin/ssh-keygen \"$@\"\n")
                          .arg(m_home.file("args"), m_home.file("env")));
  }
  // Splitting on newlines keeps empty arguments as empty entries, plus one empty entry after the
  // final newline.
  QStringList recordedArgs() const { return readTextFile(m_home.file("args")).split('\n'); }
  QString recordedEnv() const { return readTextFile(m_home.file("env")); }

  static Result keygen(const QStringList& args) {
    const Result r = test::await(AppProcess::run(AppArg::options(args), "ssh-keygen"));
    return r;
  }

  test::HomeOverride m_home;
  SshKeyGenService m_service;
};

TEST_F(SshKeyGenTest, RealKeysWithAndWithoutPassphrase) {
  recordRealKeygen();
  struct Case {
    SshKeyType type;
    QString name;
    QString passphrase;
    QString directory;  // empty: the keys directory
    QString fileName;
    const char* bits;
  };
  const QString custom = m_home.file("custom/nested");
  const Case cases[] = {
      {SshKeyType::ed25519, "my key (work)", "", "", "my-key-work", "256"},
      {SshKeyType::ed25519, "laptop", "correct horse battery staple", custom, "laptop", "256"},
      {SshKeyType::rsa, "rsa", QString::fromUtf8("pässphrase with 'quotes' & $HOME"), custom, "rsa", "4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    LogCapture log;
    const Result r = test::await(m_service.generate(c.name, c.passphrase, c.directory, c.type));
    ASSERT_EQ(r.code, "app.ssh.keygen.generated") << log.all().toStdString();
    // An empty directory argument means the service's default, which is ~/.pylon/keys under the
    // overridden HOME.
    const QString dir = c.directory.isEmpty() ? m_home.file(".pylon/keys") : c.directory;
    // The file name is derived from the display name, so "my key (work)" becomes "my-key-work".
    const QString key = dir + "/" + c.fileName;
    EXPECT_EQ(r.value(), key);
    EXPECT_EQ(mode(dir), "700");
    if (c.directory.isEmpty()) EXPECT_EQ(mode(m_home.file(".pylon")), "700");  // made on the key path
    EXPECT_EQ(mode(key), "600");
    EXPECT_EQ(mode(key + ".pub"), "644");
    const QString pub = readTextFile(key + ".pub").trimmed();
    EXPECT_TRUE(pub.endsWith(" " + c.fileName)) << pub.toStdString();  // the comment

    // The key opens with its passphrase, and only with it.
    const Result opened = keygen({"-y", "-P", c.passphrase, "-f", key});
    ASSERT_TRUE(opened.success) << opened.toString().toStdString();
    // ssh-keygen -y rebuilds the public key from the private one. Only the type and base64 fields
    // are compared, because the comment field may differ.
    EXPECT_EQ(opened.getText("stdout").section(' ', 0, 1), pub.section(' ', 0, 1));
    if (!c.passphrase.isEmpty()) EXPECT_FALSE(keygen({"-y", "-P", "wrong", "-f", key}).success);
    const Result info = keygen({"-l", "-f", key + ".pub"});
    // ssh-keygen -l prints the key size first, for example "256 SHA256:... comment (ED25519)".
    EXPECT_EQ(info.getText("stdout").section(' ', 0, 0), c.bits);

    // ssh-keygen's own argument list and environment never held the passphrase.
    const QStringList args = recordedArgs();
    EXPECT_EQ(args.mid(0, 2), QStringList({"-t", c.type == SshKeyType::rsa ? "rsa" : "ed25519"}));
    // A bit count is passed only for RSA keys, and the case table expects 4096 for them.
    EXPECT_EQ(args.contains("-b"), c.type == SshKeyType::rsa);
    if (c.passphrase.isEmpty()) {
      // Without a passphrase, -N is followed by an empty argument, which the wrapper records as an
      // empty line.
      EXPECT_EQ(args.mid(args.indexOf("-N"), 2), QStringList({"-N", ""}));
    } else {
      EXPECT_FALSE(args.contains("-N"));
      EXPECT_FALSE(args.join('\n').contains(c.passphrase));
      EXPECT_FALSE(recordedEnv().contains(c.passphrase));
      EXPECT_FALSE(log.all().contains(c.passphrase));
    }
  }
}

// Both refusals must happen before any process starts, which the missing args file proves.
TEST_F(SshKeyGenTest, InputThatStopsBeforeSshKeygenRuns) {
  recordRealKeygen();
  const QString dir = m_home.file("keys");
  writeTextFile(dir + "/taken", "private");
  writeTextFile(dir + "/taken.pub", "public");

  const Result exists = test::await(m_service.generate("taken", "", dir, SshKeyType::ed25519));
  EXPECT_EQ(exists.code, "app.ssh.keygen.key_exists");
  EXPECT_EQ(exists.value(), dir + "/taken");
  // An existing key is reported with its path, and neither half of it is overwritten.
  EXPECT_EQ(readTextFile(dir + "/taken"), "private");
  EXPECT_EQ(readTextFile(dir + "/taken.pub"), "public");

  const QString untouched = m_home.file("never-made");
  // A name made only of spaces, brackets, slashes and dots leaves nothing usable for a file name.
  // The target directory must not be created either.
  const Result invalid = test::await(m_service.generate(" ()/..", "", untouched, SshKeyType::ed25519));
  EXPECT_EQ(invalid.code, "app.ssh.keygen.name_invalid");
  EXPECT_FALSE(QFileInfo::exists(untouched));
  EXPECT_FALSE(QFileInfo::exists(m_home.file("args")));  // ssh-keygen never ran
}

TEST_F(SshKeyGenTest, MissingSshKeygen) {
  // The fixture constructor created binDir() and nothing was installed in it, so no ssh-keygen can
  // be found.
  AppEnv::setOverride("PATH", binDir());  // an empty directory
  LogCapture log;
  const Result r = test::await(m_service.generate("k", "secret", m_home.file("keys"), SshKeyType::ed25519));
  EXPECT_EQ(r.code, "app.ssh.keygen.ssh_keygen_missing");
  EXPECT_TRUE(log.all().contains("ssh-keygen not available"));
  EXPECT_FALSE(log.all().contains("secret"));
}

TEST_F(SshKeyGenTest, FailingOrHangingSshKeygen) {
  struct Case {
    const char* script;
    const char* logged;
  };
  const Case cases[] = {
      {"echo broken >&2; exit 1\n", "ssh-keygen failed (app.process.failed)"},
      {"echo $$ > \"$0.pid\"; exec sleep 100\n", "ssh-keygen failed (app.process.timed_out)"},
  };
  // A one-second limit makes the hanging script time out quickly.
  SshKeyGenService quick({.timeout = 1s});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    installFakeKeygen(c.script);
    LogCapture log;
    const Result r = test::await(quick.generate("k", "", m_home.file("keys"), SshKeyType::ed25519));
    EXPECT_EQ(r.code, "app.ssh.keygen.generate_failed");
    EXPECT_TRUE(log.all().contains(c.logged)) << log.all().toStdString();
  }
  const qint64 pid = readTextFile(binDir() + "/ssh-keygen.pid").trimmed().toLongLong();
  ASSERT_GT(pid, 0);
  // After a timeout the child must actually be stopped, not just abandoned.
  EXPECT_TRUE(test::waitUntil([&] { return !AppProcess::isProcessAlive(pid); }, 10s));
}

}  // namespace
}  // namespace pylon
