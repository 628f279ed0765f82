// The Help dialogs: feedback posted to a local endpoint (the body, the refusals that send
// nothing, a failing or silent endpoint), the share addresses, and the About dialog's years
// and main button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "config.h"
#include "dialog_test_support.h"
#include "dlg/app_about_dialog.h"
#include "dlg/app_feedback_dialog.h"
#include "dlg/app_share_dialog.h"
#include "localization/app_localizations.h"
#include "services/app_http_client.h"
#include "services/feedback_service.h"
#include "support/http_test_server.h"
#include "ui/link_util.h"
#include "ui/notices.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {

// Looks the key up in the app's translations, so each expectation follows the loaded strings
// rather than fixed text.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Each test gets a new feedback dialog over the shown host window, and its service posts to the
// local test server's /feedback route.
class FeedbackDialogTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // By default the route answers 200 with an empty JSON object, so a submission succeeds unless
    // a test re-routes it.
    server.route("/feedback", {200, "{}"});
    dialog = new AppFeedbackDialog(service, &host);
    dialog->show();
  }
  void TearDown() override {
    // A successful send can close and delete the dialog; the QPointer is then null, and deleting
    // null does nothing.
    delete dialog.data();
    while (NoticeQueue::instance().current()) NoticeQueue::instance().closeCurrent();
  }
  // Sets all three inputs through their object names, so each case starts from exactly its own
  // values.
  void fill(const QString& message, const QString& email, bool consent) {
    dialog->findChild<QPlainTextEdit*>("message")->setPlainText(message);
    dialog->findChild<QLineEdit*>("email")->setText(email);
    dialog->findChild<QCheckBox*>("consent")->setChecked(consent);
  }
  // Presses Submit and waits until the sending has ended.
  void submit() {
    dialog->findChild<QPushButton*>("submit")->click();
    // The wait also ends when the pointer has gone null, because a success may delete the dialog
    // while the wait is running.
    test::waitUntil([&] { return !dialog || !dialog->isSending(); }, 10s);
  }

  // The server is declared before the service because the service's initializer reads
  // server.baseUrl(), and members are built in declaration order.
  HttpTestServer server;
  FeedbackService service{server.baseUrl() + "/feedback"};
  QPointer<AppFeedbackDialog> dialog;
};

}  // namespace

// A single dialog is reused for every case, so each refusal must leave it open for the next fill
// and submit.
TEST_F(FeedbackDialogTest, RefusalsComeInOrderAndSendNothing) {
  struct Case {
    const char* name;
    QString message, email;
    bool consent;
    const char* error;
  };
  // The second case has an address and no consent but expects the empty-message error, so the
  // message is checked before consent.
  const std::vector<Case> cases = {
      {"spaces only", "   \n  ", "", false, "app.feedback.empty_message"},
      {"empty message wins over a missing consent", "", "me@example.com", false,
       "app.feedback.empty_message"},
      {"address without consent", "Great", "me@example.com", false, "app.feedback.need_consent"},
  };
  for (const Case& c : cases) {
    fill(c.message, c.email, c.consent);
    submit();
    EXPECT_EQ(dialog->errorText(), tr_(c.error)) << c.name;
  }
  // Checked once after the loop: not one of the refused cases may have reached the server.
  EXPECT_TRUE(server.requests().isEmpty());
}

// Each case must add exactly one request, whose JSON body holds app, version, message, email and
// consent in that order.
TEST_F(FeedbackDialogTest, ASubmissionCarriesTheFiveMembersInOrder) {
  struct Case {
    const char* name;
    QString email;
    bool consent;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"consent without an address", "  ", true,
       Json{{"app", "pylon"},
            {"version", AppConfig::version().toStdString()},
            {"message", "Nice tool"},
            {"email", ""},
            {"consent", false}}},
      {"address with consent", " me@example.com ", true,
       Json{{"app", "pylon"},
            {"version", AppConfig::version().toStdString()},
            {"message", "Nice tool"},
            {"email", "me@example.com"},
            {"consent", true}}},
  };
  for (const Case& c : cases) {
    // A success closes the dialog and may delete it, so the second case builds a new dialog when
    // the pointer is null.
    if (!dialog) {
      dialog = new AppFeedbackDialog(service, &host);
      dialog->show();
    }
    // Counting from the current size makes each case check exactly one new request, whatever
    // earlier cases sent.
    const int before = server.requests().size();
    fill("  Nice tool \n", c.email, c.consent);
    submit();
    ASSERT_EQ(server.requests().size(), before + 1) << c.name;
    const Json body = Json::parse(server.requests().last().body.toStdString());
    EXPECT_EQ(body.dump(), c.expected.dump()) << c.name;  // dump compares the member order too
    EXPECT_TRUE(!dialog || !dialog->isVisible()) << "closes after a success";
  }
}

