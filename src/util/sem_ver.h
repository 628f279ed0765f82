#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pylon {

// A Semantic Versioning 2.0.0 version with its precedence order. One leading "v" is allowed.
struct SemVer {
  quint64 major = 0, minor = 0, patch = 0;
  QStringList preRelease;
  QStringList build;

  static std::optional<SemVer> tryParse(const QString& text);
  // Negative, zero or positive as a ranks below, equal to or above b. Equal versions are told
  // apart by build metadata: none ranks below some, and two builds compare like pre-releases.
  static int compare(const SemVer& a, const SemVer& b);
};

}  // namespace pylon
