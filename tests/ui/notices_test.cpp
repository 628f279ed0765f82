/*
 * Runs the on-screen feedback against a real host widget: timed notice banners queued one at a
 * time, untimed messages, progress through UiOutput, short toasts outside the queue, and error
 * dialogs limited to one open at once. NoticeQueue is a process-wide singleton, so the fixture
 * installs the host and stretches durations, and teardown empties the queue, dismisses dialogs,
 * flushes deferred deletions and restores the usual durations. setDurations takes the notice
 * duration first and the toast duration second.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "dlg/app_message_dialog.h"
#include "support/test_support.h"
#include "ui/app_theme.h"
#include "dlg/error_messages.h"
#include "ui/notices.h"
#include "dlg/ui_output.h"
#include "ui/notice_banner.h"

using namespace pylon;
using namespace std::chrono_literals;

namespace {

// When the widget is null the assertion records a failure and returns before clicking.
void click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::applyMode(ThemeMode::light);
    host.resize(800, 600);
    host.show();
    NoticeHost::install(&host);
    // One hour for both notices and toasts, so nothing vanishes mid-check unless a test shortens
    // it.
    NoticeQueue::instance().setDurations(1h, 1h);  // nothing expires unless a test asks
  }

  void TearDown() override {
    while (NoticeQueue::instance().current()) Utils::closeSnackbar();
    for (auto* dialog : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<AppDialog*>(dialog); d && d->isVisible()) d->dismiss();
    }
    // Posted deletions are flushed so widgets closed by this test are gone before the next one
    // looks for children of the host.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    NoticeHost::install(nullptr);
    NoticeQueue::instance().setDurations(3000ms, 1500ms);
  }

  static QString shownBody() {
    auto* banner = qobject_cast<NoticeBanner*>(NoticeQueue::instance().currentWidget());
    return banner && banner->isVisible() ? banner->body() : QStringLiteral("<none>");
  }

  static QList<AppMessageDialog*> openErrorDialogs() {
    QList<AppMessageDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<AppMessageDialog*>(w); d && d->isVisible()) open << d;
    }
    return open;
  }

  QWidget host;
};

}  // namespace

TEST_F(NoticesTest, NoticesOfEachKindHaveTheirTitleColourAndFallbackBody) {
  const AppColors colors = AppTheme::currentColors();
  const struct {
    NoticeKind kind;
    const char* text;
    const char* title;
    const char* body;
    QColor accent;
  } cases[] = {
      {NoticeKind::info, "Saved layout", "Info", "Saved layout", colors.info},
      {NoticeKind::success, "Output saved", "Success", "Output saved", colors.success},
      {NoticeKind::error, "Could not save", "Error", "Could not save", colors.error},
      {NoticeKind::error, "", "Error", "An error occurred", colors.error},
      {NoticeKind::error, "null", "Error", "An error occurred", colors.error},
      {NoticeKind::info, "", "Info", "Done", colors.info},
      {NoticeKind::success, " ", "Success", "Done", colors.success},
  };
  // Empty text and the literal "null" both give the error fallback body; for info and success,
  // empty or blank text gives "Done". Each notice gets a duration and a banner parented to the
  // host.
  for (const auto& c : cases) {
    Utils::showNoticeOfKind(c.kind, QString::fromLatin1(c.text));
    const auto shown = NoticeQueue::instance().current();
    ASSERT_TRUE(shown) << c.text;
    EXPECT_EQ(shown->title, c.title) << c.text;
    EXPECT_EQ(shown->body, c.body) << c.text;
    EXPECT_EQ(shown->accent, c.accent) << c.text;
    EXPECT_TRUE(shown->duration.has_value());
    auto* banner = qobject_cast<NoticeBanner*>(NoticeQueue::instance().currentWidget());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->parentWidget(), &host);
    EXPECT_EQ(banner->title(), c.title);
    EXPECT_EQ(banner->body(), c.body);
    // At the bottom of the host, inside it.
    EXPECT_EQ(banner->geometry().bottom(), host.height() - 16 - 1);
    // Closing it keeps the next case from queueing behind this one.
    Utils::closeSnackbar();
  }
}

TEST_F(NoticesTest, NoticesShowOneAtATimeInOrder) {
  Utils::showNotice(QStringLiteral("first"));
  Utils::showSuccessMessage(QStringLiteral("second"));
  Utils::showNoticeOfKind(NoticeKind::error, QStringLiteral("third"));
  // Three notices share one banner: the first shows and the other two wait in the order given,
  // whatever their kind.
  EXPECT_EQ(shownBody(), "first");
  EXPECT_EQ(NoticeQueue::instance().pendingCount(), 2);
  EXPECT_EQ(host.findChildren<NoticeBanner*>().size(), 1);

  // The banner's close button, found by its object name, advances the queue just as closeSnackbar
  // does.
  click(NoticeQueue::instance().currentWidget()->findChild<QWidget*>(QStringLiteral("noticeClose")));
  EXPECT_EQ(shownBody(), "second");
  Utils::closeSnackbar();
  EXPECT_EQ(shownBody(), "third");
  Utils::closeSnackbar();
  EXPECT_EQ(shownBody(), "<none>");
  EXPECT_EQ(NoticeQueue::instance().pendingCount(), 0);
}

TEST_F(NoticesTest, AnExpiredNoticeMakesWayForTheNext) {
  // Notices now last 20 ms, so the first expires by itself, the second follows, and then the queue
  // empties.
  NoticeQueue::instance().setDurations(20ms, 1h);
  Utils::showNotice(QStringLiteral("first"));
  Utils::showNotice(QStringLiteral("second"));
  EXPECT_EQ(shownBody(), "first");
  ASSERT_TRUE(pylon::test::waitUntil([] { return shownBody() == "second"; }, 10s));
  ASSERT_TRUE(pylon::test::waitUntil([] { return !NoticeQueue::instance().current(); }, 10s));
}

TEST_F(NoticesTest, AMessageStaysUntilClosedButGivesWayToTheNextNotice) {
  Utils::showMessage(QString());
  auto shown = NoticeQueue::instance().current();
  ASSERT_TRUE(shown);
  // An empty message shows "Done" under "Message" with neither duration nor accent, so it stays
  // until something displaces it.
  EXPECT_EQ(shown->title, "Message");
  EXPECT_EQ(shown->body, "Done");
  EXPECT_FALSE(shown->duration.has_value());
  EXPECT_FALSE(shown->accent.has_value());

  // A run of progress messages shows each in turn instead of waiting behind the first forever.
  Utils::showMessage(QStringLiteral("downloading …"));
  EXPECT_EQ(shownBody(), "downloading …");
  Utils::showNotice(QStringLiteral("update staged"));
  // A timed notice also displaces the untimed message rather than waiting behind it, leaving
  // nothing pending.
  EXPECT_EQ(shownBody(), "update staged");
  EXPECT_EQ(NoticeQueue::instance().pendingCount(), 0);
}

TEST_F(NoticesTest, UiOutputClosesTheNoticeOnScreenExceptForProgress) {
  const UiOutput& out = UiOutput::instance();
  out.showProgress(QStringLiteral("checking for updates …"));
  EXPECT_EQ(shownBody(), "checking for updates …");
  // showInfo closes the progress notice instead of queueing behind it, and showSuccess likewise
  // replaces the info.
  out.showInfo(QStringLiteral("pylon is up to date"));
  EXPECT_EQ(NoticeQueue::instance().current()->title, "Info");
  EXPECT_EQ(shownBody(), "pylon is up to date");
  out.showSuccess(QStringLiteral("update staged"));
  EXPECT_EQ(NoticeQueue::instance().current()->title, "Success");
  // Progress does not close a timed notice: it waits its turn.
  out.showProgress(QStringLiteral("verifying v1.2.0 …"));
  EXPECT_EQ(shownBody(), "update staged");
  EXPECT_EQ(NoticeQueue::instance().pendingCount(), 1);
  out.showError(QStringLiteral("update failed"), QStringLiteral("app.selfupdate.no_download"));
  EXPECT_EQ(openErrorDialogs().size(), 1);
  EXPECT_EQ(openErrorDialogs().first()->findChild<QLabel*>(QStringLiteral("message"))->text(), "update failed");
  // The code is not shown.
  EXPECT_EQ(openErrorDialogs().first()->findChild<QLabel*>(QStringLiteral("details")), nullptr);
}

TEST_F(NoticesTest, ToastWithTextShowsAndAnEmptyOneShowsNothing) {
  Utils::showToast(QString());
  // An empty toast creates no widget at all.
  EXPECT_EQ(NoticeQueue::instance().toastWidget(), nullptr);
  EXPECT_TRUE(host.findChildren<ToastPill*>().isEmpty());

  Utils::showToast(QStringLiteral("Copied to clipboard"));
  auto* toast = qobject_cast<ToastPill*>(NoticeQueue::instance().toastWidget());
  ASSERT_NE(toast, nullptr);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->text(), "Copied to clipboard");
  // The toast stays at most 260 pixels wide and sits 48 pixels above the host's bottom;
  // QRect::bottom() is the last row inside, hence the extra 1.
  EXPECT_LE(toast->width(), 260);
  EXPECT_EQ(toast->geometry().bottom(), host.height() - 48 - 1);
  // A toast is not a notice: it neither waits for nor blocks them.
  EXPECT_FALSE(NoticeQueue::instance().current());

  Utils::showToast(QStringLiteral("Copied to slot 2"));
  // A new toast replaces the old one, which is deleted later; after flushing deferred deletions
  // only the newest remains.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto toasts = host.findChildren<ToastPill*>();
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts.first()->text(), "Copied to slot 2");

  // Toasts now last 10 ms; each poll flushes posted deletions before counting toasts, as the check
  // above did.
  NoticeQueue::instance().setDurations(1h, 10ms);
  Utils::showToast(QStringLiteral("gone soon"));
  ASSERT_TRUE(pylon::test::waitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return host.findChildren<ToastPill*>().isEmpty();
      },
      10s));
}

TEST_F(NoticesTest, OnlyOneErrorDialogAtATime) {
  const Result failure = Result::error("app.terminal.save_failed", {.data = Json{{"path", "/x"}, {"cause", "denied"}}});
  auto first = Utils::showImportantError(QStringLiteral("Could not save output"), failure);
  auto second = Utils::showImportantError(QStringLiteral("Another failure"));
  // While a dialog is open, a second error opens nothing and its task is already finished.
  EXPECT_TRUE(second.isReady());
  ASSERT_EQ(openErrorDialogs().size(), 1);
  AppMessageDialog* dialog = openErrorDialogs().first();
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), "Error");
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("message"))->text(), "Could not save output");
  // Details list the code first, then the data keys in key order, as buildErrorDetails builds
  // them.
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("details"))->text(),
            "code: app.terminal.save_failed\ncause: denied\npath: /x");
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->palette().color(QPalette::WindowText),
            AppTheme::currentColors().error);

  dialog->dismiss();
  // Dismissing resolves the first task; the open-dialog flag is checked once it has been awaited.
  pylon::test::await(std::move(first));
  EXPECT_FALSE(NoticeQueue::instance().errorDialogOpen());
  // Once it is closed, the next error shows again; an empty text reads "An error occurred".
  Utils::showErrorMessage(QString());
  ASSERT_EQ(openErrorDialogs().size(), 1);
  EXPECT_EQ(openErrorDialogs().first()->findChild<QLabel*>(QStringLiteral("message"))->text(), "An error occurred");
  // With no Result passed there is no details label at all.
  EXPECT_EQ(openErrorDialogs().first()->findChild<QLabel*>(QStringLiteral("details")), nullptr);
}

TEST_F(NoticesTest, WithoutAnInstalledHostNoticesUseAVisibleWindow) {
  // With no host installed the banner goes into the fixture's shown host window.
  NoticeHost::install(nullptr);
  Utils::showNotice(QStringLiteral("hello"));
  ASSERT_NE(NoticeQueue::instance().currentWidget(), nullptr);
  EXPECT_EQ(NoticeQueue::instance().currentWidget()->window(), &host);
}

TEST_F(NoticesTest, TheErrorDialogMarkClearsWhenTheDialogIsDestroyed) {
  auto task = Utils::showImportantError(QStringLiteral("first"));
  ASSERT_EQ(openErrorDialogs().size(), 1);
  // Destroying the dialog outright must still end its task and clear the open-dialog flag, since
  // while that flag is set a new error opens no dialog.
  delete openErrorDialogs().first();  // its window went away without the dialog closing
  pylon::test::await(std::move(task));
  EXPECT_FALSE(NoticeQueue::instance().errorDialogOpen());
  Utils::showErrorMessage(QStringLiteral("second"));
  ASSERT_EQ(openErrorDialogs().size(), 1);
  EXPECT_EQ(openErrorDialogs().first()->findChild<QLabel*>(QStringLiteral("message"))->text(), "second");
}
