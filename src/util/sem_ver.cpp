/*
 * Parses version text into a SemVer, then orders two versions by major, minor and patch, then by
 * pre-release identifiers, then by build metadata.
 */
#include "util/sem_ver.h"

#include <QRegularExpression>

namespace pylon {
namespace {

// Compares the lists position by position: two numbers by value, two texts by UTF-16 code units,
// and a number below a text; if every shared position ties, the shorter list ranks lower, so
// ["alpha"] < ["alpha","1"].
int compareIdentifiers(const QStringList& a, const QStringList& b) {
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
    bool aNum = false, bNum = false;
    const quint64 an = a[i].toULongLong(&aNum);
    const quint64 bn = b[i].toULongLong(&bNum);
    if (aNum && bNum) {
      if (an != bn) return an < bn ? -1 : 1;
    } else if (aNum != bNum) {
      return aNum ? -1 : 1;  // numeric identifiers rank below text ones
    } else if (const int c = a[i].compare(b[i]); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<SemVer> SemVer::tryParse(const QString& input) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d+)\.(\d+)\.(\d+)(-([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?(\+([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?$)"));
  QString text = input.trimmed();
  // Only one leading v is removed, so "vv1.0.0" fails the pattern.
  if (text.startsWith('v')) text = text.mid(1);
  if (text.isEmpty()) return std::nullopt;
  const auto m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  SemVer v;
  bool ok1 = false, ok2 = false, ok3 = false;
  v.major = m.captured(1).toULongLong(&ok1);
  v.minor = m.captured(2).toULongLong(&ok2);
  v.patch = m.captured(3).toULongLong(&ok3);
  if (!ok1 || !ok2 || !ok3) return std::nullopt;  // numbers too large to compare
  // Group 5 is the pre-release without its hyphen and group 8 the build without its plus:
  // 1.2.3-rc.1+b.7 gives ["rc","1"] and ["b","7"].
  if (m.hasCaptured(5)) v.preRelease = m.captured(5).split('.');
  if (m.hasCaptured(8)) v.build = m.captured(8).split('.');
  return v;
}

int SemVer::compare(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above its own pre-releases: 1.0.0 > 1.0.0-rc.1.
  if (a.preRelease.isEmpty() != b.preRelease.isEmpty()) return a.preRelease.isEmpty() ? 1 : -1;
  if (const int c = compareIdentifiers(a.preRelease, b.preRelease); c != 0) return c;
  if (a.build.isEmpty() != b.build.isEmpty()) return a.build.isEmpty() ? -1 : 1;
  return compareIdentifiers(a.build, b.build);
}

}  // namespace pylon
