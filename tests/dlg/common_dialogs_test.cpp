/*
 * Tests the small stock dialogs: the colour picker's swatches, hex entry and reset, the rename
 * dialog's trimmed text, the message dialog's copy button and its sizing for short text, and the
 * confirmation dialog's answers, link and window shape. The dialogs are driven through the shared
 * DialogTest fixture and task helpers, and notices are checked through the NoticeQueue. UrlCatcher
 * stands in as the https handler for QDesktopServices. Because it is a Q_OBJECT class defined in
 * this file, the moc output is included at the end.
 */
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "dialog_test_support.h"
#include "dlg/app_color_picker_dialog.h"
#include "dlg/app_confirm_dialog.h"
#include "dlg/app_message_dialog.h"
#include "dlg/app_rename_dialog.h"
#include "ui/desktop_compositing.h"
#include "ui/link_util.h"
#include "ui/notices.h"
#include "widgets/app_text_field.h"
#include "ui/notice_banner.h"

using namespace pylon;
using pylon::test::DialogTest;

namespace {

// Every picker in these tests uses the title "Background"; only the current value varies.
AppColorPickerDialog* colorPicker(QWidget* parent, const QString& current) {
  AppColorPickerDialog::Options options;
  options.title = QStringLiteral("Background");
  options.currentValue = current;
  return new AppColorPickerDialog(options, parent);
}

// Receives the addresses the confirmation dialog's link opens.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Addresses in the order the handler received them.
  QList<QUrl> opened;

 public Q_SLOTS:
  // This must be a slot, because setUrlHandler calls it by the method name "open".
  void open(const QUrl& url) { opened << url; }
};

}  // namespace

using ColorPickerTest = DialogTest;

TEST_F(ColorPickerTest, MarksTheCurrentSwatchIgnoringCase) {
  AppColorPickerDialog* dialog = colorPicker(&host, QStringLiteral("#1e1e1e"));
  // The picker offers 22 swatches, each with a tooltip equal to its colour text.
  ASSERT_EQ(dialog->swatches().size(), 22);
  QStringList marked;
  for (ColorSwatch* swatch : dialog->swatches()) {
    if (swatch->isCurrent()) marked << swatch->colorText();
    EXPECT_EQ(swatch->toolTip(), swatch->colorText());
  }
  // The current value is written in lower case, yet exactly one swatch, listed in upper case, is
  // marked.
  EXPECT_EQ(marked, QStringList{"#1E1E1E"});
  delete dialog;
}

TEST_F(ColorPickerTest, SwatchPicksItsTextAsListed) {
  AppColorPickerDialog* dialog = colorPicker(&host, {});
  auto task = AppColorPickerDialog::showResult(dialog);
  // The seventh swatch; its listed text is returned unchanged.
  click(dialog->swatches().at(6));
  const Result result = finish(std::move(task));
  EXPECT_EQ(result.code, "picked");
  EXPECT_EQ(result.value(), "#CD3131");
}

TEST_F(ColorPickerTest, TypedTextMustReadAsAColour) {
  const struct {
    const char* typed;
    const char* picked;  // nullptr: the field shows the error and the dialog stays open
  } cases[] = {
      {"1e1e1e", "1e1e1e"},
      {"  #80FF0000 ", "#80FF0000"},
      {"12345", nullptr},
      {"", nullptr},
      {"red", nullptr},
      {"#GGGGGG", nullptr},
  };
  for (const auto& c : cases) {
    // Enter in the field and the apply button go through the same check.
    for (bool byEnter : {false, true}) {
      AppColorPickerDialog* dialog = colorPicker(&host, {});
      auto task = AppColorPickerDialog::showResult(dialog);
      QTest::keyClicks(dialog->field()->edit(), QString::fromLatin1(c.typed));
      if (byEnter) {
        QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
      } else {
        click(child(dialog, "apply"));
      }
      if (c.picked) {
        ASSERT_FALSE(dialog->isVisible()) << c.typed;
        const Result result = finish(std::move(task));
        EXPECT_EQ(result.code, "picked") << c.typed;
        EXPECT_EQ(result.value(), c.picked) << c.typed;
      } else {
        EXPECT_TRUE(dialog->isVisible()) << c.typed;
        EXPECT_EQ(dialog->field()->error(), "Enter a valid hex color like #1E1E1E") << c.typed;
        // Typing again clears the error; a valid colour then applies.
        dialog->field()->edit()->clear();
        QTest::keyClicks(dialog->field()->edit(), QStringLiteral("#000000"));
        EXPECT_EQ(dialog->field()->error(), "");
        QTest::keyClick(dialog->field()->edit(), Qt::Key_Return);
        ASSERT_FALSE(dialog->isVisible());
        EXPECT_EQ(finish(std::move(task)).value(), "#000000");
      }
    }
  }
}