// Two answers are tried in turn: a 500 response and an endpoint that never answers. After each,
// the dialog must still be open with the typed text and an enabled Submit.
TEST_F(FeedbackDialogTest, AFailingOrSilentEndpointKeepsWhatWasTyped) {
  // The timeouts are static and shared by every client, so they are saved here and restored after
  // the loop.
  const auto saved = AppHttpClient::timeouts;
  // These short limits make the silent endpoint fail well inside the ten-second wait in submit().
  AppHttpClient::timeouts.response = 500ms;
  AppHttpClient::timeouts.documentDeadline = 1s;
  // The designated initializer sets only neverAnswer and leaves the other response members at
  // their defaults.
  const QList<HttpTestServer::Response> answers = {{500, "down", "text/plain"}, {.neverAnswer = true}};
  for (const auto& answer : answers) {
    server.route("/feedback", answer);
    const int before = server.requests().size();
    fill("It crashed", "me@example.com", true);
    submit();
    EXPECT_EQ(server.requests().size(), before + 1);  // sent once, not retried
    EXPECT_EQ(dialog->errorText(), tr_("app.feedback.failed"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("message")->toPlainText(), "It crashed");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("email")->text(), "me@example.com");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("submit")->isEnabled());
  }
  AppHttpClient::timeouts = saved;
}

// The product address must be percent-encoded as one query component, so ':', '/', '?', '=', '&'
// and the space are escaped and cannot split the share query.
TEST(ShareDialog, AddressesEncodeTheProductAddressAsAComponent) {
  const QString product = "https://example.com/pylon?a=b c&d=e";
  const QString encoded = "https%3A%2F%2Fexample.com%2Fpylon%3Fa%3Db%20c%26d%3De";
  // QUrl::toPercentEncoding writes a space as %20, so the expected subject contains %20 and no
  // '+'.
  const QString subject = QString::fromLatin1(QUrl::toPercentEncoding(tr_("app.share.email_subject")));
  EXPECT_TRUE(subject.contains("%20")) << "the subject has spaces";
  EXPECT_FALSE(subject.contains('+'));
  EXPECT_EQ(AppShareDialog::shareUrl(AppShareDialog::Target::email, product),
            "mailto:?subject=" + subject + "&body=" + encoded);
  EXPECT_EQ(AppShareDialog::shareUrl(AppShareDialog::Target::facebook, product),
            "https://www.facebook.com/sharer/sharer.php?u=" + encoded);
  EXPECT_EQ(AppShareDialog::shareUrl(AppShareDialog::Target::linkedin, product),
            "https://www.linkedin.com/sharing/share-offsite/?url=" + encoded);
  EXPECT_EQ(AppShareDialog::shareUrl(AppShareDialog::Target::x, product),
            "https://x.com/intent/tweet?url=" + encoded);
}

// This runs under the feedback fixture, so a feedback dialog is also shown while the share dialog
// opens over the same host.
TEST_F(FeedbackDialogTest, ShareRowsOpenTheirAddressAndClose) {
  QStringList opened;
  // The stub records each address fully encoded and returns true as if it had opened it, so no
  // real mail client or browser starts.
  LinkUtil::setOpenerForTest([&](const QUrl& url) {
    opened << url.toString(QUrl::FullyEncoded);
    return true;
  });
  auto* share = new AppShareDialog(&host);
  share->show();
  // Tracks whether clicking the row deleted the dialog, because the final check and delete must
  // not touch a freed object.
  QPointer<AppShareDialog> alive(share);
  share->findChild<QPushButton*>("email")->click();
  // The opener is reset before the ASSERT, so a failing assertion cannot leave the stub in place
  // for later tests.
  LinkUtil::setOpenerForTest({});
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].startsWith("mailto:?subject=")) << opened[0].toStdString();
  EXPECT_FALSE(opened[0].contains('+'));
  EXPECT_TRUE(!alive || !alive->isVisible());
  delete alive.data();
}

// Passing 2026 gives one year and 2028 gives "2026-2028", so years after 2026 are shown as a range
// that starts at 2026.
TEST(AboutDialog, CopyrightYearsAndTheMainButton) {
  EXPECT_EQ(AppAboutDialog::copyrightYears(2026), "2026");
  EXPECT_EQ(AppAboutDialog::copyrightYears(2028), "2026-2028");
  EXPECT_EQ(AppAboutDialog::buildLabel(), "About pylon");
  // The constructor flag picks the main button's text: true gives the restart text, false gives
  // the check-for-updates text.
  for (bool ready : {false, true}) {
    AppAboutDialog about(ready);
    EXPECT_EQ(about.findChild<QPushButton*>("main_action")->text(),
              tr_(ready ? "app.update.restart_ready" : "app.settings.check_updates"));
    EXPECT_NE(about.findChild<QLabel*>("logo"), nullptr);
    EXPECT_TRUE(about.findChild<QLabel*>("copyright")->text().contains(AppAboutDialog::copyrightYears(2026)));
  }
}
