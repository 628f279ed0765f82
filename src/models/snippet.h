#pragma once

#include <QString>
#include <optional>

#include "util/json.h"

namespace pylon {

// A saved command text with an optional name. Stored in the configuration (section
// "snippets", "items") as an object with the keys "id", "name", "command", in this order.
struct Snippet {
  QString id;       // "snip_" + 12 hex digits once saved; empty before
  QString name;     // optional display name
  QString command;  // the text to insert; may hold several lines

  static constexpr int kPreviewLength = 48;

  // The command on one line (runs of CR/LF become one blank, trimmed), cut after 48
  // characters with "…".
  QString preview() const;
  // The name, or the preview when there is none.
  QString label() const;
  bool isValid() const { return !command.isEmpty(); }

  struct Changes {
    std::optional<QString> id, name, command;
  };
  Snippet copyWith(const Changes& changes) const;

  // Forgiving read of one stored element: an object, or a text holding a JSON object;
  // anything else, and every missing or empty-word value, reads as "".
  static Snippet fromMap(const Json& element);
  Json toMap() const;

  bool operator==(const Snippet&) const = default;
};

// Text on one line: runs of CR/LF become one blank, trimmed; longer than maxLen is cut and
// gets "…".
QString oneLinePreview(const QString& text, int maxLen);

}  // namespace pylon
