/*
 * Checks how the SSH service turns a saved host and the "ssh" configuration section into ssh
 * command lines, and how it stores, validates and removes hosts in that section. Each fixture has
 * its own ConfigService backed by a file under a temporary HOME, and the SshService reads settings
 * and hosts from it on every call. Some tests run the real sh and ssh (ssh -G resolves options
 * without connecting) to confirm that the produced arguments mean what is intended.
 */
#include "services/ssh_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "services/config_service.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"
#include "util/app_process.h"

namespace pylon {
namespace {

using namespace std::chrono_literals;

// Port 22 is the default, and for it connectSpec adds no -p.
SshHost makeHost(const QString& host, const QString& user = {}, int port = 22) {
  SshHost h;
  h.host = host;
  h.user = user;
  h.port = port;
  return h;
}

class SshServiceTest : public ::testing::Test {
 protected:
  SshServiceTest() {
    const QString p = m_home.file("cfg/app.json");
    // The lambda supplies the configuration file path. load() must run before the service reads
    // any section.
    m_config = std::make_unique<ConfigService>(ConfigService::Options{[p] { return p; }, 10ms});
    m_config->load();
    m_ssh = std::make_unique<SshService>(*m_config);
  }
  void setSsh(const char* key, const Json& value) { m_config->setSectionValue(key, "ssh", value); }
  Json storedHosts() const { return m_config->getSection("ssh")["hosts"]; }

  test::HomeOverride m_home;
  std::unique_ptr<ConfigService> m_config;
  std::unique_ptr<SshService> m_ssh;
};

TEST_F(SshServiceTest, ConnectionArguments) {
  SshHost deploy = makeHost("10.0.0.7", "deploy", 2222);
  deploy.forwardAgent = true;
  struct Case {
    const char* name;
    Json settings;  // section "ssh" values laid over the defaults
    SshHost host;
    QStringList args;
  };
  // The argument order is keep-alive options, then default_args, then -p, then -A, then the
  // user@host target. Ports 22, 0 and -1 all leave out -p.
  const std::vector<Case> cases = {
      {"defaults",
       Json::object(),
       deploy,
       {"-o", "ServerAliveInterval=60", "-o", "ServerAliveCountMax=3", "-p", "2222", "-A", "deploy@10.0.0.7"}},
      {"keep-alive off", {{"keep_alive", false}}, makeHost("h"), {"h"}},
      {"keep-alive off, default options first",
       {{"keep_alive", false}, {"default_args", "-o StrictHostKeyChecking=accept-new"}},
       makeHost("h", "u", 0),
       {"-o", "StrictHostKeyChecking=accept-new", "u@h"}},
      {"values below 1 replaced",
       {{"keep_alive_interval", 0}, {"keep_alive_count", -5}},
       makeHost("h"),
       {"-o", "ServerAliveInterval=60", "-o", "ServerAliveCountMax=3", "h"}},
      {"values as texts",
       {{"keep_alive", "true"}, {"keep_alive_interval", "15"}, {"keep_alive_count", 7.9}},
       makeHost("h"),
       {"-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=7", "h"}},
      {"keep-alive, then defaults, then the host's own",
       {{"default_args", R"(-o 'SetEnv=A=b c')"}},
       makeHost("h", "", -1),
       {"-o", "ServerAliveInterval=60", "-o", "ServerAliveCountMax=3", "-o", "SetEnv=A=b c", "h"}},
  };
  const Json defaults = m_config->getSection("ssh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the loaded defaults, so settings from an earlier case cannot leak into
    // it.
    m_config->setSection("ssh", defaults);
    for (const auto& [key, value] : c.settings.items()) setSsh(key.c_str(), value);
    const SessionSpec spec = m_ssh->connectSpec(c.host);
    EXPECT_EQ(spec.execArgs, c.args);
    EXPECT_EQ(spec.execProgram, "ssh");
    EXPECT_EQ(spec.title, c.host.label());
    SessionSpec rest = spec;
    rest.execArgs.clear();
    rest.execProgram.clear();
    rest.title.clear();
    EXPECT_EQ(rest, SessionSpec());  // no directory, init command or appearance
  }
}

TEST_F(SshServiceTest, KeyInstallationCommandQuotesTheKeyAsOneWord) {
  const QString key = "ssh-ed25519 AAAAC3Nza o'brien's key";
  const QString command = SshService::buildRemoteInstallCommand(key);
  // Each single quote inside the key is written as '\'' so the whole key stays one shell word.
  // sort -u removes a repeated line, which is why a second install adds nothing.
  EXPECT_EQ(command,
            R"(umask 077; mkdir -p ~/.ssh && printf '%s\n' 'ssh-ed25519 AAAAC3Nza o'\''brien'\''s key')"
            R"( >> ~/.ssh/authorized_keys && sort -u ~/.ssh/authorized_keys -o ~/.ssh/authorized_keys)"
            R"( && echo 'pylon: public key installed')");

  // The same command in a real POSIX shell, twice, into a home without ~/.ssh.
  QTemporaryDir remoteHome;
  for (int run = 0; run < 2; ++run) {
    // env sets HOME for sh only, so the ~ in the command resolves inside the temporary directory.
    std::vector<AppArg> args = {AppArg::option("HOME=" + remoteHome.path()), AppArg::option("sh"), AppArg::option("-c"),
                                AppArg::flagValue(command)};
    const Result r = test::await(AppProcess::run(std::move(args), "env"));
    ASSERT_TRUE(r.success) << r.toString().toStdString();
    EXPECT_EQ(r.getText("stdout"), "pylon: public key installed\n");
  }
  const QString file = remoteHome.filePath(".ssh/authorized_keys");
  // Two runs still leave one line, because sort -u drops the duplicate.
  EXPECT_EQ(test::readTextFile(file), key + "\n");
  // 0x0077 covers Qt's group and other digits. umask 077 must leave them all clear on both the
  // file and the directory.
  EXPECT_EQ((QFileInfo(file).permissions() & 0x0077).toInt(), 0);  // nothing for group or others
  EXPECT_EQ((QFileInfo(remoteHome.filePath(".ssh")).permissions() & 0x0077).toInt(), 0);
}

TEST_F(SshServiceTest, KeyInstallationTabCarriesOnlyTheHostsArguments) {
  setSsh("keep_alive", true);
  setSsh("default_args", "-o StrictHostKeyChecking=accept-new");
  SshHost h = makeHost("10.0.0.7", "deploy", 2222);
  h.name = "db";
  const SessionSpec spec = m_ssh->copyIdSpec(h, "ssh-ed25519 AAAA k");
  EXPECT_EQ(spec.execProgram, "ssh");
  EXPECT_EQ(spec.title, "copy-key: db");
  // The keep-alive and default_args settings are set above yet absent here: only the port, the
  // target and the remote command are passed.
  EXPECT_EQ(spec.execArgs,
            QStringList({"-p", "2222", "deploy@10.0.0.7", SshService::buildRemoteInstallCommand("ssh-ed25519 AAAA k")}));
}

TEST_F(SshServiceTest, SavingGivesAnIdAndReplacesInPlace) {
  const Result first = m_ssh->saveHost(makeHost("a.example", "deploy"));
  ASSERT_EQ(first.code, "app.ssh.host.saved");
  const QString id = first.value();
  // New ids are "ssh_" followed by 12 lowercase hex digits.
  EXPECT_TRUE(QRegularExpression("^ssh_[0-9a-f]{12}$").match(id).hasMatch()) << id.toStdString();
  ASSERT_TRUE(m_ssh->saveHost(makeHost("b.example")).success);

  std::vector<SshHost> hosts = m_ssh->getHosts();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].id, id);
  EXPECT_NE(hosts[1].id, id);
  // Saving with an id that is already stored replaces that entry and keeps its position and its
  // id.
  const Result edited = m_ssh->saveHost(hosts[0].copyWith({.name = "renamed"}));
  EXPECT_EQ(edited.value(), id);
  hosts = m_ssh->getHosts();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].name, "renamed");
  EXPECT_EQ(hosts[1].host, "b.example");

  // A host with an id that is not stored yet is added at the end.
  SshHost imported = makeHost("c.example");
  imported.id = "ssh_aaaaaaaaaaaa";
  ASSERT_TRUE(m_ssh->saveHost(imported).success);
  EXPECT_EQ(m_ssh->getHosts().back().id, "ssh_aaaaaaaaaaaa");
}

