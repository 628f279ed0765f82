// The updater in the window, against a release site on 127.0.0.1: the start-up report and
// its rollback offer, the automatic check with its background stage, the manual check, the
// install of a listed version, and "Restart to update" in the menus and the About dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "config.h"
#include "dlg/app_about_dialog.h"
#include "dlg/app_confirm_dialog.h"
#include "dlg/app_message_dialog.h"
#include "dlg/app_update_prompt.h"
#include "home_screen_fixture.h"
#include "localization/app_localizations.h"
#include "models/app_settings.h"
#include "services/self_update_service.h"
#include "services/update_installer.h"
#include "services/update_service.h"
#include "support/http_test_server.h"
#include "support/zip_builder.h"
#include "ui/notices.h"
#include "widgets/app_menu_bar.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::HttpTestServer;

namespace {

// Looks a key up in the current language with no arguments.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
// Looks a key up with a version argument, for strings such as the applied, ready and available
// notices.
QString trv(const char* key, const QString& version) {
  return AppLocalizations::translate(QLatin1String(key), Json{{"version", version.toStdString()}});
}

// Polls every application widget for a visible instance of Dialog until one is found or the
// timeout passes. If several are visible, the last one in allWidgets() order wins. Returns nullptr
// on timeout.
template <typename Dialog>
Dialog* openDialog(std::chrono::milliseconds timeout = 10s) {
  Dialog* found = nullptr;
  test::waitUntil(
      [&] {
        for (QWidget* w : QApplication::allWidgets()) {
          if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
        }
        return found != nullptr;
      },
      timeout);
  return found;
}

// Reads the text of the dialog's child label named dialogTitle.
QString titleOf(QWidget* dialog) { return dialog->findChild<QLabel*>("dialogTitle")->text(); }

// Fixture for the update flows: a window whose update prompt talks to a local HTTP server, an
// install directory in the fixture home, and a manifest that lists release 0.0.2 by default.
class HomeUpdatesTest : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    NoticeHost::install(screen.get());
    NoticeQueue::instance().setDurations(60s, 1500ms);
    clearNotices();
    // The install directory exists before any prompt or self-update call looks at it.
    QDir().mkpath(installDir);
    // The site is switched before publishing, because publish() writes the server's base URL into
    // the manifest.
    useLocalSite();
    publish({{"0.0.2", "stable", release("0.0.2")}});
  }
  void TearDown() override {
    clearNotices();
    HomeScreenTest::TearDown();
  }
  // Points the manifest URL at the local server and HOME at the fixture home, then gives the
  // window a prompt whose exit hook only counts calls, so a restart never ends the test process.
  // detectSource reads sourceKind when it is called, so a test can change sourceKind before
  // starting the flows.
  void useLocalSite() {
    AppEnv::setOverride("PYLON_APP_UPDATE_MANIFEST_URL", server.baseUrl());
    AppEnv::setOverride("HOME", home.path());
    auto prompt = std::make_unique<AppUpdatePrompt>(
        updates, selfUpdate,
        AppUpdatePrompt::Hooks{.exitForUpdate = [this] { ++exits; },
                               .detectSource =
                                   [this] {
                                     return InstallSource{sourceKind, "org.example.pylon", installDir};
                                   }});
    screen->setUpdatePrompt(std::move(prompt));
  }
  // A restarted window has no notice host or update prompt of its own, so both are installed
  // again, as SetUp does.
  void reopen() {
    restartWindow();
    NoticeHost::install(screen.get());
    useLocalSite();
  }
  // Waits for a notice whose title or body reads text, closing others on the way.
  static bool noticeShows(const QString& text, std::chrono::milliseconds timeout = 10s) {
    return test::waitUntil(
        [&] {
          const auto current = NoticeQueue::instance().current();
          if (!current) return false;
          if (current->body == text || current->title == text) return true;
          NoticeQueue::instance().closeCurrent();
          return false;
        },
        timeout);
  }

  struct Published {
    QString version, channel, sha256;
  };
  // A zip of a program that says it is `version` when test-run, served from /dl/<version>/.
  QString release(const QString& version) {
    const QString name = QStringLiteral("pylon-%1-linux-x64.zip").arg(version);
    const QString zip = home.file(name);
    test::ZipBuilder()
        .file("pylon", QStringLiteral("#!/bin/sh\necho pylon %1\n").arg(version).toUtf8(), 0755)
        .write(zip);
    server.route(QStringLiteral("/dl/%1/%2").arg(version, name).toUtf8(),
                 {.contentType = "application/zip", .bodyFile = zip});
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
  }
  // Writes a manifest keyed by version. Each entry has its channel, a notes URL on the local
  // server, empty notes, and one linux x64 file with its digest. Each call replaces the previous
  // route, so the last publish wins.
  void publish(const QList<std::tuple<QString, QString, QString>>& versions) {
    Json list = Json::object();
    for (const auto& [version, channel, sha] : versions) {
      Json file{{"file", QStringLiteral("pylon-%1-linux-x64.zip").arg(version).toStdString()},
                {"arch", "x64"},
                {"sha256", sha.toStdString()}};
      list[version.toStdString()] = Json{{"channel", channel.toStdString()},
                                         {"release_url", (server.baseUrl() + "/notes").toStdString()},
                                         {"notes", ""},
                                         {"files", Json{{"linux", Json::array({file})}}}};
    }
    server.route("/api/releases", {200, QByteArray::fromStdString(Json{{"versions", list}}.dump())});
  }
  // Counts logged requests whose path starts with the prefix, for example "/dl/0.0.2/" for
  // downloads of one version.
  int requestsTo(const QByteArray& prefix) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path.startsWith(prefix) ? 1 : 0;
    return n;
  }
  QStringList menuLabels(int index) {
    QStringList labels;
    const QList<AppMenu> menus = screen->buildAppMenus();
    for (const auto& entry : menus[index].entries) labels << entryLabel(entry);
    return labels;
  }
  // Emits aboutToShow first, so any entries the menu fills in when shown exist before the search.
  // The first action with the exact label is triggered, and events are flushed. FAIL() returns
  // only from this helper, not from the test.
  void choose(int menuIndex, const QString& label) {
    QMenu* menu = screen->appMenuBar()->actions()[menuIndex]->menu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
      if (action->text() == label) {
        action->trigger();
        QCoreApplication::processEvents();
        return;
      }
    }
    FAIL() << "no entry " << label.toStdString();
  }
  // Records a version as pending, as an update in progress would before restarting.
  void setPending(const QString& version) { config.set(Settings::pendingVersion, toJson(version)); }

  HttpTestServer server;
  // The service checks for linux x64, which matches the file names that publish() lists.
  UpdateService updates{config, QString("linux"), QString("x64"), QString()};
  QString installDir = home.file("apps/pylon");
  SelfUpdateService selfUpdate{
      config, updates, {.installDir = [this] { return installDir; }, .ownPid = 999999}};
  QString sourceKind = "standalone";
  int exits = 0;
};

}  // namespace

