#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/http_test_server.h"
#include "support/test_support.h"
#include "services/app_http_client.h"
#include "services/download_util.h"
#include "util/runtime_settings.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {
// Shortened limits so the silent-server cases finish quickly.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { AppHttpClient::timeouts = {1500ms, 1500ms}; }
  void TearDown() override {
    AppHttpClient::timeouts = {};
    RuntimeSettings::allowSelfSignedSsl = false;
  }
};
}  // namespace

TEST_F(HttpTest, GetJsonStatusesBodiesAndUserAgent) {
  HttpTestServer server;
  ASSERT_TRUE(server.isListening());
  server.route("/ok", {200, "{}"});
  server.route("/list", {200, R"({"b":1,"a":[1,2]})"});
  server.route("/missing", {404, "no such thing", "text/plain"});
  server.route("/broken", {200, "not json"});
  server.route("/latin1", {200, "\"\xff\xfe\""});

  const Result ok = test::await(AppHttpClient::getJson(server.baseUrl() + "/ok"));
  ASSERT_TRUE(ok.success) << ok.code.toStdString();
  EXPECT_EQ(ok.code, "app.http.ok");
  EXPECT_EQ(ok.get("json"), Json::object());
  EXPECT_EQ(ok.get("status"), Json(200));
  EXPECT_EQ(server.requests().last().headers.value("user-agent"), "pylon/0.0.1");

  // Keys keep the server's order (the manifest walk depends on it).
  const Result ordered = test::await(AppHttpClient::getJson(server.baseUrl() + "/list"));
  EXPECT_EQ(dumpJson(ordered.get("json")), R"({"b":1,"a":[1,2]})");

  const Result missing = test::await(AppHttpClient::getJson(server.baseUrl() + "/missing"));
  EXPECT_EQ(missing.code, "app.http.status_404");
  EXPECT_EQ(missing.getText("body"), "no such thing");

  const Result broken = test::await(AppHttpClient::getJson(server.baseUrl() + "/broken"));
  EXPECT_EQ(broken.code, "app.http.invalid_json");
  EXPECT_EQ(broken.getText("body"), "not json");
  EXPECT_FALSE(broken.getText("cause").isEmpty());

  EXPECT_EQ(test::await(AppHttpClient::getJson(server.baseUrl() + "/latin1")).code, "app.http.network");
  EXPECT_EQ(test::await(AppHttpClient::getJson("not a url")).code, "app.http.bad_url");
  EXPECT_EQ(test::await(AppHttpClient::getJson("http://127.0.0.1:1/refused")).code, "app.http.network");
}

TEST_F(HttpTest, SilentAndStallingServersTimeOut) {
  HttpTestServer server;
  server.route("/silent", {.neverAnswer = true});
  server.route("/stall", {.body = QByteArray(4096, 'x'), .stallAfter = 100});
  const Result silent = test::await(AppHttpClient::getJson(server.baseUrl() + "/silent"));
  EXPECT_EQ(silent.code, "app.http.timeout");
  EXPECT_EQ(silent.getText("url"), server.baseUrl() + "/silent");
  EXPECT_EQ(test::await(AppHttpClient::getJson(server.baseUrl() + "/stall")).code, "app.http.timeout");

  QTemporaryDir dir;
  const Result stalledDownload =
      test::await(DownloadUtil::downloadToFile(dir.filePath("f.zip"), server.baseUrl() + "/stall"));
  EXPECT_EQ(stalledDownload.code, "app.download.download_failed");
}

TEST_F(HttpTest, SelfSignedCertificateOnlyWhenAllowed) {
  HttpTestServer server(true);
  ASSERT_TRUE(server.isListening());
  server.route("/ok", {200, R"({"x":1})"});
  const QString url = server.baseUrl() + "/ok";

  EXPECT_EQ(test::await(AppHttpClient::getJson(url)).code, "app.http.network");
  QTemporaryDir dir;
  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("x"), url)).code, "app.download.download_failed");

  RuntimeSettings::allowSelfSignedSsl = true;
  const Result trusted = test::await(AppHttpClient::getJson(url));
  EXPECT_EQ(trusted.code, "app.http.ok");
  EXPECT_EQ(trusted.get("json"), (Json{{"x", 1}}));
}

TEST_F(HttpTest, RedirectFromHttpsToPlainHttpIsRefused) {
  HttpTestServer plain;
  plain.route("/target", {200, "{}"});
  HttpTestServer secure(true);
  secure.route("/jump", {301, "", "text/plain", {{"Location", (plain.baseUrl() + "/target").toUtf8()}}});
  RuntimeSettings::allowSelfSignedSsl = true;
  const Result r = test::await(AppHttpClient::getJson(secure.baseUrl() + "/jump"));
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(HttpTest, PostJsonSendsTheBodyAndReadsOnlyTheStatus) {
  HttpTestServer server;
  server.route("/apps/echo/", {200, "whatever"});
  server.route("/fail", {500, "oops"});
  const Result ok = test::await(AppHttpClient::postJsonTo(server.baseUrl() + "/apps/echo/", Json{{"msg", "hi"}}));
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.code, "");
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].body, R"({"msg":"hi"})");
  EXPECT_TRUE(server.requests()[0].headers.value("content-type").startsWith("application/json"));
  const Result failed = test::await(AppHttpClient::postJsonTo(server.baseUrl() + "/fail", Json::object()));
  EXPECT_EQ(failed.code, "app.http.status_500");
  EXPECT_FALSE(failed.data.has_value());
}

TEST_F(HttpTest, DownloadStreamsToFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath("big.bin");
  QByteArray payload(3 * 1024 * 1024, '\0');
  for (int i = 0; i < payload.size(); ++i) payload[i] = char(i * 7);
  test::writeTextFile(source, "");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(payload);
  }
  HttpTestServer server;
  server.route("/dl/0.0.2/build.zip", {.body = {}, .contentType = "application/zip", .bodyFile = source});
  const QString target = dir.filePath("out.zip");
  test::writeTextFile(target, "old content that must be replaced entirely, longer than nothing");
  const Result r = test::await(DownloadUtil::downloadToFile(target, server.baseUrl() + "/dl/0.0.2/build.zip"));
  ASSERT_EQ(r.code, "app.download.downloaded");
  EXPECT_EQ(r.value(), target);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), payload);

  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("n"), server.baseUrl() + "/nope")).code,
            "app.download.status_404");
  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("n"), "::")).code, "app.download.bad_url");
  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("no/such/dir/x"), server.baseUrl() + "/dl/0.0.2/build.zip")).code,
            "app.download.download_failed");
}

TEST(DownloadUtilTest, FileNameFromUrl) {
  EXPECT_EQ(DownloadUtil::fileNameFromUrl("https://x.dev/dl/0.0.2/build.zip"), "build.zip");
  EXPECT_EQ(DownloadUtil::fileNameFromUrl("https://x.dev/dl/"), "download");
  EXPECT_EQ(DownloadUtil::fileNameFromUrl("::not a uri"), "download");
  EXPECT_EQ(DownloadUtil::fileNameFromUrl("https://x.dev/a.zip?sig=1"), "a.zip");
}
