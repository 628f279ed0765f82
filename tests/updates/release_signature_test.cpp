// Signed releases: a build with a public key takes update answers only when they carry a
// matching Ed25519 signature, made by scripts/sign_release.sh, and refuses everything else
// before any download.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "services/config_service.h"
#include "services/self_update_service.h"
#include "services/update_service.h"
#include "support/file_fixtures.h"
#include "support/http_test_server.h"
#include "support/test_support.h"
#include "support/zip_builder.h"
#include "util/app_env.h"
#include "util/release_signature.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {

// The script's standard output; nothing when it fails.
std::optional<QString> runScript(const QStringList& args) {
  // Runs the signing script with bash. A run that fails to finish within 30 s, including one that
  // never starts, or that exits non-zero gives nullopt.
  QProcess script;
  script.start("bash", QStringList{QStringLiteral(PYLON_SOURCE_DIR "/scripts/sign_release.sh")} + args);
  if (!script.waitForFinished(30000) || script.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

// A key pair made with the signing script, as a release maker makes one.
struct SigningKey {
  // Members are set up in declaration order: dir must exist before keygen writes into it and
  // before pem names the key file inside it.
  QTemporaryDir dir;
  // An empty publicKey means keygen failed; the tests assert on that before signing.
  QString publicKey = runScript({"keygen", dir.path()}).value_or(QString());
  QString pem = dir.filePath("release-key.pem");

  // Writes the bytes to a fixed "message" file, signs it, and reads message.sig back. Any failure
  // gives an empty text. Each call overwrites the same files, so calls on one key must not
  // overlap.
  QString sign(const QByteArray& bytes) const {
    const QString file = dir.filePath("message");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    f.close();
    if (!runScript({"sign", pem, file})) return {};
    return test::readTextFile(file + ".sig");
  }
};

TEST(ReleaseSignature, OnlyTheMatchingKeyOverTheExactBytesPasses) {
  // Two independent key pairs, so one can sign with the other's key.
  const SigningKey key, other;
  ASSERT_FALSE(key.publicKey.isEmpty()) << "the signing script failed";
  const QByteArray manifest = R"({"versions": {}})";
  const QString signature = key.sign(manifest);
  struct Case {
    const char* name;
    QString publicKey;
    QByteArray message;
    QString signature;
    QString code;
  };
  // Each signature flaw must get its own code: a missing signature is signature_missing, any bad
  // signature is bad_signature, and an unusable public key is bad_public_key before any signature
  // check.
  const std::vector<Case> cases = {
      {"matching", key.publicKey, manifest, signature, "app.updater.signature_valid"},
      {"another key's signature", key.publicKey, manifest, other.sign(manifest), "app.updater.bad_signature"},
      {"one byte changed", key.publicKey, R"({"versions": []})", signature, "app.updater.bad_signature"},
      {"no signature", key.publicKey, manifest, "", "app.updater.signature_missing"},
      {"not base64", key.publicKey, manifest, "%%%", "app.updater.bad_signature"},
      {"too short", key.publicKey, manifest, signature.left(20), "app.updater.bad_signature"},
      {"unusable key", "AAAA", manifest, signature, "app.updater.bad_public_key"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReleaseSignature::verify(c.publicKey, c.message, c.signature).code, c.code) << c.name;
}

// Members are built in declaration order. key comes before updates, which takes key.publicKey, and
// installDir before selfUpdate, whose lambda reads it each time it is called.
class SignedUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(key.publicKey.isEmpty()) << "the signing script failed";
    // The manifest URL override is set before config.load(), so the loaded config sees the test
    // server.
    AppEnv::setOverride("PYLON_APP_UPDATE_MANIFEST_URL", server.baseUrl());
    config.load();
    // A release of 0.0.2 whose program proves its version when test-run.
    const QString zip = home.file("pylon-0.0.2-linux-x64.zip");
    ASSERT_TRUE(test::ZipBuilder().file("pylon", "#!/bin/sh\necho pylon 0.0.2\n", 0755).write(zip));
    server.route("/dl/0.0.2/pylon-0.0.2-linux-x64.zip", {.contentType = "application/zip", .bodyFile = zip});
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    // The sha256 in the manifest is the hex digest of the exact zip being served, so the download
    // itself would pass. Only the signature decides the outcome.
    manifest = QStringLiteral(R"({"versions": {"0.0.2": {"channel": "stable", "files": {"linux": [
        {"file": "pylon-0.0.2-linux-x64.zip", "arch": "x64", "sha256": "%1"}]}}}})")
                   .arg(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()))
                   .toUtf8();
    // The manifest is served here; each test routes its own /api/releases.sig.
    server.route("/api/releases", {200, manifest});
    QDir().mkpath(installDir);
  }

  // A download counts as any request whose path starts with /dl/.
  bool downloaded() const {
    for (const auto& r : server.requests()) {
      if (r.path.startsWith("/dl/")) return true;
    }
    return false;
  }

  test::HomeOverride home;
  HttpTestServer server;
  SigningKey key;
  QByteArray manifest;
  ConfigService config{ConfigService::Options{[this] { return home.file("cfg/app.json"); }}};
  // The platform and architecture given here match the manifest's single linux x64 entry.
  UpdateService updates{config, QString("linux"), QString("x64"), key.publicKey};
  QString installDir = home.file("apps/pylon");
  SelfUpdateService selfUpdate{config, updates, {.installDir = [this] { return installDir; }}};
  SilentOutput output;
};

