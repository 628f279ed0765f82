// The snippets list, the snippet editor and the clipboard slots dialog, offscreen.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>

#include "dialog_test_support.h"
#include "dlg/clipboard_slots_dialog.h"
#include "dlg/snippet_edit_dialog.h"
#include "dlg/snippets_dialog.h"
#include "localization/app_localizations.h"
#include "services/config_service.h"
#include "services/snippet_service.h"
#include "support/file_fixtures.h"
#include "ui/clipboard_util.h"
#include "widgets/app_text_field.h"
#include "dlg/dialog_test_support.h"

using namespace pylon;
using namespace std::chrono_literals;
using pylon::test::DialogTest;

namespace {

using pylon::test::openDialog;
// Looks the key up in the app's translations, so each expectation follows the loaded strings.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }


// Each test gets a config file under a temporary home and a snippet service over that config, and
// the error and success notices are recorded in lists.
class SnippetsDialogTest : public DialogTest {
 protected:
  SnippetsDialogTest() {
    const QString p = m_home.file("cfg/app.json");
    // The path provider returns the file inside the overridden home, so tests never touch the
    // user's real config.
    m_config = std::make_unique<ConfigService>(ConfigService::Options{[p] { return p; }, 10ms});
    // The config is loaded before the snippet service is built over it.
    m_config->load();
    m_snippets = std::make_unique<SnippetService>(*m_config);
    // The notices go into the lists instead of onto the screen, so tests can compare the exact
    // texts and their order.
    services.showError = [this](const QString& text) { errors << text; };
    services.showSuccess = [this](const QString& text) { successes << text; };
  }
  // An ASSERT inside a void helper ends only the helper, so the calling test continues after a
  // failed save.
  void add(const QString& name, const QString& command) { ASSERT_TRUE(m_snippets->saveSnippet({"", name, command})); }
  // Rows are item widgets, so each title is read from the row's "title" label and not from the
  // item's text.
  QStringList rowTitles(SnippetsDialog* d) {
    QStringList out;
    for (int i = 0; i < d->list()->count(); ++i) {
      out << d->list()->itemWidget(d->list()->item(i))->findChild<QLabel*>("title")->text();
    }
    return out;
  }

  test::HomeOverride m_home;
  std::unique_ptr<ConfigService> m_config;
  std::unique_ptr<SnippetService> m_snippets;
  SnippetsDialog::Services services;
  QStringList errors, successes;
};
}  // namespace

TEST_F(SnippetsDialogTest, EmptyStoreThenAddFromThere) {
  // The task resolves when the dialog closes, and openDialog finds the instance that show() has
  // just made visible.
  auto task = SnippetsDialog::show(&host, *m_snippets, services);
  auto* dialog = openDialog<SnippetsDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(child<QLabel>(dialog, "empty")->isVisible());
  EXPECT_EQ(child<QLabel>(dialog, "empty")->text(), tr_("app.snippets.empty"));

  click(child(dialog, "add"));
  auto* editor = openDialog<SnippetEditDialog>();
  ASSERT_TRUE(editor);
  // A blank command keeps the editor open with the error.
  editor->nameField()->setText("   ");
  editor->commandField()->setPlainText("  \n ");
  click(child(editor, "save"));
  EXPECT_EQ(errors, QStringList{tr_("app.snippets.command_required")});
  EXPECT_TRUE(editor->isVisible());
  // A name of blanks is stored as none: listed by its preview.
  editor->commandField()->setPlainText("  git pull\n./deploy.sh \n");
  click(child(editor, "save"));
  // The list is refreshed after the save returns, so the test waits for the row instead of
  // checking at once.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->list()->count() == 1; }, 5s));
  const Snippet saved = m_snippets->getSnippets().front();
  EXPECT_EQ(saved.name, "");
  EXPECT_EQ(saved.command, "git pull\n./deploy.sh");
  EXPECT_EQ(rowTitles(dialog), QStringList{"git pull ./deploy.sh"});
  // When the name is empty, the "saved" message gets the preview title in place of @name.
  EXPECT_EQ(successes, QStringList{tr_("app.snippets.saved").replace("@name", "git pull ./deploy.sh")});
  dialog->dismiss();
  // Dismissing without choosing resolves the task with an empty optional.
  EXPECT_FALSE(finish(std::move(task)).has_value());
}

TEST_F(SnippetsDialogTest, KeysMoveFilterAndInsert) {
  add("List", "ls -la");
  add("Build", "make -j8");
  add("", "git status");
  auto task = SnippetsDialog::show(&host, *m_snippets, services);
  auto* dialog = openDialog<SnippetsDialog>();
  ASSERT_TRUE(dialog);
  // With three snippets the filter field stays hidden.
  EXPECT_TRUE(dialog->filterField()->isHidden());  // four or fewer: no filter field
  // Focus reaches the list only after the dialog is shown, so the test waits for it.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->list()->hasFocus(); }, 2s));
  EXPECT_EQ(rowTitles(dialog), QStringList({"List", "Build", "git status"}));
  // Down moves from the first row to Build, and Return inserts that snippet, closes the dialog and
  // resolves the task with it.
  QTest::keyClick(dialog->list(), Qt::Key_Down);
  QTest::keyClick(dialog->list(), Qt::Key_Return);
  const std::optional<Snippet> inserted = finish(std::move(task));
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->command, "make -j8");

  // Five snippets: the filter field, by name and command, words in any order.
  add("Deploy", "./deploy.sh prod");
  add("Logs", "journalctl -f");
  // The earlier task has already finished, so the variable is reused for the new dialog.
  task = SnippetsDialog::show(&host, *m_snippets, services);
  dialog = openDialog<SnippetsDialog>();
  ASSERT_TRUE(dialog);
  ASSERT_FALSE(dialog->filterField()->isHidden());
  // When the filter field is shown, it takes the focus instead of the list.
  ASSERT_TRUE(test::waitUntil([&] { return dialog->filterField()->hasFocus(); }, 2s));
  // "PROD dep" matches only Deploy: "prod" matches its command whatever the case, and "dep"
  // matches its name, even though the words come in the other order.
  QTest::keyClicks(dialog->filterField(), "PROD dep");
  EXPECT_EQ(rowTitles(dialog), QStringList{"Deploy"});
  dialog->filterField()->clear();
  QTest::keyClicks(dialog->filterField(), "-");  // in "ls -la", "make -j8", "journalctl -f"
  EXPECT_EQ(rowTitles(dialog), QStringList({"List", "Build", "Logs"}));
  // The first filtered row is already current, so two Downs reach the third row, Logs.
  QTest::keyClick(dialog->filterField(), Qt::Key_Down);
  QTest::keyClick(dialog->filterField(), Qt::Key_Down);
  QTest::keyClick(dialog->filterField(), Qt::Key_Return);
  EXPECT_EQ(finish(std::move(task))->command, "journalctl -f");
}