TEST_F(HomeUpdatesTest, AStartAfterAGoodUpdateSaysSoOnce) {
  // Frequency "none" turns off the automatic check, so only the start-up report runs.
  config.setSectionValue("check_frequency", "updates", "none");
  // A pending version equal to the running one means the last update started correctly.
  setPending(AppConfig::version());
  screen->startUpdateFlows();
  EXPECT_TRUE(noticeShows(trv("app.update.applied", AppConfig::version())));
  // The pending version is cleared once reported, which is why the second start below says
  // nothing.
  EXPECT_TRUE(config.get(Settings::pendingVersion).isEmpty());
  clearNotices();

  reopen();
  screen->startUpdateFlows();
  // A short timeout is enough, because the notice must not appear.
  EXPECT_FALSE(noticeShows(trv("app.update.applied", AppConfig::version()), 1s));
  EXPECT_EQ(server.requests().size(), 0);  // frequency "none": no automatic check either
}

TEST_F(HomeUpdatesTest, AStartAfterAFailedUpdateOffersTheRollbackOnlyWithABackup) {
  config.setSectionValue("check_frequency", "updates", "none");
  // A pending version other than the running one means the update did not take. With no backup,
  // only an error dialog can be shown.
  setPending("0.0.2");
  screen->startUpdateFlows();
  auto* error = openDialog<AppMessageDialog>();
  ASSERT_NE(error, nullptr) << "without a backup: the error dialog";
  const QString message =
      error->findChild<QLabel*>("message") ? error->findChild<QLabel*>("message")->text() : QString();
  // The error names both the version that failed and the one still running, each prefixed with
  // "v".
  EXPECT_TRUE(message.contains("v0.0.2") && message.contains("v" + AppConfig::version()))
      << message.toStdString();
  clearNotices();

  // Creating the backup directory makes the same start offer a rollback instead of the error.
  QDir().mkpath(UpdateInstaller::buildBackupDirName(installDir));
  setPending("0.0.2");
  screen->startUpdateFlows();
  auto* offer = openDialog<AppConfirmDialog>();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(titleOf(offer), tr_("app.update.rollback_title"));
  // Dismissing the offer means "later": the exit hook must not run.
  offer->dismiss();  // "later": nothing restarts
  QCoreApplication::processEvents();
  EXPECT_EQ(exits, 0);
}

