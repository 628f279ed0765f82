/*
 * Tests SshHost: an endpoint check that classifies host and user as empty, valid or unsafe with a
 * result code and data, and forgiving reading of stored maps. It also covers the stored form with
 * nine keys in a fixed order, labels, copyWith, and the ssh argument list with the kind of each
 * argument. isConnectable is checked to agree with a valid result in every endpoint case. Tests
 * involving identity files use HomeOverride so that $HOME expands to, and is written back from, a
 * known directory.
 */
#include "models/ssh_host.h"

#include <gtest/gtest.h>

#include "support/file_fixtures.h"

namespace pylon {
namespace {

SshHost hostAt(const QString& host, const QString& user = {}) {
  SshHost h;
  h.host = host;
  h.user = user;
  return h;
}

// Joins count labels of length letters with dots, using a, b, c and so on, so labels(3, 63) is 3 ×
// 63 + 2 = 191 characters long.
QString labels(int count, int length) {
  QStringList parts;
  for (int i = 0; i < count; ++i) parts << QString(length, QChar('a' + i % 26));
  return parts.join('.');
}

TEST(SshHostTest, EndpointCheck) {
  struct Case {
    QString host;
    QString user;
    const char* code;
  };
  const QString ok = "app.ssh.host.valid";
  const QString badHost = "app.ssh.host.unsafe_endpoint";
  const QString badUser = "app.ssh.host.unsafe_user";
  // A hostname is letters, digits and inner hyphens, at most 63 characters per label and 253 in
  // total. Underscores, a trailing dot, empty labels, spaces, a trailing line feed and non-ASCII
  // are refused. IPv6 passes only in brackets with up to 45 characters inside and no zone suffix.
  // A user may not start with "-", contain spaces, "@", line feeds or non-ASCII, or exceed 64
  // characters.
  const std::vector<Case> cases = {
      {"", "", "app.ssh.host.empty"},
      {"", "-oProxyCommand=x", "app.ssh.host.empty"},  // the host is looked at first
      {"10.0.0.7", "", "app.ssh.host.valid"},
      {"a-b.c", "", "app.ssh.host.valid"},
      {"localhost", "deploy.bot-1", "app.ssh.host.valid"},
      {"[::1]", "", "app.ssh.host.valid"},
      {"[::ffff:10.0.0.7]", "root", "app.ssh.host.valid"},
      {"-oProxyCommand=x", "", "app.ssh.host.unsafe_endpoint"},
      {"-a.b", "", "app.ssh.host.unsafe_endpoint"},
      {"a-.b", "", "app.ssh.host.unsafe_endpoint"},
      {"my_host", "", "app.ssh.host.unsafe_endpoint"},
      {"example.com.", "", "app.ssh.host.unsafe_endpoint"},
      {"a..b", "", "app.ssh.host.unsafe_endpoint"},
      {"fe80::1", "", "app.ssh.host.unsafe_endpoint"},
      {"[fe80::1%eth0]", "", "app.ssh.host.unsafe_endpoint"},
      {"[:]", "", "app.ssh.host.unsafe_endpoint"},
      {"host name", "", "app.ssh.host.unsafe_endpoint"},
      {"example.com\n", "", "app.ssh.host.unsafe_endpoint"},  // "$" alone would allow a final line feed
      {QString::fromUtf8("bücher.de"), "", "app.ssh.host.unsafe_endpoint"},
      {labels(1, 63), "", "app.ssh.host.valid"},
      {labels(1, 64), "", "app.ssh.host.unsafe_endpoint"},
      {labels(3, 63) + "." + QString(61, 'x'), "", "app.ssh.host.valid"},            // 253 characters
      {labels(3, 63) + "." + QString(62, 'x'), "", "app.ssh.host.unsafe_endpoint"},  // 254 characters
      {"[" + QString(45, '1') + "]", "", "app.ssh.host.valid"},
      {"[" + QString(46, '1') + "]", "", "app.ssh.host.unsafe_endpoint"},
      {"h", "-l", "app.ssh.host.unsafe_user"},
      {"h", "-oProxyCommand=x", "app.ssh.host.unsafe_user"},
      {"h", "de ploy", "app.ssh.host.unsafe_user"},
      {"h", "root\n", "app.ssh.host.unsafe_user"},
      {"h", "a@b", "app.ssh.host.unsafe_user"},
      {"h", QString::fromUtf8("ünal"), "app.ssh.host.unsafe_user"},
      {"h", QString(64, 'u'), "app.ssh.host.valid"},
      {"h", QString(65, 'u'), "app.ssh.host.unsafe_user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(("host=" + c.host + " user=" + c.user).toStdString());
    const SshHost h = hostAt(c.host, c.user);
    // The check looks at the host before the user, so an empty host reports empty even when the
    // user is also unsafe.
    const Result r = h.checkEndpointIsSafe();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(h.isConnectable(), r.code == ok);
    // An unsafe result carries the refused value and a fixed reason text as named data, which
    // callers can read with getText.
    if (r.code == badHost) {
      EXPECT_EQ(r.getText("host"), c.host);
      EXPECT_EQ(r.getText("reason"), "not a valid hostname");
    }
    if (r.code == badUser) {
      EXPECT_EQ(r.getText("user"), c.user);
      EXPECT_EQ(r.getText("reason"), "not a valid username");
    }
  }
  // The empty-host result carries no data at all.
  EXPECT_FALSE(hostAt("").checkEndpointIsSafe().data.has_value());
}

TEST(SshHostTest, ReadingStoredObjectsIsForgiving) {
  test::HomeOverride home;
  struct Case {
    const char* stored;
    int port;
  };
  // A text of digits is parsed, a fraction is cut to 2222, and a missing value, non-numeric text,
  // null or an array all fall back to port 22.
  const Case ports[] = {
      {R"({})", 22},
      {R"({"port": "2222"})", 2222},
      {R"({"port": "abc"})", 22},
      {R"({"port": 2222.9})", 2222},
      {R"({"port": null})", 22},
      {R"({"port": [2222]})", 22},
  };
  for (const Case& c : ports) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(SshHost::fromMap(Json::parse(c.stored)).port, c.port);
  }

  // "true" reads as true, the word "null" as empty, and the number 7 as the text "7". The unknown
  // key is ignored and $HOME in identity_file expands to the override.
  const SshHost h = SshHost::fromMap(Json::parse(R"({
      "forward_agent": "true", "name": "null", "user": 7, "host": "bad_host", "unknown": 1,
      "identity_file": "$HOME/.ssh/id_work", "extra_args": "-o X=1", "profile_id": "p1"})"));
  EXPECT_TRUE(h.forwardAgent);
  EXPECT_EQ(h.name, "");  // an empty word reads as empty
  EXPECT_EQ(h.user, "7");
  EXPECT_EQ(h.host, "bad_host");  // listed as stored, refused only when used
  EXPECT_EQ(h.identityFile, home.path() + "/.ssh/id_work");
  EXPECT_EQ(h.profileId, "p1");

  // Input that is not an object, including null, gives a default-constructed host.
  EXPECT_EQ(SshHost::fromMap(Json("not an object")), SshHost());
  EXPECT_EQ(SshHost::fromMap(nullptr), SshHost());
}

TEST(SshHostTest, StoredFormHasTheNineKeysInOrderAndAPortableIdentityFile) {
  test::HomeOverride home;
  SshHost h;
  h.id = "ssh_0123456789ab";
  h.name = "work";
  h.user = "deploy";
  h.host = "10.0.0.7";
  h.port = 2222;
  h.identityFile = home.path() + "/.ssh/id_work";
  h.extraArgs = "-o X=1";
  h.profileId = "p1";
  h.forwardAgent = true;
  // An identity file under home is written back as "$HOME/..." so the stored form does not depend
  // on one home path; the stored form reads back to an equal host.
  const Json map = h.toMap();
  EXPECT_EQ(dumpJson(map),
            R"({"id":"ssh_0123456789ab","name":"work","user":"deploy","host":"10.0.0.7","port":2222,)"
            R"("identity_file":"$HOME/.ssh/id_work","extra_args":"-o X=1","profile_id":"p1","forward_agent":true})");
  EXPECT_EQ(SshHost::fromMap(map), h);
  EXPECT_EQ(SshHost().toMap()["port"], 22);
}

TEST(SshHostTest, LabelsAndCopies) {
  // The label is the name when it is set, otherwise user@host, or the host alone; displayEndpoint
  // ignores the name.
  EXPECT_EQ(hostAt("10.0.0.7", "deploy").label(), "deploy@10.0.0.7");
  EXPECT_EQ(hostAt("10.0.0.7").label(), "10.0.0.7");
  SshHost named = hostAt("10.0.0.7", "deploy");
  named.name = "db";
  EXPECT_EQ(named.label(), "db");
  EXPECT_EQ(named.displayEndpoint(), "deploy@10.0.0.7");

  named.profileId = "p1";
  named.port = 2200;
  // copyWith changes only the named fields, so profileId and port carry over.
  const SshHost renamed = named.copyWith({.name = "db2"});
  SshHost expected = named;
  expected.name = "db2";
  EXPECT_EQ(renamed, expected);  // profileId and every other field kept
  // An explicitly empty user clears the field, while unnamed fields such as profileId are kept.
  const SshHost cleared = named.copyWith({.user = "", .forwardAgent = true});
  EXPECT_EQ(cleared.user, "");
  EXPECT_TRUE(cleared.forwardAgent);
  EXPECT_EQ(cleared.profileId, "p1");
}

TEST(SshHostTest, CommandLineArgumentsAndTheirKinds) {
  test::HomeOverride home;
  using K = AppArgKind;
  struct Case {
    const char* name;
    SshHost host;
    std::vector<AppArg> args;
  };
  SshHost full = hostAt("10.0.0.7", "deploy");
  full.port = 2222;
  full.identityFile = "$HOME/.ssh/id_work";
  full.forwardAgent = true;
  full.extraArgs = R"(-o "ProxyJump=jump host" -v)";
  SshHost port0 = hostAt("h");
  port0.port = 0;
  SshHost negative = hostAt("h");
  negative.port = -5;
  // -p is added only for a port other than 22, and ports 0 and -5 add none. -i gets the expanded
  // path and -A stands for agent forwarding. Extra arguments are split as a shell would, so the
  // quoted "ProxyJump=jump host" stays one argument. The user@host destination comes last as a
  // value.
  const std::vector<Case> cases = {
      {"everything",
       full,
       {{"-p", K::option},
        {"2222", K::flagValue},
        {"-i", K::option},
        {home.path() + "/.ssh/id_work", K::flagValue},
        {"-A", K::option},
        {"-o", K::option},
        {"ProxyJump=jump host", K::option},
        {"-v", K::option},
        {"deploy@10.0.0.7", K::value}}},
      {"port 22", hostAt("h"), {{"h", K::value}}},
      {"port 0", port0, {{"h", K::value}}},
      {"negative port", negative, {{"h", K::value}}},
      // ssh takes an IPv6 literal without brackets; with them it looks "[::1]" up as a name.
      {"IPv6 literal", hostAt("[::1]", "root"), {{"root@::1", K::value}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.host.buildArgs(), c.args);
  }
  // displayEndpoint keeps the brackets that buildArgs removes.
  EXPECT_EQ(hostAt("[::1]", "root").displayEndpoint(), "root@[::1]");
}

}  // namespace
}  // namespace pylon
