/*
 * Turns snippets into and out of their stored JSON objects, and derives the one-line preview and
 * the label that lists show from the command text and name.
 */
#include "models/snippet.h"

#include <QRegularExpression>

#include "util/utils.h"

namespace pylon {

QString oneLinePreview(const QString& text, int maxLen) {
  static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
  QString line = QString(text).replace(lineBreaks, QStringLiteral(" ")).trimmed();
  // The cut counts QString characters and the ellipsis comes on top. For example, a 60-character
  // line becomes its first 48 characters plus "…", 49 in all.
  if (line.size() > maxLen) line = line.left(maxLen) + QString::fromUtf8("\u2026");
  return line;
}

QString Snippet::preview() const { return oneLinePreview(command, kPreviewLength); }

QString Snippet::label() const { return name.isEmpty() ? preview() : name; }

Snippet Snippet::copyWith(const Changes& changes) const {
  // Each unset optional keeps the current field, so an empty Changes returns an equal copy.
  return Snippet{changes.id.value_or(id), changes.name.value_or(name), changes.command.value_or(command)};
}

Snippet Snippet::fromMap(const Json& element) {
  // parseMap accepts an object or a text holding one; anything else gives an empty object.
  const Json map = Utils::parseMap(element);
  const auto text = [&](const char* key) {
    const auto it = map.find(key);
    // A missing key reads as an empty QString without calling parseStr.
    return it == map.end() ? QString() : Utils::parseStr(*it);
  };
  return Snippet{text("id"), text("name"), text("command")};
}

Json Snippet::toMap() const {
  Json map = Json::object();
  map["id"] = id.toStdString();
  map["name"] = name.toStdString();
  map["command"] = command.toStdString();
  return map;
}

}  // namespace pylon
