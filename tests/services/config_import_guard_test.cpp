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
      {"  -o   'ServerAliveInterval 30'  ", "  -o   'ServerAliveInterval 30'  "},  // untouched
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigImportGuard::stripExecutingSshOptions(c.in), c.out) << c.in.toStdString();
  EXPECT_EQ(ConfigImportGuard::findExecutingSshOptions({"-o", "proxycommand=x", "Matchbox"}),
            (QStringList{"proxycommand=x", "Matchbox"}));
}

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
        {"host": "c.example", "extra_args": "-v"}
      ]
    }
  })");
  const Json original = config;
  const Result r = ConfigImportGuard::sanitize(config);
  EXPECT_EQ(config, original);  // the input is not changed
  EXPECT_EQ(r.code, "app.config.import_sanitized");
  const Json clean = r.get("config");
  EXPECT_FALSE(clean.contains("workspace"));
  EXPECT_EQ(clean["terminal"], original["terminal"]);
  EXPECT_EQ(clean["ssh"]["default_args"], "-o -o ServerAliveInterval=30");
  const Json& hosts = clean["ssh"]["hosts"];
  ASSERT_EQ(hosts.size(), 5u);
  EXPECT_EQ(hosts[0]["extra_args"], "-o -p 2");
  EXPECT_EQ(hosts[1], Json({{"host", "b.example"}}));
  EXPECT_EQ(hosts[2], Json::object());
  EXPECT_EQ(hosts[3]["extra_args"], "-o");
  EXPECT_EQ(hosts[4]["extra_args"], "-v");
  const Json removed = Json::array({
      "workspace (machine-local state; can run programs on restore)",
      "ssh.default_args (an option that executes a command)",
      "ssh host \"a.example\" extra_args (executes a command)",
      "ssh host \"\" extra_args (executes a command)",
  });
  EXPECT_EQ(r.get("removed"), removed);
}

TEST(ConfigImportGuard, LeavesOtherShapesAlone) {
  const Json config = Json::parse(R"({"ssh": {"hosts": "not a list", "default_args": 0}, "snippets": []})");
  const Result r = ConfigImportGuard::sanitize(config);
  EXPECT_EQ(r.get("config"), config);
  EXPECT_EQ(r.get("removed"), Json::array());
  EXPECT_EQ(ConfigImportGuard::sanitize(Json::parse(R"({"ssh": "text"})")).get("config")["ssh"], "text");
}

}  // namespace
}  // namespace pylon
