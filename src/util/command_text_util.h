#pragma once

#include <QString>

namespace pylon::CommandTextUtil {

// A command as copied from a chat, a document or a terminal, made ready to type: trimmed, code
// fence lines dropped, one pair of wrapping backticks removed, one prompt marker ("$ ", "# ",
// "> ") removed from each line (its indentation kept), trimmed again.
QString sanitizeCommand(const QString& text);
// The non-blank lines of the cleaned text.
int countCommandLines(const QString& text);
bool isMultiCommand(const QString& text);

// The steps of sanitizeCommand.
QString stripCodeFences(const QString& text);
QString stripWrappingBackticks(const QString& text);
QString stripPromptMarkers(const QString& text);

// The number of lines a paste types (CR LF, CR and LF each end one); 1 for text without a
// line break.
int pastedLineCount(const QString& text);

}  // namespace pylon::CommandTextUtil
