// Sending text between panes, inserting snippets and pasting, with real shells offscreen.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "dlg/app_confirm_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/snippets_dialog.h"
#include "home_screen_fixture.h"
#include "localization/app_localizations.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "ui/clipboard_util.h"
#include "ui/notice_banner.h"
#include "ui/notices.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_view.h"
#include "dlg/dialog_test_support.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

using pylon::test::openDialog;

// Looks up the localized text for a key, so notices and labels are compared in the current locale.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }


// Every test starts with tab 0 split in two: source is the original pane and target is the new
// one, both showing a prompt.
class HomeSendTest : public HomeScreenTest {
 protected:
  // Notices left over from startup are closed, so every later noticeText check starts empty.
  void SetUp() override {
    HomeScreenTest::SetUp();
    while (NoticeQueue::instance().current()) NoticeQueue::instance().closeCurrent();
    source = activeId();
    screen->model().split(source, SplitAxis::vertical);
    // The pane count is polled rather than checked at once.
    ASSERT_TRUE(test::waitUntil([&] { return idsOf(0).size() == 2; }, 5s));
    target = idsOf(0)[1];
    ASSERT_TRUE(waitForPrompt(source));
    ASSERT_TRUE(waitForPrompt(target));
  }
  TerminalSession* session(const QString& id) { return sessions.getSession(id); }
  QString text(const QString& id) { return QString::fromStdString(session(id)->emulator().bufferText()); }
  // Any '$' or '#' in the buffer counts as a prompt, with a 10-second limit.
  bool waitForPrompt(const QString& id) {
    return test::waitUntil([&] { return text(id).contains('$') || text(id).contains('#'); }, 10s);
  }
  // Every line of the pane's text that is exactly `line`.
  int linesEqualTo(const QString& id, const QString& line) {
    int n = 0;
    for (const QString& l : text(id).split('\n')) n += l.trimmed() == line ? 1 : 0;
    return n;
  }
  // Asserts that the only choice is the other pane, selects the last row and accepts it with
  // Return.
  void pickOnly(AppListPickerDialog* picker) {
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->visibleItems().size(), 1);
    picker->list()->setFocus();
    picker->list()->setCurrentRow(picker->list()->count() - 1);
    QTest::keyClick(picker->list(), Qt::Key_Return);
  }
  // Makes the pane's shell a bash that has turned bracketed paste on.
  bool startBash(const QString& id) {
    session(id)->onTerminalOutput("exec bash --norc --noprofile -i\n");
    return test::waitUntil([&] { return session(id)->emulator().bracketedPaste(); }, 10s);
  }
  // Returns "" when no toast is up or the toast widget is not a ToastPill.
  QString toastText() {
    auto* toast = qobject_cast<ToastPill*>(NoticeQueue::instance().toastWidget());
    return toast ? toast->text() : QString();
  }
  QString noticeText() {
    const auto current = NoticeQueue::instance().current();
    return current ? current->body : QString();
  }

  QString source, target;
};

}  // namespace

// The leading "$ " prompt is stripped from the selection; the shell's arithmetic makes the output
// differ from the typed text, so one matching output line after the extra wait means exactly one
// run.
TEST_F(HomeSendTest, SendAndRunRunsTheCommandOnceInTheTarget) {
  screen->sendSelectionToPane(true, source, "$ echo sent-$((40+2))");
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  // The cleaned text is the editable description.
  auto* description = picker->findChild<QPlainTextEdit*>("description");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->toPlainText(), "echo sent-$((40+2))");
  pickOnly(picker);
  ASSERT_TRUE(test::waitUntil([&] { return linesEqualTo(target, "sent-42") >= 1; }, 10s)) << text(target).toStdString();
  QTest::qWait(300);
  EXPECT_EQ(linesEqualTo(target, "sent-42"), 1);
  EXPECT_EQ(linesEqualTo(source, "sent-42"), 0);
  EXPECT_EQ(toastText(), tr_("app.send.sent"));
  // Focus moves to the target pane after the send.
  ASSERT_TRUE(test::waitUntil([&] { return activeId() == target; }, 5s));
}

