#pragma once

#include <QString>
#include <random>
#include <vector>

#include "models/snippet.h"
#include "util/result.h"

namespace pylon {

class ConfigService;

// The saved snippets. They live in the configuration store alone (section "snippets", key
// "items"): every call reads it anew, so two edits in a row always see each other.
class SnippetService {
 public:
  explicit SnippetService(ConfigService& config);
  static SnippetService& instance();

  // Every stored element in stored order; none is dropped, a malformed one reads empty.
  std::vector<Snippet> getSnippets() const;
  // Replaces every stored snippet with its id in place, or appends it; a snippet without an id
  // gets one. "app.snippet.saved" with data "value" = the id; an empty command gives
  // "app.snippet.invalid_snippet" and nothing is written.
  Result saveSnippet(const Snippet& snippet);
  // Removes every stored snippet with its id: "app.snippet.removed", or
  // "app.snippet.not_found" with nothing written.
  Result removeSnippet(const Snippet& snippet);

  QString generateSnippetId();

 private:
  void writeSnippets(const Json& list);

  ConfigService& m_config;
  std::mt19937 m_random{std::random_device{}()};
};

}  // namespace pylon
