#include "widgets/terminal_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QSet>

namespace pylon::TerminalFonts {

namespace {

bool isGenericFamily(const QString& family) {
  static const QStringList generic{QStringLiteral("monospace"), QStringLiteral("sans-serif"), QStringLiteral("serif")};
  return generic.contains(family, Qt::CaseInsensitive);
}

// Installed families, lower-cased. A set look-up instead of QFontDatabase::hasFamily, which
// runs fontconfig's substitution rules for every name it is asked about (milliseconds each,
// and most names of a fallback list are not installed).
const QSet<QString>& installedFamilies() {
  static const QSet<QString> families = [] {
    QSet<QString> set;
    for (const QString& family : QFontDatabase::families()) set.insert(family.toLower());
    return set;
  }();
  return families;
}

// Caches of this process's answers. Bounded: font sizes change with zooming, and each size is
// a new entry.
template <typename Value>
void insertBounded(QHash<QString, Value>& cache, const QString& key, const Value& value) {
  constexpr qsizetype kMaxEntries = 128;
  if (cache.size() >= kMaxEntries) cache.clear();
  cache.insert(key, value);
}

}  // namespace

QString installedFamily(const QString& family) {
  static QHash<QString, QString> resolved;
  if (auto it = resolved.constFind(family); it != resolved.constEnd()) return *it;
  QString installed;
  if (isGenericFamily(family)) {
    QFont font;
    font.setFamily(family);
    installed = QFontInfo(font).family();
  } else if (installedFamilies().contains(family.toLower())) {
    installed = family;
  }
  insertBounded(resolved, family, installed);
  return installed;
}

QString primaryFamily(const QStringList& families, const QFont& prototype) {
  static QHash<QString, QString> resolved;
  const QString key = families.join(QLatin1Char('\n')) + QLatin1Char('\n') + prototype.key();
  if (auto it = resolved.constFind(key); it != resolved.constEnd()) return *it;
  QString primary;
  for (const QString& family : families) {
    const QString installed = installedFamily(family);
    if (installed.isEmpty() || !QFontDatabase::isFixedPitch(installed)) continue;
    QFont candidate = prototype;
    candidate.setFamily(installed);
    if (rawFont(candidate).glyphIndexesForString(QStringLiteral("M")).value(0) == 0) continue;
    primary = installed;
    break;
  }
  insertBounded(resolved, key, primary);
  return primary;
}

QRawFont rawFont(const QFont& font) {
  static QHash<QString, QRawFont> opened;
  const QString key = font.key();
  if (auto it = opened.constFind(key); it != opened.constEnd()) return *it;
  const QRawFont raw = QRawFont::fromFont(font);
  insertBounded(opened, key, raw);
  return raw;
}

}  // namespace pylon::TerminalFonts
