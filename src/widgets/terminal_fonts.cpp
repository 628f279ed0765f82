#include "widgets/terminal_fonts.h"

#include <QFontDatabase>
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
  // A generic name stays as it is: fontconfig resolves it when the font is opened, and asking
  // for the family it stands for here would load a font engine only to learn a name.
  if (isGenericFamily(family)) return family;
  return installedFamilies().contains(family.toLower()) ? family : QString();
}

bool looksMonospaced(const QRawFont& raw) {
  if (!raw.isValid()) return false;
  // Narrow, wide and punctuation glyphs: a font whose Latin letters all advance the same.
  // fontconfig's spacing property would say so too, but many monospaced fonts do not set it.
  const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("Mi.W"));
  if (glyphs.size() != 4 || glyphs.contains(0)) return false;
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
  for (const QPointF& advance : advances) {
    if (qAbs(advance.x() - advances.first().x()) > 0.01 || advance.x() <= 0) return false;
  }
  return true;
}

QString primaryFamily(const QStringList& families, const QFont& prototype) {
  static QHash<QString, QString> resolved;
  const QString key = families.join(QLatin1Char('\n')) + QLatin1Char('\n') + prototype.key();
  if (auto it = resolved.constFind(key); it != resolved.constEnd()) return *it;
  QString primary;
  for (const QString& family : families) {
    const QString installed = installedFamily(family);
    if (installed.isEmpty()) continue;
    // Fonts without Latin letters (emoji, symbols) are never the primary font: ruling them out
    // from the font database's own record spares opening them.
    if (!isGenericFamily(installed) && !QFontDatabase::writingSystems(installed).contains(QFontDatabase::Latin)) continue;
    QFont candidate = prototype;
    candidate.setFamily(installed);
    if (!looksMonospaced(rawFont(candidate))) continue;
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