TEST_F(HomeSendTest, NothingToSendAndNoTargets) {
  // A selection of only code-fence marks and blanks leaves nothing to send, so the notice comes up
  // without a picker.
  screen->sendSelectionToPane(false, source, "  ```\n```  ");
  EXPECT_EQ(noticeText(), tr_("app.send.nothing"));
  NoticeQueue::instance().closeCurrent();
  // Edited to blanks in the picker: the same notice, nothing sent.
  screen->sendSelectionToPane(false, source, "ls");
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  // The description in the picker is what gets sent; blanked there, it gives the same notice.
  picker->findChild<QPlainTextEdit*>("description")->setPlainText("   ");
  pickOnly(picker);
  ASSERT_TRUE(test::waitUntil([&] { return noticeText() == tr_("app.send.nothing"); }, 5s));
  NoticeQueue::instance().closeCurrent();
  // With one pane left there is nowhere to send to.
  screen->closePaneNow(target);
  ASSERT_TRUE(test::waitUntil([&] { return idsOf(0).size() == 1; }, 5s));
  screen->sendSelectionToPane(false, source, "ls");
  EXPECT_EQ(noticeText(), tr_("app.send.no_targets"));
}

TEST_F(HomeSendTest, SeveralLinesToAShellWithoutBracketedPasteAskFirst) {
  // A plain sh never turns bracketed paste on, so multi-line input needs confirmation here.
  ASSERT_FALSE(session(target)->emulator().bracketedPaste());  // a plain sh
  QString typed;
  auto forward = session(target)->emulator().onOutput;
  // The wrapper records every byte handed to the shell and still forwards it; forward is captured
  // by value.
  session(target)->emulator().onOutput = [&typed, forward](std::string bytes) {
    typed += QString::fromStdString(bytes);
    forward(bytes);
  };

  // Send, dismissed: nothing reaches the shell.
  screen->sendSelectionToPane(false, source, "echo one\necho two");
  pickOnly(openDialog<AppListPickerDialog>());
  auto* confirm = openDialog<AppConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  // The message is the localized text with @count replaced by the number of lines.
  EXPECT_EQ(confirm->frame()->findChild<QLabel*>("message")->text(),
            tr_("app.paste.confirm_lines").replace("@count", "2"));
  confirm->dismiss();
  QTest::qWait(200);
  EXPECT_EQ(typed, "");

  // Send and run asks whether to run two commands (and only that).
  screen->sendSelectionToPane(true, source, "echo one-$((0+1))\n\n  \necho two-$((1+1))");
  pickOnly(openDialog<AppListPickerDialog>());
  confirm = openDialog<AppConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->frame()->findChild<QLabel*>("message")->text(),
            tr_("app.send.confirm_multi").replace("@count", "2"));
  QTest::mouseClick(confirm->findChild<QPushButton*>("confirm"), Qt::LeftButton);
  // The paste, then the line feed straight to the shell: both lines run, once each.
  ASSERT_TRUE(test::waitUntil([&] { return text(target).contains("two-2"); }, 5s)) << text(target).toStdString();
  QTest::qWait(200);
  // Line feeds are sent as carriage returns, blank lines included; there is no final \r, so the
  // line feed that runs the paste does not pass through onOutput.
  EXPECT_EQ(typed, "echo one-$((0+1))\r\r  \recho two-$((1+1))");
  EXPECT_EQ(text(target).count("one-1"), 1);
  EXPECT_EQ(text(target).count("two-2"), 1);

  // The pane's own paste key and a slot paste ask too; confirmed, the text goes in.
  typed.clear();
  // The paste comes from slot 0, which is cleared at the end of the test.
  ClipboardUtil::copyToSlot(0, "echo a\necho b");
  screen->paneFor(target)->pasteFromSlot(0);
  confirm = openDialog<AppConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  confirm->dismiss();
  QTest::qWait(100);
  EXPECT_EQ(typed, "");
  screen->paneFor(target)->pasteFromSlot(0);
  confirm = openDialog<AppConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->findChild<QPushButton*>("confirm"), Qt::LeftButton);
  // Confirmed, the two lines go in with \n turned into \r.
  ASSERT_TRUE(test::waitUntil([&] { return typed == "echo a\recho b"; }, 5s)) << typed.toStdString();
  ClipboardUtil::clearSlot(0);
}