TEST_F(ColorPickerTest, ResetGivesDefaultWithAnEmptyValue) {
  AppColorPickerDialog* dialog = colorPicker(&host, QStringLiteral("#FFFFFF"));
  auto task = AppColorPickerDialog::showResult(dialog);
  click(child(dialog, "reset"));
  const Result result = finish(std::move(task));
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.code, "default");
  EXPECT_EQ(result.value(), "");
}

using RenameDialogTest = DialogTest;

TEST_F(RenameDialogTest, OkAndEnterGiveTheTrimmedText) {
  const struct {
    const char* typed;
    bool byEnter;
    const char* value;
  } cases[] = {
      {"  api server  ", false, "api server"},
      {"  api server  ", true, "api server"},
      {"   ", false, ""},
  };
  for (const auto& c : cases) {
    AppRenameDialog::Options options;
    options.title = QStringLiteral("Rename tab");
    options.initialValue = QStringLiteral("old name");
    options.hint = QStringLiteral("Name");
    auto* dialog = new AppRenameDialog(options, &host);
    auto task = AppRenameDialog::showResult(dialog);
    QLineEdit* edit = dialog->field()->edit();
    // The field opens filled with the initial value, shows the hint as placeholder text, and has
    // focus.
    EXPECT_EQ(edit->text(), "old name");
    EXPECT_EQ(edit->placeholderText(), "Name");
    EXPECT_EQ(dialog->focusWidget(), edit);
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    if (c.byEnter) {
      QTest::keyClick(edit, Qt::Key_Return);
    } else {
      click(child(dialog, "ok"));
    }
    ASSERT_FALSE(dialog->isVisible()) << c.typed;
    const Result result = finish(std::move(task));
    EXPECT_EQ(result.code, "picked");
    EXPECT_EQ(result.value(), c.value);
  }
}

using MessageDialogTest = DialogTest;

TEST_F(MessageDialogTest, CopyPutsTheMessageAndDetailsOnTheClipboardAndStaysOpen) {
  // A notice host must be installed for the "copied" toast to exist; it is removed at the end.
  NoticeHost::install(&host);
  const struct {
    const char* details;
    const char* copied;
  } cases[] = {
      {"", "Disk full"},
      {"code: app.file.write_failed\npath: /tmp/x", "Disk full\n\ncode: app.file.write_failed\npath: /tmp/x"},
  };
  for (const auto& c : cases) {
    AppMessageDialog::Options options;
    options.title = QStringLiteral("Error");
    options.message = QStringLiteral("Disk full");
    options.details = QString::fromLatin1(c.details);
    auto* dialog = new AppMessageDialog(options, &host);
    auto task = AppMessageDialog::show(dialog);
    // The details widget exists only when details are given.
    EXPECT_EQ(child(dialog, "details") != nullptr, options.details.size() > 0);
    // Clearing first means a stale clipboard cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    click(child(dialog, "copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    // Copying leaves the dialog open.
    EXPECT_TRUE(dialog->isVisible());
    auto* toast = qobject_cast<ToastPill*>(NoticeQueue::instance().toastWidget());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), "Copied to clipboard");
    // Here the dismiss button reads "Close" rather than the default "Cancel".
    EXPECT_EQ(child<QPushButton>(dialog, "dialogDismiss")->text(), "Close");
    click(child(dialog, "dialogDismiss"));
    // Closing a message dialog gives an empty optional.
    EXPECT_FALSE(finish(std::move(task)).has_value());
  }
  NoticeHost::install(nullptr);
}

// A short message is shown whole: the box it sits in is as high as its text, and nothing
// scrolls.
TEST_F(MessageDialogTest, ShortMessageIsShownWhole) {
  AppMessageDialog::Options options;
  options.title = QStringLiteral("Error");
  options.message = QStringLiteral("Passphrases do not match");
  auto* dialog = new AppMessageDialog(options, &host);
  auto task = AppDialog::show(dialog);
  // Pending layout events are processed before the sizes are read.
  QCoreApplication::processEvents();
  auto* scroll = dialog->findChild<QScrollArea*>();
  auto* message = child<QLabel>(dialog, "message");
  ASSERT_TRUE(scroll && message);
  // The viewport is at least as tall as the message at its current width, and the scroll range is
  // zero.
  EXPECT_GE(scroll->viewport()->height(), message->heightForWidth(message->width()));
  EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height());
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  dialog->dismiss();
  finish(std::move(task));
}

using ConfirmDialogTest = DialogTest;