TEST_F(SshServiceTest, EveryHostIsRewrittenInItsStoredForm) {
  // Two stored entries share id ssh_1, one entry carries an unknown key, and one port is given as
  // text.
  setSsh("hosts", Json::parse(R"([
      {"id": "ssh_1", "host": "one", "extra_key": 1, "identity_file": "~/.ssh/id"},
      {"id": "ssh_2", "host": "two", "port": "2200"},
      {"id": "ssh_1", "host": "one-again"}])"));
  SshHost edited = m_ssh->getHosts()[0].copyWith({.host = "uno"});
  ASSERT_TRUE(m_ssh->saveHost(edited).success);
  const Json stored = storedHosts();
  ASSERT_EQ(stored.size(), 3u);
  // Both entries with the id are replaced; unknown keys are gone; the others keep their place.
  EXPECT_EQ(stored[0], edited.toMap());
  EXPECT_EQ(stored[2], edited.toMap());
  // A leading ~ in identity_file is stored as $HOME.
  EXPECT_EQ(stored[0]["identity_file"], "$HOME/.ssh/id");
  EXPECT_FALSE(stored[0].contains("extra_key"));
  // The text port "2200" comes back as a number. Each stored entry has exactly 9 keys.
  EXPECT_EQ(stored[1]["port"], 2200);
  EXPECT_EQ(stored[1].size(), 9u);
}

