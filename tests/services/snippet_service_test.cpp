// The snippets store in the configuration file.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "models/snippet.h"
#include "services/config_service.h"
#include "services/snippet_service.h"
#include "support/file_fixtures.h"
#include "support/test_support.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {
// The configuration lives at cfg/app.json under the overridden home and is loaded before the
// snippet service is built over it.
class SnippetServiceTest : public ::testing::Test {
 protected:
  SnippetServiceTest() {
    const QString p = m_home.file("cfg/app.json");
    m_config = std::make_unique<ConfigService>(ConfigService::Options{[p] { return p; }, 10ms});
    m_config->load();
    m_snippets = std::make_unique<SnippetService>(*m_config);
  }
  // Writes and reads the raw items array of the snippets section, bypassing the service.
  void store(const Json& items) { m_config->setSectionValue("items", "snippets", items); }
  Json stored() const { return m_config->getSection("snippets")["items"]; }
  QStringList commands() const {
    QStringList out;
    for (const Snippet& s : m_snippets->getSnippets()) out << s.command;
    return out;
  }

  test::HomeOverride m_home;
  std::unique_ptr<ConfigService> m_config;
  std::unique_ptr<SnippetService> m_snippets;
};
}  // namespace

// Trace: 60 characters become 48 plus an ellipsis, while exactly 48 stay whole. A CR LF becomes
// one space and whitespace alone becomes empty. The label is the name if set, else the command
// with line breaks as spaces.
TEST(Snippet, PreviewAndLabel) {
  const QString sixty(60, 'x');
  EXPECT_EQ(Snippet({"", "", sixty}).preview(), QString(48, 'x') + QString::fromUtf8("\u2026"));
  EXPECT_EQ(Snippet({"", "", QString(48, 'y')}).preview(), QString(48, 'y'));
  EXPECT_EQ(Snippet({"", "", "cd /srv\r\nmake"}).preview(), "cd /srv make");
  EXPECT_EQ(Snippet({"", "", "  \n "}).preview(), "");
  EXPECT_EQ(Snippet({"", "Build", "make"}).label(), "Build");
  EXPECT_EQ(Snippet({"", "", "make\nmake test"}).label(), "make make test");
}

// An empty id gets snip_ plus 12 hex digits and is appended. Saving an existing id edits in place,
// and an empty command is rejected without being stored.
TEST_F(SnippetServiceTest, AddAppendsEditKeepsPlaceKeysInOrder) {
  const Result a = m_snippets->saveSnippet({"", "first", "echo 1"});
  const Result b = m_snippets->saveSnippet({"", "", "echo 2"});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a.code, "app.snippet.saved");
  EXPECT_TRUE(QRegularExpression("^snip_[0-9a-f]{12}$").match(a.value()).hasMatch()) << a.value().toStdString();
  EXPECT_NE(a.value(), b.value());
  ASSERT_TRUE(m_snippets->saveSnippet({a.value(), "first", "echo one"}));
  EXPECT_EQ(commands(), QStringList({"echo one", "echo 2"}));
  EXPECT_EQ(m_snippets->saveSnippet({"", "x", ""}).code, "app.snippet.invalid_snippet");
  EXPECT_EQ(stored().size(), 2u);
  // The stored form: id, name, command, in this order.
  std::vector<std::string> keys;
  const Json first = stored()[0];
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "command"}));
  // An id as written is kept, not replaced by a new one.
  ASSERT_TRUE(m_snippets->saveSnippet({"my-own-id", "", "uptime"}));
  EXPECT_EQ(m_snippets->getSnippets().back().id, "my-own-id");
}

// Saving an id held by several entries replaces every one of them, and removing it removes them
// all. The next removal then reports not_found.
TEST_F(SnippetServiceTest, DuplicateIdsAreReplacedAndRemovedTogether) {
  store(Json::array({{{"id", "snip_1"}, {"name", "a"}, {"command", "a"}},
                     {{"id", "snip_2"}, {"name", "b"}, {"command", "b"}},
                     {{"id", "snip_1"}, {"name", "c"}, {"command", "c"}}}));
  ASSERT_TRUE(m_snippets->saveSnippet({"snip_1", "", "new"}));
  EXPECT_EQ(commands(), QStringList({"new", "b", "new"}));
  const Result removed = m_snippets->removeSnippet({"snip_1", "", ""});
  EXPECT_EQ(removed.code, "app.snippet.removed");
  EXPECT_EQ(commands(), QStringList({"b"}));
  EXPECT_EQ(m_snippets->removeSnippet({"snip_1", "", ""}).code, "app.snippet.not_found");
  EXPECT_EQ(stored().size(), 1u);
}

// No entry is dropped. Non-objects read as an empty snippet, while a string holding JSON text is
// parsed. Fields that are not strings read empty, as do the commands "0" and "false".
TEST_F(SnippetServiceTest, MalformedAndEmptyWordEntriesReadEmptyAndAreKept) {
  store(Json::array({"not an object", 42, Json::array({1}), R"({"id":"snip_t","command":"from text"})",
                     {{"id", "snip_f"}, {"name", nullptr}, {"command", false}},
                     {{"id", "snip_z"}, {"command", "0"}}, {{"name", "no command"}}}));
  const std::vector<Snippet> read = m_snippets->getSnippets();
  ASSERT_EQ(read.size(), 7u);  // nothing dropped
  for (int i : {0, 1, 2}) EXPECT_EQ(read[size_t(i)], Snippet{}) << i;
  EXPECT_EQ(read[3], Snippet({"snip_t", "", "from text"}));
  EXPECT_EQ(read[4], Snippet({"snip_f", "", ""}));
  EXPECT_EQ(read[5], Snippet({"snip_z", "", ""}));
  EXPECT_EQ(read[6], Snippet({"", "no command", ""}));

  // A command typed as an empty word is written as such and reads back empty.
  const Result saved = m_snippets->saveSnippet({"", "", "false"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(stored().back()["command"], "false");
  EXPECT_EQ(m_snippets->getSnippets().back().command, "");
}
