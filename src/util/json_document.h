#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "util/json.h"

namespace pylon {

// Documents that come from outside the program (the configuration file, an imported file, the
// answers of the update services) nest at most this deep. Anything deeper is refused before it
// is decoded: deep values overflow the stack wherever they are copied, compared or written, and
// writing them with indentation grows quadratically.
inline constexpr int kMaxJsonDepth = 64;

// Decodes a JSON document; on failure gives nothing and sets error (when given) to the reason.
std::optional<Json> parseJsonDocument(std::string_view text, QString* error = nullptr, int maxDepth = kMaxJsonDepth);

// The deepest nesting of arrays and objects in the text (strings skipped), counting the
// outermost container as 1; stops counting once limit is passed.
int jsonNestingDepth(std::string_view text, int limit);

}  // namespace pylon
