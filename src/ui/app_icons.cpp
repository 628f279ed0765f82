#include "ui/app_icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>

#include "util/logger.h"

namespace pylon::AppIcons {

namespace {

const QHash<QString, char32_t>& codeTable() {
  static const QHash<QString, char32_t> table = [] {
    QHash<QString, char32_t> map;
    map.reserve(qsizetype(detail::kIconCodeCount));
    for (std::size_t i = 0; i < detail::kIconCodeCount; ++i) {
      map.insert(QString::fromLatin1(detail::kIconCodes[i].name), detail::kIconCodes[i].code);
    }
    return map;
  }();
  return table;
}

QString glyphText(char32_t code) { return QString::fromUcs4(&code, 1); }

// Draws the glyph centred in rect, as large as the rect's smaller side.
void paintGlyph(QPainter& painter, const QRectF& rect, char32_t code, const QColor& color) {
  const QString family = fontFamily();
  if (code == 0 || family.isEmpty()) return;
  QFont font(family);
  font.setPixelSize(qMax(1, qRound(qMin(rect.width(), rect.height()))));
  font.setStyleStrategy(QFont::PreferAntialias);
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter, glyphText(code));
  painter.restore();
}

}  // namespace

// Draws one glyph at whatever size the icon is asked for.
class GlyphIconEngine final : public QIconEngine {
 public:
  GlyphIconEngine(char32_t code, std::optional<QColor> color, int size) : m_code(code), m_color(color), m_size(size) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    QColor color = m_color.value_or(QGuiApplication::palette().color(QPalette::WindowText));
    if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.38f);
    paintGlyph(*painter, rect, m_code, color);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }
  QIconEngine* clone() const override { return new GlyphIconEngine(m_code, m_color, m_size); }
  QString key() const override { return QStringLiteral("pylon-glyph"); }
  bool isNull() override { return m_code == 0; }

 private:
  char32_t m_code;
  std::optional<QColor> m_color;
  int m_size;
};

QString fontFamily() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/materialdesignicons.ttf"));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
      Logger::error(QStringLiteral("Icon font could not be loaded"));
      return QString();
    }
    return families.first();
  }();
  return family;
}

char32_t codePoint(const QString& name) {
  const auto& table = codeTable();
  for (const QString& alternative : name.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
    const auto it = table.constFind(alternative.trimmed());
    if (it != table.constEnd()) return it.value();
  }
  return 0;
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  paintGlyph(painter, QRectF(0, 0, size, size), codePoint(name), color);
  return pm;
}

QPixmap readPng(const QString& path) {
  // Left to guess the format, the image reader loads and asks every image-format plugin
  // (SVG, JPEG, GIF, ICO: half a megabyte resident for the rest of the session) before it
  // uses its own PNG reader. Naming the format and turning the guessing off reads the file
  // with the built-in reader alone.
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) {
    Logger::warning(QStringLiteral("Could not read the icon %1: %2").arg(path, reader.errorString()));
    return {};
  }
  return QPixmap::fromImage(image);
}

QIcon applicationIcon() {
  const QPixmap source = readPng(QStringLiteral(":/assets/pylon.png"));
  if (source.isNull()) return {};
  // The X11 window icon property holds every size in one request. With the 256-pixel image
  // in it the request is too large, and the window ends up with no icon at all; so the icon
  // carries the sizes desktops show (task bars, window switchers), scaled down once here.
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    icon.addPixmap(source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return icon;
}

}  // namespace pylon::AppIcons

namespace pylon::Utils {

QIcon getIcon(const QString& name, int size, std::optional<QColor> color) {
  const char32_t code = AppIcons::codePoint(name);
  if (code == 0) return {};
  return QIcon(new AppIcons::GlyphIconEngine(code, color, size));
}

}  // namespace pylon::Utils
