/*
 * Checks how the key service lists private keys and reads public keys. Listing looks in ~/.ssh and
 * in the keys directory under the application base directory. Reading takes the first non-blank
 * line of the key's .pub file.
 */
#include "services/ssh_key_service.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/file_fixtures.h"
#include "support/test_support.h"
#include "util/app_env.h"

namespace pylon {
namespace {

using test::writeTextFile;

TEST(SshKeyServiceTest, ListsPrivateKeysWithAPublicHalfFromBothDirectories) {
  test::HomeOverride home;
  // A base directory that sorts after ~/.ssh: the list is one sequence, not grouped.
  AppEnv::setOverride("PYLON_APP_BASE_DIR", home.file("zz-base"));
  const QString ssh = home.file(".ssh");
  const QString keys = home.file("zz-base/keys");
  // Only files with a .pub sibling count. known_hosts, config, a lone id_rsa, a lone only.pub, and
  // keys in subdirectories such as sub/deep are all left out.
  for (const QString& f : {ssh + "/id_ed25519", ssh + "/id_ed25519.pub", ssh + "/id_rsa", ssh + "/known_hosts",
                           ssh + "/config", ssh + "/authorized_keys", ssh + "/sub/deep", ssh + "/sub/deep.pub",
                           keys + "/alpha", keys + "/alpha.pub", keys + "/Beta", keys + "/Beta.pub",
                           keys + "/only.pub"}) {
    writeTextFile(f, "x");
  }
  QDir().mkpath(ssh + "/dir.pub");  // a directory is not a public key
  writeTextFile(ssh + "/dir", "x");

  const QStringList listed = test::await(SshKeyService::instance().listKeys());
  // The list is sorted by full path as one sequence, and uppercase sorts before lowercase, so Beta
  // precedes alpha.
  EXPECT_EQ(listed, QStringList({ssh + "/id_ed25519", keys + "/Beta", keys + "/alpha"}));
}

TEST(SshKeyServiceTest, MissingDirectoriesAddNothingAndAreNotCreated) {
  test::HomeOverride home;
  writeTextFile(home.file(".ssh/k"), "x");
  writeTextFile(home.file(".ssh/k.pub"), "x");
  const QStringList listed = test::await(SshKeyService::instance().listKeys());
  EXPECT_EQ(listed, QStringList{home.file(".ssh/k")});
  // With no base directory override, the keys directory is looked for under ~/.pylon, and looking
  // does not create it.
  EXPECT_FALSE(QFileInfo::exists(home.file(".pylon/keys")));
}

TEST(SshKeyServiceTest, ReadingPublicKeys) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray pub;  // the .pub contents; empty: no .pub file
    const char* code;
    const char* value;
  };
  // Leading blank lines and surrounding whitespace are trimmed. A missing .pub file and a .pub
  // that is unreadable, blank or not UTF-8 give different codes.
  const Case cases[] = {
      {"key with trailing lines", "\n  ssh-ed25519 AAAAC3 me@host\n\n", "app.ssh.keys.read", "ssh-ed25519 AAAAC3 me@host"},
      {"missing", "", "app.ssh.keys.no_public_key", ""},
      {"blank lines only", "\n \n\t\n", "app.ssh.keys.read_failed", ""},
      {"not UTF-8", "ssh-ed25519 AAAA \xff\xfe", "app.ssh.keys.read_failed", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own key path, so a .pub written for one case cannot be seen by the next.
    const QString key = dir.filePath(QString::number(i++));
    if (!c.pub.isEmpty()) {
      QFile f(key + ".pub");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.pub);
    }
    const Result r = test::await(SshKeyService::instance().readPublicKey(key));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.value(), c.value);
  }
  // A directory named like the .pub file cannot be read as text. The failure must carry a
  // non-empty cause.
  QDir().mkpath(dir.filePath("d.pub"));
  const Result unreadable = test::await(SshKeyService::instance().readPublicKey(dir.filePath("d")));
  EXPECT_EQ(unreadable.code, "app.ssh.keys.read_failed");
  EXPECT_FALSE(unreadable.getText("cause").isEmpty());
}

}  // namespace
}  // namespace pylon