TEST_F(ConfirmDialogTest, OnlyTheConfirmButtonAnswersYes) {
  // Only "confirm" should yield a value; the close and dismiss buttons should yield none.
  const std::pair<const char*, bool> ways[] = {{"confirm", true}, {"dialogClose", false}, {"dialogDismiss", false}};
  for (const auto& [button, expected] : ways) {
    AppConfirmDialog::Options options;
    options.title = QStringLiteral("Close pane?");
    options.message = QStringLiteral("This pane still has a running shell.");
    options.confirmLabel = QStringLiteral("Close pane");
    options.confirmIcon = QStringLiteral("close");
    auto* dialog = new AppConfirmDialog(options, &host);
    auto task = AppDialog::show(dialog);
    // Without a link label there is no link widget.
    EXPECT_EQ(child(dialog, "link"), nullptr);
    click(child(dialog, button));
    // The confirmation answers yes exactly when the dialog closed with a value.
    EXPECT_EQ(finish(std::move(task)).has_value(), expected) << button;
  }
}

TEST_F(ConfirmDialogTest, StaticShowAnswersFromTheDialogItOpens) {
  AppConfirmDialog::Options options;
  options.title = QStringLiteral("Restart?");
  options.confirmLabel = QStringLiteral("Restart");
  auto task = AppConfirmDialog::show(&host, options);
  // The static show creates its dialog as a child of the given parent, which is how the test finds
  // it.
  auto* dialog = host.findChild<AppConfirmDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(child<QPushButton>(dialog, "dialogDismiss")->text(), "Cancel");
  click(child(dialog, "confirm"));
  EXPECT_TRUE(finish(std::move(task)));
}

TEST_F(ConfirmDialogTest, TheLinkOpensItsAddressAndLeavesTheDialogOpen) {
  UrlCatcher catcher;
  // https addresses go to catcher.open instead of a browser while this test runs.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  AppConfirmDialog::Options options;
  options.title = QStringLiteral("Update");
  options.confirmLabel = QStringLiteral("Install");
  options.linkLabel = QStringLiteral("Release notes");
  options.linkUrl = QStringLiteral("https://example.invalid/notes");
  auto* dialog = new AppConfirmDialog(options, &host);
  auto task = AppConfirmDialog::show(dialog);
  click(child(dialog, "link"));
  // Exactly one address, the one in linkUrl.
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(options.linkUrl)});
  EXPECT_TRUE(dialog->isVisible());
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(finish(std::move(task)).has_value());
  // The handler is removed so later tests are unaffected.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// An address no browser opened is shown in a notice whose button copies it.
TEST_F(ConfirmDialogTest, AnAddressThatDoesNotOpenIsShownToCopy) {
  NoticeHost::install(&host);
  // The opener reports failure, so LinkUtil::open returns false and puts up the notice.
  LinkUtil::setOpenerForTest([](const QUrl&) { return false; });
  EXPECT_FALSE(LinkUtil::open(QStringLiteral("https://example.invalid/site")));
  // The opener is restored before the checks, so a failed assertion cannot leave it in place.
  LinkUtil::setOpenerForTest(nullptr);
  auto* banner = qobject_cast<NoticeBanner*>(NoticeQueue::instance().currentWidget());
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->body(), "https://example.invalid/site");
  click(child(banner, "noticeAction"));
  EXPECT_EQ(QApplication::clipboard()->text(), "https://example.invalid/site");
  // Events are processed so that the notice's close takes effect.
  QApplication::processEvents();
  EXPECT_EQ(NoticeQueue::instance().currentWidget(), nullptr) << "the button closes the notice";
  NoticeHost::install(nullptr);
}

// Without a compositor a rounded dialog takes its frame's shape: no black corners.
TEST_F(ConfirmDialogTest, RoundedDialogsAreShapedWithoutACompositor) {
  for (bool composited : {false, true}) {
    // Forces the compositing state for each pass.
    DesktopCompositing::setActiveForTest(composited);
    AppConfirmDialog::Options options;
    options.title = QStringLiteral("Shape");
    options.confirmLabel = QStringLiteral("OK");
    auto* dialog = new AppConfirmDialog(options, &host);
    auto task = AppConfirmDialog::show(dialog);
    const QRegion mask = dialog->mask();
    if (composited) {
      // With a compositor the window has no mask.
      EXPECT_TRUE(mask.isEmpty());
    } else {
      // Without one, points just inside the corners fall outside the mask, while the centre and
      // the middle of the top edge stay inside.
      EXPECT_FALSE(mask.contains(QPoint(1, 1)));
      EXPECT_FALSE(mask.contains(QPoint(dialog->width() - 2, dialog->height() - 2)));
      EXPECT_TRUE(mask.contains(dialog->rect().center()));
      EXPECT_TRUE(mask.contains(QPoint(dialog->width() / 2, 1)));
    }
    QTest::keyClick(dialog, Qt::Key_Escape);
    finish(std::move(task));
  }
  // nullopt clears the forced value for later tests.
  DesktopCompositing::setActiveForTest(std::nullopt);
}

#include "common_dialogs_test.moc"
