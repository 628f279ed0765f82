/*
 * Checks the HTTP layer against a local HttpTestServer. AppHttpClient fetches JSON, text and POSTs
 * in-process, DownloadUtil streams to files, and Http can route both through worker processes.
 * Each failure is expected under its own result code: HTTP status, bad JSON, timeout, deadline,
 * size, insecure URL or refused redirect. Timeouts, limits, the self-signed setting and worker
 * mode are static state, so the fixture shortens the timeouts in SetUp and restores all four in
 * TearDown for the next test.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "services/app_http_client.h"
#include "services/download_util.h"
#include "services/http.h"
#include "util/logger.h"
#include "util/runtime_settings.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {
// Shortened limits so the silent-server cases finish quickly.
class HttpTest : public ::testing::Test {
 protected:
  // Both timeout fields are set to 1.5 s, so the silent and stalling servers fail within seconds.
  void SetUp() override { AppHttpClient::timeouts = {1500ms, 1500ms}; }
  // Assigning {} puts the statics back to their defaults; tests that change limits or settings
  // rely on this reset.
  void TearDown() override {
    AppHttpClient::timeouts = {};
    AppHttpClient::limits = {};
    RuntimeSettings::allowSelfSignedSsl = false;
    Http::useWorkerProcess(false);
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
  // This body is a JSON string whose bytes are not valid UTF-8. It is expected as
  // app.http.network, not invalid_json.
  server.route("/latin1", {200, "\"\xff\xfe\""});

  const Result ok = test::await(AppHttpClient::getJson(server.baseUrl() + "/ok"));
  ASSERT_TRUE(ok.success) << ok.code.toStdString();
  EXPECT_EQ(ok.code, "app.http.ok");
  EXPECT_EQ(ok.get("json"), Json::object());
  EXPECT_EQ(ok.get("status"), Json(200));
  // The test server stores header names in lower case.
  EXPECT_EQ(server.requests().last().headers.value("user-agent"), "pylon/0.0.1");

  // Keys keep the server's order (the manifest walk depends on it).
  const Result ordered = test::await(AppHttpClient::getJson(server.baseUrl() + "/list"));
  // The dumped JSON must match the body text exactly, which shows that key "b" stays before "a".
  EXPECT_EQ(dumpJson(ordered.get("json")), R"({"b":1,"a":[1,2]})");

  const Result missing = test::await(AppHttpClient::getJson(server.baseUrl() + "/missing"));
  // A non-2xx answer gets the code "app.http.status_" plus the number, and its body is kept as
  // text.
  EXPECT_EQ(missing.code, "app.http.status_404");
  EXPECT_EQ(missing.getText("body"), "no such thing");

  const Result broken = test::await(AppHttpClient::getJson(server.baseUrl() + "/broken"));
  // Unparseable JSON keeps both the raw body and a non-empty cause.
  EXPECT_EQ(broken.code, "app.http.invalid_json");
  EXPECT_EQ(broken.getText("body"), "not json");
  EXPECT_FALSE(broken.getText("cause").isEmpty());

  EXPECT_EQ(test::await(AppHttpClient::getJson(server.baseUrl() + "/latin1")).code, "app.http.network");
  EXPECT_EQ(test::await(AppHttpClient::getJson("not a url")).code, "app.http.bad_url");
  // Port 1 on loopback refuses the connection, which is reported as app.http.network, like the bad
  // UTF-8 case.
  EXPECT_EQ(test::await(AppHttpClient::getJson("http://127.0.0.1:1/refused")).code, "app.http.network");
}

TEST_F(HttpTest, SilentAndStallingServersTimeOut) {
  HttpTestServer server;
  server.route("/silent", {.neverAnswer = true});
  // The server sends part of a 4096-byte body and then stops, so the request times out partway
  // rather than at the start.
  server.route("/stall", {.body = QByteArray(4096, 'x'), .stallAfter = 100});
  const Result silent = test::await(AppHttpClient::getJson(server.baseUrl() + "/silent"));
  EXPECT_EQ(silent.code, "app.http.timeout");
  // A timeout result carries the URL that timed out.
  EXPECT_EQ(silent.getText("url"), server.baseUrl() + "/silent");
  EXPECT_EQ(test::await(AppHttpClient::getJson(server.baseUrl() + "/stall")).code, "app.http.timeout");

  QTemporaryDir dir;
  const Result stalledDownload =
      test::await(DownloadUtil::downloadToFile(dir.filePath("f.zip"), server.baseUrl() + "/stall"));
  // The same stall during a download is reported as download_failed rather than under a timeout
  // code.
  EXPECT_EQ(stalledDownload.code, "app.download.download_failed");
}

TEST_F(HttpTest, SelfSignedCertificateOnlyWhenAllowed) {
  HttpTestServer server(true);
  ASSERT_TRUE(server.isListening());
  server.route("/ok", {200, R"({"x":1})"});
  const QString url = server.baseUrl() + "/ok";

  // Without allowSelfSignedSsl both the JSON request and the download fail against the self-signed
  // server. TearDown sets the flag back to false.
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
  // The flag is needed so the self-signed secure server's redirect is reached at all.
  RuntimeSettings::allowSelfSignedSsl = true;
  const Result r = test::await(AppHttpClient::getJson(secure.baseUrl() + "/jump"));
  EXPECT_FALSE(r.success);
  // The plain server received no request, so the redirect was refused before it was followed.
  EXPECT_TRUE(plain.requests().isEmpty());
}

TEST_F(HttpTest, PostJsonSendsTheBodyAndReadsOnlyTheStatus) {
  HttpTestServer server;
  server.route("/apps/echo/", {200, "whatever"});
  server.route("/fail", {500, "oops"});
  const Result ok = test::await(AppHttpClient::postJsonTo(server.baseUrl() + "/apps/echo/", Json{{"msg", "hi"}}));
  EXPECT_TRUE(ok.success);
  // A successful POST has an empty code, and the body "whatever" is never parsed.
  EXPECT_EQ(ok.code, "");
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].method, "POST");
  // The JSON body goes out compact, with no spaces.
  EXPECT_EQ(server.requests()[0].body, R"({"msg":"hi"})");
  EXPECT_TRUE(server.requests()[0].headers.value("content-type").startsWith("application/json"));
  const Result failed = test::await(AppHttpClient::postJsonTo(server.baseUrl() + "/fail", Json::object()));
  EXPECT_EQ(failed.code, "app.http.status_500");
  // A failed POST carries no data, only its status code.
  EXPECT_FALSE(failed.data.has_value());
}

TEST_F(HttpTest, DownloadStreamsToFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath("big.bin");
  QByteArray payload(3 * 1024 * 1024, '\0');
  // Multiplying by 7 and truncating to char gives a non-repeating byte pattern. For example, i =
  // 37 gives 259, which is stored as 3.
  for (int i = 0; i < payload.size(); ++i) payload[i] = char(i * 7);
  // writeTextFile creates the file; the QFile below then writes the binary bytes and closes at the
  // end of the block, before the server reads it.
  test::writeTextFile(source, "");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(payload);
  }
  HttpTestServer server;
  server.route("/dl/0.0.2/build.zip", {.body = {}, .contentType = "application/zip", .bodyFile = source});
  const QString target = dir.filePath("out.zip");
  // The target already holds text, so comparing every byte shows it was replaced, not partly
  // overwritten.
  test::writeTextFile(target, "old content that must be replaced entirely, longer than nothing");
  const Result r = test::await(DownloadUtil::downloadToFile(target, server.baseUrl() + "/dl/0.0.2/build.zip"));
  ASSERT_EQ(r.code, "app.download.downloaded");
  // value() is the path the download was written to.
  EXPECT_EQ(r.value(), target);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), payload);

  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("n"), server.baseUrl() + "/nope")).code,
            "app.download.status_404");
  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("n"), "::")).code, "app.download.bad_url");
  // A target whose parent folders do not exist is not created; it fails as download_failed.
  EXPECT_EQ(test::await(DownloadUtil::downloadToFile(dir.filePath("no/such/dir/x"), server.baseUrl() + "/dl/0.0.2/build.zip")).code,
            "app.download.download_failed");
}

// Servers that never end, drip a byte at a time or announce too much are cut off, each with
// its own code, with the limits shortened; nothing grows without bound in memory or on disk.
TEST_F(HttpTest, EndlessDrippingAndOversizedAnswersAreCutOff) {
  // Deadline 800 ms, rate window 400 ms, documents up to 512 KiB and downloads up to 4 MiB.
  // TearDown restores all four.
  AppHttpClient::timeouts.documentDeadline = 800ms;
  AppHttpClient::timeouts.rateWindow = 400ms;
  AppHttpClient::limits.maxDocumentBytes = 512 * 1024;
  AppHttpClient::limits.maxDownloadBytes = 4 * 1024 * 1024;
  HttpTestServer server;
  server.route("/endless", {.body = "{\"a\":1}", .endless = true});
  server.route("/drip", {.body = "{\"versions\": {}}", .dripMs = 40});
  // The brackets nest 100000 levels deep and are reported as invalid_json.
  server.route("/deep", {200, QByteArray(100000, '[') + QByteArray(100000, ']')});
  server.route("/small.zip", {.body = QByteArray(3000, 'z'), .contentType = "application/zip"});

  struct JsonCase {
    const char* path;
    QString code;
  };
  for (const JsonCase& c : std::vector<JsonCase>{{"/endless", "app.http.too_large"},
                                                 {"/drip", "app.http.deadline"},
                                                 {"/deep", "app.http.invalid_json"}}) {
    EXPECT_EQ(test::await(AppHttpClient::getJson(server.baseUrl() + c.path)).code, c.code) << c.path;
  }

  QTemporaryDir dir;
  struct DownloadCase {
    const char* path;
    qint64 maxBytes;
    QString code;
  };
  // With maxBytes 0 the endless body still ends as too_large. The 3000-byte file fails with a cap
  // of 2999 and passes with a cap of exactly 3000, so the cap is inclusive.
  for (const DownloadCase& c : std::vector<DownloadCase>{{"/endless", 0, "app.download.too_large"},
                                                         {"/drip", 0, "app.download.too_slow"},
                                                         {"/small.zip", 2999, "app.download.too_large"},
                                                         {"/small.zip", 3000, "app.download.downloaded"}}) {
    const QString file = dir.filePath("download");
    const Result r = test::await(DownloadUtil::downloadToFile(file, server.baseUrl() + c.path, c.maxBytes));
    EXPECT_EQ(r.code, c.code) << c.path;
    // A download refused for size leaves no file behind. The test removes the file after every
    // case so each case starts without one.
    if (c.code == "app.download.too_large") EXPECT_FALSE(QFile::exists(file)) << "a refused download is removed";
    QFile::remove(file);
  }
}

// Updates and their digests travel over HTTPS; plain HTTP is allowed to this machine only,
// also as the target of a redirect.
TEST_F(HttpTest, PlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"https://get.example.dev/x", true}, {"http://127.0.0.1:8080/x", true},  {"http://127.3.4.5/x", true},
      {"http://localhost/x", true},        {"http://[::1]:9/x", true},         {"http://get.example.dev/x", false},
      {"http://10.0.0.1/x", false},        {"http://127.0.0.1.nip.io/x", false}, {"ftp://127.0.0.1/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AppHttpClient::isTrustedUrl(QUrl(c.url)), c.trusted) << c.url;

  const Result json = test::await(AppHttpClient::getJson("http://get.example.dev/api/releases"));
  // JSON requests and downloads each report a refused plain-HTTP URL under their own module's
  // code.
  EXPECT_EQ(json.code, "app.http.insecure_url");
  QTemporaryDir dir;
  const Result file = test::await(DownloadUtil::downloadToFile(dir.filePath("x"), "http://get.example.dev/dl/b.zip"));
  EXPECT_EQ(file.code, "app.download.insecure_url");

  HttpTestServer server;
  server.route("/jump", {302, "", "text/plain", {{"Location", "http://get.example.dev/api/releases"}}});
  test::LogCapture log;
  EXPECT_FALSE(test::await(AppHttpClient::getJson(server.baseUrl() + "/jump")).success);
  // A redirect from the loopback server to a remote plain-HTTP URL fails, and the refused URL is
  // logged.
  EXPECT_TRUE(log.all().contains("HTTP redirect refused: http://get.example.dev/api/releases")) << log.all().toStdString();
}

// The window's requests run in worker processes (the program built next to the library): the
// results are the module's own, the self-signed setting reaches the worker, and the worker's
// log lines land in the same log file.
TEST_F(HttpTest, WorkerProcessAnswersAsTheModuleDoes) {
  // From here Http runs requests in worker processes; TearDown switches this off again.
  Http::useWorkerProcess(true);
  HttpTestServer server;
  ASSERT_TRUE(server.isListening());
  server.route("/list", {200, R"({"b":1,"a":[1,2]})"});
  server.route("/missing", {404, "no such thing", "text/plain"});
  server.route("/words", {200, "plain words", "text/plain"});
  server.route("/echo", {200, "whatever"});
  server.route("/f.zip", {.body = QByteArray(3000, 'z'), .contentType = "application/zip"});

  const Result list = test::await(Http::getJson(server.baseUrl() + "/list"));
  ASSERT_EQ(list.code, "app.http.ok") << list.toString().toStdString();
  EXPECT_EQ(dumpJson(list.get("json")), R"({"b":1,"a":[1,2]})");
  const Result missing = test::await(Http::getJson(server.baseUrl() + "/missing"));
  EXPECT_EQ(missing.code, "app.http.status_404");
  EXPECT_EQ(missing.getText("body"), "no such thing");
  const Result words = test::await(Http::getText(server.baseUrl() + "/words"));
  const Result wordsHere = test::await(AppHttpClient::getText(server.baseUrl() + "/words"));
  // Text results from the worker and from the in-process client must agree in both code and data.
  EXPECT_EQ(words.code, wordsHere.code);
  EXPECT_EQ(words.data, wordsHere.data);

  const Result posted = test::await(Http::postJsonTo(server.baseUrl() + "/echo", Json{{"msg", "hi"}}));
  EXPECT_TRUE(posted.success);
  EXPECT_EQ(server.requests().last().body, R"({"msg":"hi"})");

  QTemporaryDir dir;
  const Result downloaded = test::await(Http::downloadToFile(dir.filePath("f.zip"), server.baseUrl() + "/f.zip"));
  EXPECT_EQ(downloaded.code, "app.download.downloaded");
  EXPECT_EQ(test::readTextFile(dir.filePath("f.zip")), QString(3000, 'z'));
  // A 100-byte cap on the 3000-byte file gives the same code through the worker as in-process.
  EXPECT_EQ(test::await(Http::downloadToFile(dir.filePath("g.zip"), server.baseUrl() + "/f.zip", 100)).code,
            test::await(DownloadUtil::downloadToFile(dir.filePath("h.zip"), server.baseUrl() + "/f.zip", 100)).code);

  HttpTestServer tls(true);
  ASSERT_TRUE(tls.isListening());
  tls.route("/ok", {200, R"({"x":1})"});
  // The first call fails; setting allowSelfSignedSsl afterwards still changes the worker's answer,
  // so the setting reaches the worker.
  EXPECT_EQ(test::await(Http::getJson(tls.baseUrl() + "/ok")).code, "app.http.network");
  RuntimeSettings::allowSelfSignedSsl = true;
  EXPECT_EQ(test::await(Http::getJson(tls.baseUrl() + "/ok")).code, "app.http.ok");

  // The file log is pointed at the temporary folder only around the refused request, then switched
  // off with an empty path. Log lines are kept under logs/yyyy/MM/dd/pylon.log.
  Logger::initFileLog(dir.filePath("logs"));
  const Result refused = test::await(Http::getJson("http://127.0.0.1:1/x"));
  Logger::initFileLog({});
  EXPECT_EQ(refused.code, "app.http.network");
  const QString day = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
  EXPECT_TRUE(test::readTextFile(dir.filePath("logs/" + day + "/pylon.log")).contains("HTTP GET failed"));
}

// The name is the last path segment, with the query ignored. An empty last segment or an
// unparseable URL gives "download".
TEST(DownloadUtilTest, FileNameFromUrl) {
  EXPECT_EQ(Http::fileNameFromUrl("https://x.dev/dl/0.0.2/build.zip"), "build.zip");
  EXPECT_EQ(Http::fileNameFromUrl("https://x.dev/dl/"), "download");
  EXPECT_EQ(Http::fileNameFromUrl("::not a uri"), "download");
  EXPECT_EQ(Http::fileNameFromUrl("https://x.dev/a.zip?sig=1"), "a.zip");
}
