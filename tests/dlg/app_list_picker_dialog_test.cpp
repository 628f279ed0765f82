/*
 * Tests AppListPickerDialog, the searchable list dialog. The cases cover when the filter field and
 * the height limit appear, how typed words filter items, where group headings go, when Enter picks
 * an item, picking by click with description text, arrow keys passing from the filter to the list,
 * and the reset and dismiss results. A last case checks the options the font picker builds. Small
 * helpers make items from Latin-1 literals, type into the filter one key at a time, and click list
 * rows by their exact text.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialog_test_support.h"
#include "dlg/app_font_picker_dialog.h"
#include "dlg/app_list_picker_dialog.h"

using namespace pylon;
using pylon::test::DialogTest;

namespace {

// An empty group means the item sits under no heading.
PickerItem item(const char* value, const char* label, const char* group = "") {
  PickerItem i;
  i.value = QString::fromLatin1(value);
  i.label = QString::fromLatin1(label);
  i.group = QString::fromLatin1(group);
  return i;
}

QList<PickerItem> items(int count) {
  QList<PickerItem> list;
  // Values run "0", "1", ... with labels "Item 0", "Item 1", ...; the first case in the next test
  // builds one item, the last forty.
  for (int i = 0; i < count; ++i) list << item(QByteArray::number(i).constData(), ("Item " + QByteArray::number(i)).constData());
  return list;
}

QStringList labels(const QList<PickerItem>& list) {
  QStringList out;
  // The labels of the items the dialog reports as visible. It differs from rows, which also
  // returns headings.
  for (const PickerItem& i : list) out << i.label;
  return out;
}

// What the list shows, headings included.
QStringList rows(const QListWidget* list) {
  QStringList out;
  for (int r = 0; r < list->count(); ++r) out << list->item(r)->text();
  return out;
}

void typeFilter(AppListPickerDialog* dialog, const QString& text) {
  // Clearing first and then typing key by key makes each case start from an empty filter and pass
  // through the field's edit handling.
  dialog->filterField()->clear();
  QTest::keyClicks(dialog->filterField(), text);
}

void clickRow(QListWidget* list, const QString& text) {
  // The text must name exactly one row; a heading and an item with the same text would fail here.
  const auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  // The row is scrolled into view first, so its visual rect is inside the viewport that receives
  // the click.
  list->scrollToItem(found.first());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(found.first()).center());
}

}  // namespace

using ListPickerTest = DialogTest;

TEST_F(ListPickerTest, FilterFieldAndHeightLimitOnlyAboveFourItems) {
  const struct {
    int count;
    bool filter;
  } cases[] = {{1, false}, {4, false}, {5, true}, {40, true}};
  for (const auto& c : cases) {
    AppListPickerDialog::Options options;
    options.items = items(c.count);
    auto* dialog = new AppListPickerDialog(options, &host);
    // Shown so the list has real geometry before its height is read.
    dialog->show();
    EXPECT_EQ(dialog->filterField() != nullptr, c.filter) << c.count;
    const int height = dialog->list()->height();
    if (c.filter) {
      // Above four items the list height stays within 180 to 320 pixels, however many items there
      // are.
      EXPECT_GE(height, 180) << c.count;
      EXPECT_LE(height, 320) << c.count;
    } else {
      // No limit: every row shows without scrolling.
      int rowsHeight = 0;
      // The list is exactly as high as the sum of its row hints, with nothing added for a frame or
      // margins.
      for (int r = 0; r < dialog->list()->count(); ++r) rowsHeight += dialog->list()->sizeHintForRow(r);
      EXPECT_EQ(height, rowsHeight) << c.count;
      EXPECT_LT(height, 180) << c.count;
    }
    delete dialog;
  }
}

TEST_F(ListPickerTest, FilterWordsMatchInAnyOrderAndCase) {
  AppListPickerDialog::Options options;
  options.items = {item("scp", "Source Code Pro"), item("fira", "Fira Code"), item("hack", "Hack"),
                   item("dejavu", "DejaVu Sans Mono", "Sans"), item("jb", "JetBrains Mono")};
  auto* dialog = new AppListPickerDialog(options, &host);
  dialog->show();
  const struct {
    const char* filter;
    QStringList visible;
  } cases[] = {
      {"pro source", {"Source Code Pro"}},
      {"pro mono", {}},
      {"  PRO   Source ", {"Source Code Pro"}},
      {"code", {"Source Code Pro", "Fira Code"}},
      {"sans", {"DejaVu Sans Mono"}},
      {"mono sans", {"DejaVu Sans Mono"}},  // the group is part of the text
      {"", {"Source Code Pro", "Fira Code", "Hack", "DejaVu Sans Mono", "JetBrains Mono"}},
  };
  for (const auto& c : cases) {
    typeFilter(dialog, QString::fromLatin1(c.filter));
    EXPECT_EQ(labels(dialog->visibleItems()), c.visible) << c.filter;
    // When nothing matches, a "noMatches" widget shows and the list hides, and the reverse when
    // something matches.
    EXPECT_EQ(child(dialog, "noMatches")->isVisible(), c.visible.isEmpty()) << c.filter;
    EXPECT_EQ(dialog->list()->isVisible(), !c.visible.isEmpty()) << c.filter;
  }
  delete dialog;
}

TEST_F(ListPickerTest, GroupHeadingsStandBeforeTheFirstVisibleRowOfEachGroup) {
  AppListPickerDialog::Options options;
  options.items = {item("a", "alpha", "Local"), item("b", "bravo", "Local"), item("c", "charlie", "Remote"),
                   item("d", "delta"),          item("e", "echo", "Remote")};
  auto* dialog = new AppListPickerDialog(options, &host);
  dialog->show();
  const QStringList all = {"Local", "alpha", "bravo", "Remote", "charlie", "delta", "echo"};
  EXPECT_EQ(rows(dialog->list()), all);
  typeFilter(dialog, "cho");
  // Only "echo" matches, and its group's heading moves up to stand right before it.
  EXPECT_EQ(rows(dialog->list()), QStringList({"Remote", "echo"}));
  typeFilter(dialog, "avo");
  EXPECT_EQ(rows(dialog->list()), QStringList({"Local", "bravo"}));
  typeFilter(dialog, "remote");
  // A filter matching the group name keeps every item of that group.
  EXPECT_EQ(rows(dialog->list()), QStringList({"Remote", "charlie", "echo"}));
  // Headings are not rows to pick.
  clickRow(dialog->list(), "Remote");
  EXPECT_TRUE(dialog->isVisible());
  delete dialog;
}

TEST_F(ListPickerTest, EnterInTheFilterPicksOnlyASingleVisibleItem) {
  AppListPickerDialog::Options options;
  options.items = {item("v1", "vim"), item("v2", "nvim"), item("e", "emacs"), item("n", "nano"), item("h", "helix")};
  auto* dialog = new AppListPickerDialog(options, &host);
  auto task = AppListPickerDialog::showResult(dialog);
  // The filter field has focus as soon as the dialog opens.
  EXPECT_EQ(dialog->focusWidget(), dialog->filterField());
  typeFilter(dialog, "vim");
  // The typed word is also part of a second label, so two items stay visible.
  ASSERT_EQ(dialog->visibleItems().size(), 2);
  QTest::keyClick(dialog->filterField(), Qt::Key_Return);
  // Enter with two visible items keeps the dialog open.
  EXPECT_TRUE(dialog->isVisible());
  typeFilter(dialog, "zzz");
  // Enter with no visible item also keeps it open.
  QTest::keyClick(dialog->filterField(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  typeFilter(dialog, "nvim");
  // Now only one item is visible, and Enter picks it by its value "v2".
  QTest::keyClick(dialog->filterField(), Qt::Key_Return);
  ASSERT_FALSE(dialog->isVisible());
  const Result result = finish(std::move(task));
  EXPECT_EQ(result.code, "picked");
  EXPECT_EQ(result.value(), "v2");
  // With no description set, the "text" entry is empty.
  EXPECT_EQ(result.getText("text"), "");
}

TEST_F(ListPickerTest, ClickingARowPicksItWithTheDescriptionText) {
  // Both the read-only and the editable description are returned with the pick.
  for (bool editable : {false, true}) {
    AppListPickerDialog::Options options;
    options.items = {item("one", "One"), item("two", "Two")};
    options.description = QStringLiteral("ls -la");
    options.descriptionEditable = editable;
    auto* dialog = new AppListPickerDialog(options, &host);
    auto task = AppListPickerDialog::showResult(dialog);
    if (editable) {
      auto* description = child<QPlainTextEdit>(dialog, "description");
      ASSERT_NE(description, nullptr);
      EXPECT_EQ(description->toPlainText(), "ls -la");
      // The edited text, not the initial description, is what comes back.
      description->setPlainText(QStringLiteral("ls -la /tmp"));
    }
    clickRow(dialog->list(), "Two");
    ASSERT_FALSE(dialog->isVisible()) << editable;
    const Result result = finish(std::move(task));
    EXPECT_EQ(result.code, "picked");
    EXPECT_EQ(result.value(), "two");
    EXPECT_EQ(result.getText("text"), editable ? "ls -la /tmp" : "ls -la");
  }
}

TEST_F(ListPickerTest, KeysReachTheListFromTheFilter) {
  AppListPickerDialog::Options options;
  options.items = items(6);
  auto* dialog = new AppListPickerDialog(options, &host);
  auto task = AppListPickerDialog::showResult(dialog);
  // Lower-case "item" matches every "Item n" label, so all six stay visible.
  typeFilter(dialog, "item");
  // Down in the filter moves focus to the list; a second Down and Return there pick the second
  // item, value "1".
  QTest::keyClick(dialog->filterField(), Qt::Key_Down);
  EXPECT_EQ(dialog->focusWidget(), dialog->list());
  QTest::keyClick(dialog->list(), Qt::Key_Down);
  QTest::keyClick(dialog->list(), Qt::Key_Return);
  ASSERT_FALSE(dialog->isVisible());
  EXPECT_EQ(finish(std::move(task)).value(), "1");
}

TEST_F(ListPickerTest, ResetGivesDefaultAndDismissGivesDismissed) {
  AppListPickerDialog::Options options;
  options.items = items(3);
  // A selected value does not affect reset: reset reports code "default" with an empty value and
  // success true.
  options.selectedValue = QStringLiteral("1");
  options.resetLabel = QStringLiteral("Reset to default");
  auto* dialog = new AppListPickerDialog(options, &host);
  auto reset = AppListPickerDialog::showResult(dialog);
  click(child(dialog, "reset"));
  const Result defaulted = finish(std::move(reset));
  EXPECT_TRUE(defaulted.success);
  EXPECT_EQ(defaulted.code, "default");
  EXPECT_EQ(defaulted.value(), "");

  // Without a reset label the dialog has no reset button.
  options.resetLabel.clear();
  dialog = new AppListPickerDialog(options, &host);
  EXPECT_EQ(child(dialog, "reset"), nullptr);
  auto dismissed = AppListPickerDialog::showResult(dialog);
  // Escape dismisses, giving success false, code "dismissed" and an empty value.
  QTest::keyClick(dialog, Qt::Key_Escape);
  const Result result = finish(std::move(dismissed));
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.code, "dismissed");
  EXPECT_EQ(result.value(), "");
}

TEST_F(ListPickerTest, FontPickerOffersTenFamiliesWithAFilterAndReset) {
  const AppListPickerDialog::Options options = AppFontPickerDialog::options(QStringLiteral("Hack"));
  EXPECT_EQ(options.title, "Choose font");
  EXPECT_EQ(options.selectedValue, "Hack");
  EXPECT_EQ(options.resetLabel, "Reset to default");
  // Ten families, each with its value equal to its label and a font of that family at 15 pixels,
  // so each row can draw in its own face.
  ASSERT_EQ(options.items.size(), 10);
  EXPECT_EQ(options.items.first().value, "Menlo");
  EXPECT_EQ(options.items.last().label, "Hack");
  for (const PickerItem& i : options.items) {
    EXPECT_EQ(i.value, i.label);
    ASSERT_TRUE(i.font.has_value());
    EXPECT_EQ(i.font->family(), i.value);
    EXPECT_EQ(i.font->pixelSize(), 15);
  }
  auto* dialog = new AppListPickerDialog(options, &host);
  // Ten items is more than four, so the dialog built from these options has a filter field.
  EXPECT_NE(dialog->filterField(), nullptr);
  delete dialog;
}
