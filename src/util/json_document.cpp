/*
 * Decodes JSON from outside the program behind a cheap pre-scan: jsonNestingDepth counts bracket
 * depth outside strings, and parseJsonDocument refuses text beyond the limit before the decoder
 * sees it, reporting decoder exceptions as text.
 */
#include "util/json_document.h"

#include <algorithm>

namespace pylon {

int jsonNestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // The escape flag keeps a quoted \" from ending the string, so brackets inside it are never
      // counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;  // unbalanced text is the decoder's to report
    }
  }
  return deepest;
}

std::optional<Json> parseJsonDocument(std::string_view text, QString* error, int maxDepth) {
  if (jsonNestingDepth(text, maxDepth) > maxDepth) {
    if (error) *error = QStringLiteral("the document nests deeper than %1 levels").arg(maxDepth);
    return std::nullopt;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

}  // namespace pylon