TEST_F(SshServiceTest, UnsafeHostsAreListedButNeverSaved) {
  // Entries that are not objects still appear in the list, each as a default SshHost. A port that
  // is not a number becomes 22.
  setSsh("hosts", Json::parse(R"([1, "text", null, {"id": "ssh_bad", "host": "-oProxyCommand=x", "port": "abc"}])"));
  const std::vector<SshHost> hosts = m_ssh->getHosts();
  ASSERT_EQ(hosts.size(), 4u);
  EXPECT_EQ(hosts[0], SshHost());
  EXPECT_EQ(hosts[3].host, "-oProxyCommand=x");
  EXPECT_EQ(hosts[3].port, 22);
  // A host starting with "-" could be read by ssh as an option, so it is not connectable.
  EXPECT_FALSE(hosts[3].isConnectable());

  const Json before = storedHosts();
  const Result r = m_ssh->saveHost(hosts[3].copyWith({.name = "edited"}));
  EXPECT_EQ(r.code, "app.ssh.host.invalid_host");
  // A user starting with "-" is refused in the same way, and a refused save leaves the stored list
  // as it was.
  EXPECT_EQ(m_ssh->saveHost(makeHost("ok.example", "-l")).code, "app.ssh.host.invalid_host");
  EXPECT_EQ(storedHosts(), before);

  // A "hosts" value that is not a list gives no hosts.
  setSsh("hosts", "not a list");
  EXPECT_TRUE(m_ssh->getHosts().empty());
}

TEST_F(SshServiceTest, Removing) {
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(m_ssh->saveHost(makeHost(name)).success);
  std::vector<SshHost> hosts = m_ssh->getHosts();
  EXPECT_EQ(m_ssh->removeHost(hosts[1]).code, "app.ssh.host.removed");
  hosts = m_ssh->getHosts();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[0].host, "a");
  EXPECT_EQ(hosts[1].host, "c");

  const Json before = storedHosts();
  // Removal matches by id. A host without one matches nothing and changes nothing.
  EXPECT_EQ(m_ssh->removeHost(makeHost("a")).code, "app.ssh.host.not_found");  // no id
  EXPECT_EQ(storedHosts(), before);
}

// ssh -G prints the options it would use for a connection, without connecting.
Json resolveWithSsh(const QStringList& args) {
  // -F /dev/null keeps the user's own ssh config out of the result.
  std::vector<AppArg> argv = AppArg::options(QStringList{"-G", "-F", "/dev/null"} + args);
  const Result r = test::await(AppProcess::run(std::move(argv), "ssh"));
  EXPECT_TRUE(r.success) << r.toString().toStdString();
  Json options = Json::object();
  for (const QString& line : r.getText("stdout").split('\n', Qt::SkipEmptyParts)) {
    const qsizetype space = line.indexOf(' ');
    const std::string key = line.left(space).toStdString();
    // ssh -G can print a key more than once. Only the first value is kept.
    if (!options.contains(key)) options[key] = line.mid(space + 1).toStdString();
  }
  return options;
}

TEST_F(SshServiceTest, RealSshReadsOurArgumentsAsIntended) {
  const QString identity = test::writeTextFile(m_home.file(".ssh/id_work"), "not a key");
  SshHost deploy = makeHost("10.0.0.7", "deploy", 2222);
  deploy.forwardAgent = true;
  SshHost tuned = makeHost("build-1.example", "ci.bot", 22);
  // $HOME in the identity path must reach ssh as the expanded path of the file written above.
  tuned.identityFile = "$HOME/.ssh/id_work";
  tuned.extraArgs = "-o ConnectTimeout=7";
  struct Case {
    const char* name;
    Json settings;
    SshHost host;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"design example", Json::object(), deploy,
       {{"user", "deploy"}, {"hostname", "10.0.0.7"}, {"port", "2222"}, {"forwardagent", "yes"},
        {"serveraliveinterval", "60"}, {"serveralivecountmax", "3"}}},
      {"identity, default and extra options",
       {{"keep_alive_interval", 15}, {"keep_alive_count", 5}, {"default_args", "-o StrictHostKeyChecking=accept-new"}},
       tuned,
       {{"user", "ci.bot"}, {"hostname", "build-1.example"}, {"port", "22"}, {"identityfile", identity.toStdString()},
        {"connecttimeout", "7"}, {"stricthostkeychecking", "accept-new"}, {"forwardagent", "no"},
        {"serveraliveinterval", "15"}, {"serveralivecountmax", "5"}}},
      {"IPv6 literal", {{"keep_alive", false}}, makeHost("[::1]", "root", 2200),
       {{"user", "root"}, {"hostname", "::1"}, {"port", "2200"}, {"serveraliveinterval", "0"}}},
  };
  const Json defaults = m_config->getSection("ssh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.host.isConnectable());
    m_config->setSection("ssh", defaults);
    for (const auto& [key, value] : c.settings.items()) setSsh(key.c_str(), value);
    const Json resolved = resolveWithSsh(m_ssh->connectSpec(c.host).execArgs);
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(resolved.value(key, ""), value) << key;
    // No argument may have turned on a proxy or local command.
    EXPECT_FALSE(resolved.contains("proxycommand"));
    EXPECT_FALSE(resolved.contains("localcommand"));
    EXPECT_EQ(resolved.value("permitlocalcommand", ""), "no");
  }
}

}  // namespace
}  // namespace pylon