TEST_F(HomeSendTest, BracketedPasteIsNotAskedAndASnippetIsTypedNotRun) {
  ASSERT_TRUE(startBash(target));
  QString typed;
  auto forward = session(target)->emulator().onOutput;
  session(target)->emulator().onOutput = [&typed, forward](std::string bytes) {
    typed += QString::fromStdString(bytes);
    forward(bytes);
  };
  // Several lines into a bracketed paste: straight in, no question.
  screen->paneFor(target)->pasteText("echo x\necho y");
  QCoreApplication::processEvents();
  // Under bracketed paste the text is wrapped in the ESC[200~ and ESC[201~ markers, with \r line
  // endings, and no question is asked.
  EXPECT_EQ(typed, "\x1b[200~echo x\recho y\x1b[201~");
  // The Control-C byte drops the pasted but unrun lines before the snippet part.
  session(target)->onTerminalOutput("\x03");  // drop the typed lines
  typed.clear();

  ASSERT_TRUE(screen->snippetService().saveSnippet({"", "Marker", "echo snip-$((6*7))"}));
  screen->paneFor(target)->focusTerminal();
  ASSERT_TRUE(test::waitUntil([&] { return activeId() == target; }, 5s));
  // The snippet goes to the active pane, so the target is focused and confirmed active first.
  screen->showSnippets();
  auto* dialog = openDialog<SnippetsDialog>();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog->list(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return text(target).contains("echo snip-$((6*7))"); }, 5s));
  QTest::qWait(300);
  // No "snip-42" output and no \n in the bytes show that the snippet was typed and not run.
  EXPECT_EQ(linesEqualTo(target, "snip-42"), 0);  // typed, not run
  EXPECT_FALSE(typed.contains('\n'));
  EXPECT_EQ(noticeText(), tr_("app.snippets.inserted").replace("@name", "Marker"));
}

// The chosen target no longer exists when the pick is made, so nothing is sent and no notice comes
// up.
TEST_F(HomeSendTest, ATargetThatClosesWhileThePickerIsOpenIsSkipped) {
  screen->sendSelectionToPane(true, source, "echo gone");
  auto* picker = openDialog<AppListPickerDialog>();
  ASSERT_NE(picker, nullptr);
  screen->closePaneNow(target);
  ASSERT_TRUE(test::waitUntil([&] { return idsOf(0).size() == 1; }, 5s));
  // The picker still shows its one stale item, which is picked.
  pickOnly(picker);
  QTest::qWait(200);
  EXPECT_EQ(noticeText(), QString());
  EXPECT_EQ(linesEqualTo(source, "gone"), 0);
}

TEST_F(HomeSendTest, ALargePasteDrainsWhileTheWindowKeepsRunning) {
  // A raw-mode reader that counts what it gets; 10 MB in one paste without a line break.
  const QString out = home.file("received");
  // stty raw -echo turns off line buffering and echo, so head receives the paste byte for byte and
  // stops after exactly 10485760 bytes.
  session(target)->onTerminalOutput(
      QStringLiteral("stty raw -echo; head -c 10485760 > '%1'; echo done-$((1+1))\n").arg(out).toStdString());
  QTest::qWait(300);
  int ticks = 0;
  // The 10 ms timer counts turns of the event loop while the paste drains.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  // 10 * 1024 * 1024 = 10485760 characters, matching head's count, with no line break.
  const QString big(10 * 1024 * 1024, 'p');
  screen->paneFor(target)->pasteText(big);
  // Once the file holds every character, the whole paste has reached the shell.
  ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(out).size() == big.size(); }, 60s)) << QFileInfo(out).size();
  // The event loop ran while the paste drained.
  EXPECT_GT(ticks, 3);
}
