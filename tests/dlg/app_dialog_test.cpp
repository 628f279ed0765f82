/*
 * Tests AppDialog's life cycle on a helper dialog whose one action closes it with "picked" and the
 * data value "x". AppDialog::show gives an optional result that is empty when the dialog is
 * dismissed, while showResult always gives a Result, with code "dismissed" on dismissal. Each task
 * is completed by the fixture's finish, and the tests cover dismissal paths, deletion, the dismiss
 * label, Enter handling, closeTopmost and repeated closes.
 */
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "dialog_test_support.h"

using namespace pylon;
using pylon::test::DialogTest;

namespace {

// A dialog with one action that closes it with "picked".
AppDialog* makeDialog(QWidget* parent) {
  // Parented to the fixture's host widget; the frame takes the title, body, and the action button
  // list.
  auto* dialog = new AppDialog(parent);
  dialog->frame()->setTitle(QStringLiteral("Title"));
  dialog->frame()->setContent(new QLabel(QStringLiteral("Body")));
  auto* action = new QPushButton(QStringLiteral("Pick"));
  action->setObjectName(QStringLiteral("action"));
  // The dialog is the connection's context object, so the connection ends when the dialog is
  // destroyed.
  QObject::connect(action, &QPushButton::clicked, dialog,
                   [dialog] { dialog->closeWith(Result::ok("picked", Json{{"value", "x"}})); });
  dialog->frame()->setActions({action});
  return dialog;
}

}  // namespace

using AppDialogTest = DialogTest;

TEST_F(AppDialogTest, EveryWayOfDismissingGivesDismissed) {
  // Each way of closing is paired with a name that is streamed into every failure message, so a
  // failure shows which way broke.
  const std::pair<const char*, std::function<void(AppDialog*)>> ways[] = {
      {"escape", [](AppDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"close button", [](AppDialog* d) { click(child(d, "dialogClose")); }},
      {"dismiss button", [](AppDialog* d) { click(child(d, "dialogDismiss")); }},
      {"window closed", [](AppDialog* d) { d->close(); }},
  };
  for (const auto& [name, dismiss] : ways) {
    // A new dialog for each way, because the previous one has already been closed.
    AppDialog* dialog = makeDialog(&host);
    auto task = AppDialog::showResult(dialog);
    ASSERT_TRUE(dialog->isVisible()) << name;
    dismiss(dialog);
    ASSERT_FALSE(dialog->isVisible()) << name;
    const Result result = finish(std::move(task));
    EXPECT_FALSE(result.success) << name;
    EXPECT_EQ(result.code, "dismissed") << name;
    // A dismissal carries no data at all, not even an empty object.
    EXPECT_FALSE(result.data.has_value()) << name;
  }
}

TEST_F(AppDialogTest, AnActionHandsBackItsValueAndTheDialogIsDeleted) {
  // A QPointer turns null when the dialog is destroyed, which is what the last check relies on.
  QPointer<AppDialog> dialog = makeDialog(&host);
  auto task = AppDialog::show(dialog);
  click(child(dialog, "action"));
  const std::optional<Result> value = finish(std::move(task));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->code, "picked");
  EXPECT_EQ(value->value(), "x");
  // Deferred deletions run only when DeferredDelete events are delivered. The pointer is null only
  // after this flush, which shows the dialog is deleted through deleteLater after closing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(AppDialogTest, TheDismissLabelDefaultsToCancel) {
  AppDialog* dialog = makeDialog(&host);
  auto* dismiss = child<QPushButton>(dialog, "dialogDismiss");
  EXPECT_EQ(dismiss->text(), "Cancel");
  dialog->frame()->setDismissLabel(QStringLiteral("Later"));
  EXPECT_EQ(dismiss->text(), "Later");
  // An empty label restores the default text instead of showing an empty button.
  dialog->frame()->setDismissLabel(QString());
  EXPECT_EQ(dismiss->text(), "Cancel");
  EXPECT_EQ(child<QToolButton>(dialog, "dialogClose")->toolTip(), "Close");
  // This dialog was never shown, so nothing else deletes it.
  delete dialog;
}

TEST_F(AppDialogTest, EnterPressesOnlyAFocusedButton) {
  AppDialog* dialog = makeDialog(&host);
  auto task = AppDialog::showResult(dialog);
  // Focus on no button: Enter does nothing (no default button is pressed).
  dialog->setFocus();
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  auto* action = child<QPushButton>(dialog, "action");
  action->setFocus();
  ASSERT_EQ(dialog->focusWidget(), action);
  QTest::keyClick(action, Qt::Key_Return);
  // Polls for up to five seconds, because pressing Return on the focused button may close the
  // dialog only after further events are processed.
  ASSERT_TRUE(pylon::test::waitUntil([&] { return !dialog->isVisible(); }, std::chrono::seconds(5)));
  EXPECT_EQ(finish(std::move(task)).code, "picked");
}

TEST_F(AppDialogTest, ADialogDestroyedWhileOpenEndsTheWaitWithoutAValue) {
  AppDialog* dialog = makeDialog(&host);
  auto task = AppDialog::show(dialog);
  // Deleting an open dialog still completes the task, with an empty optional.
  delete dialog;
  EXPECT_FALSE(finish(std::move(task)).has_value());
}

TEST_F(AppDialogTest, CloseTopmostClosesTheOpenDialogWithOrWithoutAValue) {
  AppDialog* first = makeDialog(&host);
  auto withValue = AppDialog::show(first);
  // With a Result, closeTopmost closes the open dialog as closeWith would, and the task gets that
  // value.
  AppDialog::closeTopmost(Result::ok("chosen"));
  ASSERT_FALSE(first->isVisible());
  EXPECT_EQ(finish(std::move(withValue))->code, "chosen");

  AppDialog* second = makeDialog(&host);
  auto without = AppDialog::showResult(second);
  // With nullopt it behaves like a dismissal, so showResult reports "dismissed".
  AppDialog::closeTopmost(std::nullopt);
  ASSERT_FALSE(second->isVisible());
  EXPECT_EQ(finish(std::move(without)).code, "dismissed");
}

TEST_F(AppDialogTest, OnlyTheFirstCloseCounts) {
  AppDialog* dialog = makeDialog(&host);
  auto task = AppDialog::show(dialog);
  dialog->closeWith(Result::ok("first"));
  // Once the first close has been recorded, later closeWith and dismiss calls change nothing.
  dialog->closeWith(Result::ok("second"));
  dialog->dismiss();
  EXPECT_EQ(finish(std::move(task))->code, "first");
}
