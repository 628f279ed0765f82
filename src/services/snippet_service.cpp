/*
 * Stores snippets as a JSON list in one configuration setting. Each call parses the list afresh
 * through getSnippets and writes a whole new list back through writeSnippets. Saving rebuilds the
 * list, swapping in the new snippet wherever the id matches and appending it when none does.
 * Removal rebuilds the list without the matching ids.
 */
#include "services/snippet_service.h"

#include "models/app_settings.h"
#include "services/config_service.h"
#include "util/clock.h"
#include "util/utils.h"

namespace pylon {

SnippetService::SnippetService(ConfigService& config) : m_config(config) {}

SnippetService& SnippetService::instance() {
  static SnippetService service(ConfigService::instance());
  return service;
}

std::vector<Snippet> SnippetService::getSnippets() const {
  std::vector<Snippet> snippets;
  for (const Json& element : Utils::parseList(m_config.get(Settings::snippetItems))) {
    snippets.push_back(Snippet::fromMap(element));
  }
  return snippets;
}

QString SnippetService::generateSnippetId() {
  // The seed is the microsecond time and a random number from 0 to 2^31-1, hashed; unlike session
  // ids, there is no counter.
  const auto random = std::uniform_int_distribution<qint64>(0, 2147483647)(m_random);
  const QString seed = QStringLiteral("snip_%1_%2").arg(Clock::nowMicros()).arg(random);
  return QStringLiteral("snip_") + Utils::generateHash(seed);
}

Result SnippetService::saveSnippet(const Snippet& input) {
  if (!input.isValid()) return Result::error(QStringLiteral("app.snippet.invalid_snippet"));
  // Only an empty id gets a new one. A given id is kept even when no stored snippet has it, and
  // the snippet is then appended under that id.
  const Snippet snippet = input.id.isEmpty() ? input.copyWith({.id = generateSnippetId()}) : input;
  Json list = Json::array();
  bool replaced = false;
  for (const Snippet& stored : getSnippets()) {
    const bool same = stored.id == snippet.id;
    replaced = replaced || same;
    list.push_back(same ? snippet.toMap() : stored.toMap());
  }
  if (!replaced) list.push_back(snippet.toMap());
  writeSnippets(list);
  return Result::ok(QStringLiteral("app.snippet.saved"), Json{{"value", snippet.id.toStdString()}});
}

Result SnippetService::removeSnippet(const Snippet& snippet) {
  Json kept = Json::array();
  bool found = false;
  for (const Snippet& stored : getSnippets()) {
    if (stored.id == snippet.id) {
      found = true;
    } else {
      kept.push_back(stored.toMap());
    }
  }
  // When no id matched, nothing is written and the setting stays as it was.
  if (!found) return Result::error(QStringLiteral("app.snippet.not_found"));
  writeSnippets(kept);
  return Result::ok(QStringLiteral("app.snippet.removed"));
}

void SnippetService::writeSnippets(const Json& list) { m_config.set(Settings::snippetItems, list); }

}  // namespace pylon