TEST_F(HomeUpdatesTest, WithFrequencyNoneOnlyTheMenuChecks) {
  // Publishing only the running version means a check finds nothing newer.
  publish({{AppConfig::version(), "stable", release(AppConfig::version())}});
  config.setSectionValue("check_frequency", "updates", "none");
  screen->startUpdateFlows();
  // The wait gives an automatic check time to appear in the request log, which it must not.
  QTest::qWait(300);
  EXPECT_EQ(requestsTo("/api/releases"), 0);

  // Menu index 5 holds the check entry. A manual check runs even with frequency "none" and sends
  // exactly one manifest request.
  choose(5, tr_("app.menu.help.check_updates"));
  EXPECT_TRUE(noticeShows(tr_("app.update.up_to_date")));
  EXPECT_EQ(requestsTo("/api/releases"), 1);
}

TEST_F(HomeUpdatesTest, ABadManifestOrAFailingSiteEndsInTheCheckFailedDialog) {
  // One answer is a truncated JSON body and the other a server error. Both must end in the same
  // check-failed dialog.
  const QList<HttpTestServer::Response> answers = {{200, "{\"versions\": [1, 2"},
                                                   {500, "oops", "text/plain"}};
  for (const auto& answer : answers) {
    server.route("/api/releases", answer);
    screen->checkForUpdatesNow();
    auto* error = openDialog<AppMessageDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(
        error->findChild<QLabel*>("message")->text().contains(tr_("app.settings.update_check_failed")));
    clearNotices();
  }
  // No download is attempted after a failed check.
  EXPECT_EQ(requestsTo("/dl/"), 0);
}

