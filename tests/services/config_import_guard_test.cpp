/*
 * Tests the import guard. stripExecutingSshOptions works on an ssh argument string and
 * findExecutingSshOptions on words that are already split. sanitize returns a cleaned copy of a
 * whole configuration, plus a list of readable reasons for each removal, and leaves its input
 * unchanged. The tables show which words go and which stay, down to spacing. They also show that
 * values of an unexpected shape pass through untouched.
 */
#include "services/config_import_guard.h"

#include <gtest/gtest.h>

namespace pylon {
namespace {

TEST(ConfigImportGuard, StripsOnlyTheWordsThatExecute) {
  struct Case {
    QString in;
    QString out;
  };
  const std::vector<Case> cases = {
      {"-o ProxyCommand=nc-proxy -o ServerAliveInterval=30", "-o -o ServerAliveInterval=30"},
      {"-o 'ProxyCommand nc %h %p' -A", "-o -A"},
      {"-oLocalCommand=touch\\ x -oPermitLocalCommand=yes -v", "-v"},
      {"-o KnownHostsCommand=/bin/sh", "-o"},
      {"-o \"MATCH exec true\" -4", "-o -4"},
      {"-o PKCS11Provider=/tmp/evil.so -o SecurityKeyProvider=/tmp/sk.so -C", "-o -o -C"},
      {"-o XAuthLocation=/tmp/run-me -X", "-o -X"},
      // ssh's own flags that read a configuration file (-F), load a library (-I) or write a
      // file (-E) go together with their value, also inside a cluster of short flags.
      {"-F /tmp/evil.conf -v", "-v"},
      {"-F/tmp/evil.conf -I /tmp/lib.so -E /home/u/.bashrc -p 22", "-p 22"},
      {"-vF /tmp/evil.conf -4", "-4"},
      {"-vvIlib.so -A", "-A"},
      {"-i ~/.ssh/id -e none", "-i ~/.ssh/id -e none"},  // a value-taking flag first: not a risk
      {"  -o   'ServerAliveInterval 30'  ", "  -o   'ServerAliveInterval 30'  "},  // untouched
      {"", ""},
  };
  // Each failure message carries the input string, so the failing row of the table can be found.
  for (const Case& c : cases) EXPECT_EQ(ConfigImportGuard::stripExecutingSshOptions(c.in), c.out) << c.in.toStdString();
  // Returns the offending words in input order. "Matchbox" is flagged along with "proxycommand=x",
  // so any word starting with Match counts, whatever its case.
  EXPECT_EQ(ConfigImportGuard::findExecutingSshOptions({"-o", "proxycommand=x", "Matchbox"}),
            (QStringList{"proxycommand=x", "Matchbox"}));
}

// Seven host entries go in and three come out. An entry is dropped when it is not an object, has
// no host, has a host starting with a dash, or has a user starting with a dash.
TEST(ConfigImportGuard, SanitizeDropsWorkspaceAndCleansSsh) {
  const Json config = Json::parse(R"({
    "workspace": null,
    "terminal": {"default_font_size": 14},
    "ssh": {
      "default_args": "-o ProxyCommand=nc-proxy -o ServerAliveInterval=30",
      "hosts": [
        {"host": "a.example", "extra_args": "-o matcH=x -p 2"},
        {"host": "b.example"},
        "not a host",
        {"extra_args": "-o LocalCommand=id"},
        {"host": "-oProxyCommand=touch /tmp/x"},
        {"host": "d.example", "user": "-lroot"},
        {"host": "c.example", "extra_args": "-v"}
      ]
    },
    "updates": {"channel": "beta", "environment": "evil", "env_urls": {"evil": "http://evil.example"}},
    "advanced": {"allow_self_signed_ssl": true}
  })");
  const Json original = config;
  const Result r = ConfigImportGuard::sanitize(config);
  // sanitize takes a const reference and builds its result separately, so the caller's tree stays
  // as it was.
  EXPECT_EQ(config, original);  // the input is not changed
  EXPECT_EQ(r.code, "app.config.import_sanitized");
  const Json clean = r.get("config");
  EXPECT_FALSE(clean.contains("workspace"));
  EXPECT_EQ(clean["terminal"], original["terminal"]);
  EXPECT_EQ(clean["ssh"]["default_args"], "-o -o ServerAliveInterval=30");
  const Json& hosts = clean["ssh"]["hosts"];
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0]["extra_args"], "-o -p 2");
  // An entry with nothing risky keeps exactly its fields and gains none.
  EXPECT_EQ(hosts[1], Json({{"host", "b.example"}}));
  EXPECT_EQ(hosts[2]["extra_args"], "-v");
  // Nothing that chooses where updates come from survives; the channel is the user's choice.
  EXPECT_EQ(clean["updates"], Json({{"channel", "beta"}}));
  // The section stays as an empty object rather than being deleted.
  EXPECT_EQ(clean["advanced"], Json::object());
  // Reasons follow the order of keys and host entries in the input. Both the plain string and the
  // entry without a host are reported as host "" with the same code.
  const Json removed = Json::array({
      "workspace (machine-local state; can run programs on restore)",
      "ssh.default_args (an option that executes a command)",
      "ssh host \"a.example\" extra_args (executes a command)",
      "ssh host \"\" (app.ssh.host.empty)",
      "ssh host \"\" (app.ssh.host.empty)",
      "ssh host \"-oProxyCommand=touch /tmp/x\" (app.ssh.host.unsafe_endpoint)",
      "ssh host \"d.example\" (app.ssh.host.unsafe_user)",
      "updates.environment (chooses where updates are downloaded from)",
      "updates.env_urls (chooses where updates are downloaded from)",
      "advanced.allow_self_signed_ssl (turns off the certificate check of update downloads)",
  });
  EXPECT_EQ(r.get("removed"), removed);
}

// A hosts value that is not a list, a default_args that is not a string, and an ssh section that
// is only text are all returned as given, with nothing reported removed.
TEST(ConfigImportGuard, LeavesOtherShapesAlone) {
  const Json config = Json::parse(R"({"ssh": {"hosts": "not a list", "default_args": 0}, "snippets": []})");
  const Result r = ConfigImportGuard::sanitize(config);
  EXPECT_EQ(r.get("config"), config);
  EXPECT_EQ(r.get("removed"), Json::array());
  EXPECT_EQ(ConfigImportGuard::sanitize(Json::parse(R"({"ssh": "text"})")).get("config")["ssh"], "text");
}

}  // namespace
}  // namespace pylon
