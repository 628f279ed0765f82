/*
 * Cleans command text pasted from chat or documentation and counts its lines. sanitizeCommand
 * trims the text, drops fence lines, removes one pair of surrounding backticks, then strips one
 * prompt marker per line and trims again. countCommandLines and isMultiCommand work on that
 * cleaned text, while pastedLineCount counts the raw text.
 */
#include "util/command_text_util.h"

#include <QStringList>

namespace pylon::CommandTextUtil {

namespace {
const QString kFence = QStringLiteral("```");
}

QString stripCodeFences(const QString& text) {
  if (!text.contains(kFence)) return text;
  QStringList kept;
  for (const QString& line : text.split('\n')) {
    // Every line that starts with ``` after trimming is dropped, opening and closing alike,
    // including "```bash"; the lines between the fences are kept.
    if (!line.trimmed().startsWith(kFence)) kept << line;
  }
  return kept.join('\n');
}

QString stripWrappingBackticks(const QString& text) {
  const QString trimmed = text.trimmed();
  // "`ls -la`" becomes "ls -la"; a lone "`" is shorter than two characters and is left as it is.
  if (trimmed.size() >= 2 && trimmed.startsWith('`') && trimmed.endsWith('`')) return trimmed.mid(1, trimmed.size() - 2);
  return text;
}

QString stripPromptMarkers(const QString& text) {
  // A marker counts only with its trailing space, so "$HOME" and "#include" stay; at most one
  // marker per line is removed, and any indentation before it is kept.
  static const QString markers[] = {QStringLiteral("$ "), QStringLiteral("# "), QStringLiteral("> ")};
  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    qsizetype indent = 0;
    while (indent < line.size() && line[indent].isSpace()) ++indent;
    for (const QString& marker : markers) {
      if (QStringView(line).mid(indent).startsWith(marker)) {
        line.remove(indent, marker.size());
        break;
      }
    }
  }
  return lines.join('\n');
}

QString sanitizeCommand(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  return stripPromptMarkers(stripWrappingBackticks(stripCodeFences(trimmed))).trimmed();
}

int countCommandLines(const QString& text) {
  const QString clean = sanitizeCommand(text);
  // Blank lines between commands are not counted, so "ls\n\npwd" gives 2.
  if (clean.isEmpty()) return 0;
  int count = 0;
  for (const QString& line : clean.split('\n')) {
    if (!line.trimmed().isEmpty()) ++count;
  }
  return count;
}

bool isMultiCommand(const QString& text) { return countCommandLines(text) > 1; }

int pastedLineCount(const QString& text) {
  int lines = 1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A CRLF pair counts as one break: in "a\r\nb" the \r is stepped over and the \n counts,
    // giving 2 lines.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') ++lines;
  }
  // A final line break ends the last line instead of starting an empty one.
  if (text.endsWith('\n') || text.endsWith('\r')) --lines;
  // An empty string still counts as one line, and so does a lone "\n".
  return lines;
}

}  // namespace pylon::CommandTextUtil
