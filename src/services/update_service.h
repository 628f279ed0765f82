#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "models/update_models.h"
#include "util/result.h"

namespace pylon {

class ConfigService;

// Finds out whether a newer build exists for this system, where to get it and which digest
// it must have: from the check API or from the release manifest (the default).
class UpdateService {
 public:
  // The system and architecture keys default to this build's; tests pass others (an empty
  // architecture is an unknown one). So does the public key that answers must be signed with
  // (the build setting; empty: signatures are not checked).
  explicit UpdateService(ConfigService& config, std::optional<QString> osKey = {},
                         std::optional<QString> archKey = {}, std::optional<QString> publicKey = {});
  static UpdateService& instance();

  QCoro::Task<Result> checkNow(QString channel, QDateTime now);

  QString getUpdateSource() const;
  QString getChannel() const;
  QString getFrequency() const;

  static int intervalDaysFor(const QString& frequency);
  static bool shouldCheckNow(const QString& frequency, const QString& lastChecked, const QDateTime& now);
  bool isCheckDue(const QDateTime& now) const;
  void recordChecked(const QDateTime& now);

  QString buildCheckUrl(const QString& channel) const;

  Result resolveArtifact(const QString& channel, const Json& manifest) const;
  QCoro::Task<Result> resolveVersionArtifact(QString version);
  Result resolveArtifactForVersion(const Json& manifest, const QString& version) const;
  // The first zip entry for the architecture (or for any), in list order; null when none.
  static Json selectArtifact(const QString& arch, const Json& files);

  QCoro::Task<Result> fetchVersions();
  std::vector<ReleaseVersion> listVersions(const Json& manifest) const;

  // True only when both parse and the candidate ranks above the current version.
  static bool isNewerVersion(const QString& current, const QString& candidate);

 private:
  QCoro::Task<Result> checkApi(QString channel, QDateTime now);
  QCoro::Task<Result> checkManifest(QString channel, QDateTime now);
  Result artifactFromRecord(const Json& record, const QString& version) const;
  // GET of the manifest; with a public key, also of its signature (the manifest's address
  // + ".sig"), which must match before anything in the manifest is used.
  QCoro::Task<Result> fetchManifest();
  // The answer's signature against the public key; success when this build checks none.
  Result checkSignature(const Result& fetched, const QString& signature) const;

  ConfigService& m_config;
  QString m_osKey;
  QString m_archKey;
  QString m_publicKey;
};

}  // namespace pylon