TEST_F(SignedUpdates, ASignedManifestIsStagedEndToEnd) {
  server.route("/api/releases.sig", {200, key.sign(manifest).toUtf8(), "text/plain"});
  // A correct signature takes the update all the way to staged, and the zip is downloaded.
  const Result r = test::await(selfUpdate.run("stable", {"standalone", "", installDir}, output));
  EXPECT_EQ(r.code, "app.selfupdate.staged") << r.toString().toStdString();
  EXPECT_TRUE(downloaded());
}

TEST_F(SignedUpdates, UnsignedOrBadlySignedAnswersAreRefusedBeforeAnyDownload) {
  const SigningKey other;
  struct Case {
    const char* name;
    std::optional<QByteArray> signature;  // none: the signature file is missing
    QString code;
  };
  const std::vector<Case> cases = {
      {"signed by another key", other.sign(manifest).toUtf8(), "app.updater.bad_signature"},
      {"signature file missing", std::nullopt, "app.updater.signature_missing"},
      {"empty signature file", QByteArray(), "app.updater.signature_missing"},
      {"signature of another manifest", key.sign(manifest + " ").toUtf8(), "app.updater.bad_signature"},
  };
  for (const Case& c : cases) {
    // The route is replaced for each case, so every case sees only its own signature answer.
    server.route("/api/releases.sig", c.signature ? HttpTestServer::Response{200, *c.signature, "text/plain"}
                                                  : HttpTestServer::Response{404, "not found", "text/plain"});
    const Result r = test::await(selfUpdate.run("stable", {"standalone", "", installDir}, output));
    EXPECT_EQ(r.code, c.code) << c.name;
    // fetchVersions and resolveVersionArtifact must refuse with the same code as the full run.
    EXPECT_EQ(test::await(updates.fetchVersions()).code, c.code) << c.name;
    EXPECT_EQ(test::await(updates.resolveVersionArtifact("0.0.2")).code, c.code) << c.name;
  }
  // After all four cases, nothing was ever requested under /dl/.
  EXPECT_FALSE(downloaded());
}

// The check API signs each answer in a header.
TEST_F(SignedUpdates, CheckApiAnswersNeedTheirSignatureHeader) {
  // In API mode the check answer's signature comes in the X-Pylon-Signature header and covers the
  // exact body bytes.
  AppEnv::setOverride("PYLON_APP_UPDATE_SOURCE", "api");
  AppEnv::setOverride("PYLON_APP_UPDATE_API_URL", server.baseUrl());
  const QByteArray answer = R"({"status": true, "update_available": true, "version": "0.0.2"})";
  server.route("/api/pylon/check", {200, answer, "application/json", {{"X-Pylon-Signature", key.sign(answer).toUtf8()}}});
  EXPECT_EQ(test::await(updates.checkNow("stable", QDateTime::currentDateTimeUtc())).code, "app.updater.update_available");
  // The same answer without the header is signature_missing; signed with another key, it is
  // bad_signature.
  server.route("/api/pylon/check", {200, answer});
  EXPECT_EQ(test::await(updates.checkNow("stable", QDateTime::currentDateTimeUtc())).code, "app.updater.signature_missing");
  const SigningKey other;
  server.route("/api/pylon/check", {200, answer, "application/json", {{"X-Pylon-Signature", other.sign(answer).toUtf8()}}});
  EXPECT_EQ(test::await(updates.checkNow("stable", QDateTime::currentDateTimeUtc())).code, "app.updater.bad_signature");
}

}  // namespace