TEST_F(SnippetsDialogTest, EditKeepsPlaceRemoveAndMalformedRows) {
  add("One", "echo 1");
  add("Two", "echo 2");
  std::vector<Snippet> all = m_snippets->getSnippets();
  // The raw config section is edited directly: 42 is added as an item that is not a snippet, then
  // the section is written back.
  Json items = m_config->getSection("snippets")["items"];
  items.push_back(42);  // malformed: an empty row, never a crash
  m_config->setSectionValue("items", "snippets", items);

  auto task = SnippetsDialog::show(&host, *m_snippets, services);
  auto* dialog = openDialog<SnippetsDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(rowTitles(dialog), QStringList({"One", "Two", ""}));
  // Inserting the empty one does nothing.
  dialog->list()->setCurrentRow(2);
  QTest::keyClick(dialog->list(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());

  // Each row has its own edit and remove buttons, found inside that row's widget.
  click(dialog->list()->itemWidget(dialog->list()->item(0))->findChild<QToolButton*>("edit"));
  auto* editor = openDialog<SnippetEditDialog>();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->nameField()->text(), "One");
  editor->commandField()->setPlainText("echo one");
  click(child(editor, "save"));
  ASSERT_TRUE(test::waitUntil([&] { return m_snippets->getSnippets()[0].command == "echo one"; }, 5s));
  // The edited snippet keeps the id it had before the edit, and the rows keep their order.
  EXPECT_EQ(m_snippets->getSnippets()[0].id, all[0].id);
  EXPECT_EQ(rowTitles(dialog), QStringList({"One", "Two", ""}));

  // Removing Two leaves One and the malformed row, and the success message names the removed
  // snippet.
  click(dialog->list()->itemWidget(dialog->list()->item(1))->findChild<QToolButton*>("remove"));
  ASSERT_TRUE(test::waitUntil([&] { return dialog->list()->count() == 2; }, 5s));
  EXPECT_EQ(rowTitles(dialog), QStringList({"One", ""}));
  EXPECT_EQ(successes.last(), tr_("app.snippets.removed").replace("@name", "Two"));
  dialog->dismiss();
  // The empty optional tests false, so nothing was inserted.
  EXPECT_FALSE(finish(std::move(task)));
}

// Clipboard slots are global state, so every slot is cleared before this test sets slots 1 and 2.
TEST_F(DialogTest, ClipboardSlotsRowsClearAndPaste) {
  for (int i = 0; i < ClipboardUtil::kSlotCount; ++i) ClipboardUtil::clearSlot(i);
  // The newline is previewed as a space, giving "line one line two".
  ClipboardUtil::copyToSlot(1, "line one\nline two");
  ClipboardUtil::copyToSlot(2, QString(30, 'z'));
  auto task = ClipboardSlotsDialog::show(&host);
  auto* dialog = openDialog<ClipboardSlotsDialog>();
  ASSERT_TRUE(dialog);
  auto preview = [&](int i) {
    // Row widgets are named from one ("slot1", ...), while the index i counts from zero.
    return dialog->findChild<QWidget*>(QStringLiteral("slot%1").arg(i + 1))->findChild<QLabel*>("preview")->text();
  };
  EXPECT_EQ(preview(0), tr_("app.clipboard.empty"));
  EXPECT_EQ(preview(1), "line one line two");
  EXPECT_EQ(preview(2), QString(30, 'z'));  // whole: the dialog previews 48 characters
  // The empty slot 0 has all three buttons disabled; the filled slot 1 has them enabled.
  for (const char* name : {"paste", "copy", "clear"}) {
    EXPECT_FALSE(dialog->button(0, name)->isEnabled()) << name;
    EXPECT_TRUE(dialog->button(1, name)->isEnabled()) << name;
  }

  click(dialog->button(1, "clear"));
  // The preview is refreshed after the slot is cleared, so the test waits for the empty text.
  ASSERT_TRUE(test::waitUntil([&] { return preview(1) == tr_("app.clipboard.empty"); }, 5s));
  EXPECT_FALSE(ClipboardUtil::slotHasContent(1));
  for (const char* name : {"paste", "copy", "clear"}) EXPECT_FALSE(dialog->button(1, name)->isEnabled()) << name;
  EXPECT_TRUE(dialog->isVisible());

  click(dialog->button(2, "paste"));
  // Pasting from slot 2 closes the dialog and resolves the task with that slot's index.
  EXPECT_EQ(finish(std::move(task)), std::optional<int>(2));
}
