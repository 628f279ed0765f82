#pragma once

#include <QString>

#include "models/cli_args.h"
#include "util/result.h"

namespace pylon {

// One row of the list of installable versions.
struct ReleaseVersion {
  QString version;
  QString channel;
  QString releasedAt;
  bool installable = false;
  bool operator==(const ReleaseVersion&) const = default;
};

// What the update prompts show.
struct UpdateInfo {
  QString version;
  QString releaseUrl;
  QString notes;
  static UpdateInfo fromResult(const Result& r) {
    return {r.value(), r.getText("release_url"), r.getText("notes")};
  }
};

// A verified, unpacked build waiting for its installer.
struct StagedUpdate {
  QString version;
  QString dir;
  static StagedUpdate fromStageResult(const Result& r) { return {r.getText("version"), r.getText("dir")}; }
  bool isReady() const { return !dir.isEmpty(); }
};

// One installer run.
struct ApplyUpdateSpec {
  QString stagedDir;
  QString targetDir;
  qint64 waitPid = 0;
  qint64 keepBackups = 1;
  static ApplyUpdateSpec fromCliArgs(const CliArgs& args, const QString& stagedDir) {
    return {stagedDir, args.targetDir, args.waitPid, args.keepBackups};
  }
};

}  // namespace pylon