TEST_F(HomeUpdatesTest, AFailedBackgroundStageOnlySaysAnUpdateIsAvailable) {
  struct Case {
    const char* name;
    QString programVersion;  // what the unpacked program says when test-run
    bool goodDigest;
  };
  // Two ways a background stage can fail: the manifest digest does not match the zip, or the
  // unpacked program reports 0.0.9 instead of the listed 0.0.2.
  const std::vector<Case> cases = {{"digest does not match", "0.0.2", false},
                                   {"test run reports another version", "0.0.9", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    // The zip is built by hand instead of with release(), so the program's reported version can
    // differ from the version it is published under.
    const QString name = "pylon-0.0.2-linux-x64.zip";
    const QString zip = home.file(name);
    test::ZipBuilder()
        .file("pylon", QStringLiteral("#!/bin/sh\necho pylon %1\n").arg(c.programVersion).toUtf8(), 0755)
        .write(zip);
    server.route("/dl/0.0.2/" + name.toUtf8(), {.contentType = "application/zip", .bodyFile = zip});
    QFile f(zip);
    f.open(QIODevice::ReadOnly);
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    // A bad case publishes a digest of 64 'a' characters, the length of a hex SHA-256, that cannot
    // match the zip.
    publish({{"0.0.2", "stable", c.goodDigest ? sha : QString(64, 'a')}});
    const int before = requestsTo("/dl/0.0.2/");
    screen->startUpdateFlows();
    // After a failed stage the user sees only that 0.0.2 is available. Nothing is ready and
    // nothing restarts.
    EXPECT_TRUE(noticeShows(trv("app.settings.update_available", "0.0.2"), 20s));
    // Exactly one download per case proves the stage was attempted before it failed.
    EXPECT_EQ(requestsTo("/dl/0.0.2/"), before + 1);
    EXPECT_FALSE(screen->stagedUpdate().isReady());
    EXPECT_FALSE(menuLabels(0).contains(tr_("app.update.restart_ready")));
    EXPECT_FALSE(menuLabels(5).contains(tr_("app.update.restart_ready")));
    EXPECT_TRUE(config.get(Settings::pendingVersion).isEmpty());
    EXPECT_EQ(exits, 0);
    // The last-checked stamp is cleared, so the next case's automatic check runs and downloads
    // again.
    config.setSectionValue("last_checked", "updates", "");
    clearNotices();
  }
}

TEST_F(HomeUpdatesTest, ABackgroundStageOffersRestartToUpdateEverywhere) {
  // With the default frequency, the automatic check downloads and stages 0.0.2 in the background.
  screen->startUpdateFlows();
  ASSERT_TRUE(test::waitUntil([&] { return screen->stagedUpdate().isReady(); }, 20s));
  EXPECT_EQ(screen->stagedUpdate().version, "0.0.2");
  EXPECT_TRUE(noticeShows(trv("app.update.ready", "0.0.2")));
  // Menus 0 and 5 both offer "Restart to update" once a stage is ready.
  EXPECT_TRUE(menuLabels(0).contains(tr_("app.update.restart_ready")));
  EXPECT_TRUE(menuLabels(5).contains(tr_("app.update.restart_ready")));

  // The About dialog's main button now restarts into the staged build.
  screen->showAbout();
  auto* about = openDialog<AppAboutDialog>();
  ASSERT_NE(about, nullptr);
  auto* main = about->findChild<QPushButton*>("main_action");
  EXPECT_EQ(main->text(), tr_("app.update.restart_ready"));
  about->dismiss();

  // Choosing the entry runs the exit hook once and records 0.0.2 as pending, so the next start can
  // report whether it took.
  choose(5, tr_("app.update.restart_ready"));
  ASSERT_TRUE(test::waitUntil([&] { return exits == 1; }, 10s));
  EXPECT_EQ(config.get(Settings::pendingVersion), "0.0.2");  // written before the installer started
}

TEST_F(HomeUpdatesTest, AManagedCopyIsToldHowToUpdateAndStagesNothing) {
  // A snap copy is told there is an update, but nothing is downloaded or staged.
  sourceKind = "snap";
  screen->startUpdateFlows();
  EXPECT_TRUE(noticeShows(trv("app.settings.update_available", "0.0.2")));
  EXPECT_EQ(requestsTo("/dl/"), 0);

  screen->checkForUpdatesNow();
  auto* prompt = openDialog<AppConfirmDialog>();
  ASSERT_NE(prompt, nullptr);
  // The prompt gives the snap refresh command with the app id returned by detectSource.
  EXPECT_TRUE(prompt->findChild<QLabel*>("message")->text().contains("sudo snap refresh org.example.pylon"));
  prompt->dismiss();
  EXPECT_EQ(requestsTo("/dl/"), 0);
}

TEST_F(HomeUpdatesTest, TheManualPromptStagesAndDecliningTheRestartKeepsRunning) {
  config.setSectionValue("check_frequency", "updates", "none");
  // The manual check runs with frequency "none" and asks before staging.
  screen->checkForUpdatesNow();
  auto* prompt = openDialog<AppConfirmDialog>();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(titleOf(prompt), trv("app.update.prompt_title", "0.0.2"));
  // With empty release notes, the body falls back to the generic prompt text.
  EXPECT_EQ(prompt->findChild<QLabel*>("message")->text(), tr_("app.update.prompt_body"));  // empty notes
  prompt->findChild<QPushButton*>("confirm")->click();

  // The loop keeps checking until a visible confirm dialog carries the restart title, because
  // another confirm dialog may be found first.
  auto* restart = openDialog<AppConfirmDialog>(20s);
  ASSERT_TRUE(test::waitUntil(
      [&] {
        restart = openDialog<AppConfirmDialog>(100ms);
        return restart && titleOf(restart) == tr_("app.update.restart_title");
      },
      20s));
  restart->dismiss();
  QTest::qWait(200);
  EXPECT_EQ(exits, 0);
  // Declining the restart writes no pending version and starts no installer.
  EXPECT_TRUE(config.get(Settings::pendingVersion).isEmpty());  // the installer was not started
  // The manual flow does not set the window's staged update, so the menus do not offer a restart.
  EXPECT_FALSE(screen->stagedUpdate().isReady());               // the manual flow leaves the window's state
}

TEST_F(HomeUpdatesTest, InstallingAnOlderListedVersionAsksToDowngradeAndStagesThatVersion) {
  // Both versions are served. Only the chosen older one may be downloaded.
  publish({{"0.0.2", "stable", release("0.0.2")}, {"0.0.0", "stable", release("0.0.0")}});
  screen->updatePrompt().installVersion(screen.get(), ReleaseVersion{"0.0.0", "stable", "", true});
  auto* ask = openDialog<AppConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(titleOf(ask),
            AppLocalizations::translate("app.update.downgrade_title", Json{{"version", "0.0.0"}}));
  ask->findChild<QPushButton*>("confirm")->click();
  AppConfirmDialog* restart = nullptr;
  ASSERT_TRUE(test::waitUntil(
      [&] {
        restart = openDialog<AppConfirmDialog>(100ms);
        return restart && titleOf(restart) == tr_("app.update.restart_title");
      },
      20s));
  // Only 0.0.0 was fetched after confirming the downgrade; 0.0.2 was never requested.
  EXPECT_EQ(requestsTo("/dl/0.0.0/"), 1);
  EXPECT_EQ(requestsTo("/dl/0.0.2/"), 0);
  restart->dismiss();
}
