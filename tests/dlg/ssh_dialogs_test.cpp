// The SSH dialogs offscreen: the host editor with its key menu, key generation (with the real
// ssh-keygen where it matters) and copy-key.
#include <QApplication>
#include <QCoroTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "dialog_test_support.h"
#include "dlg/ssh_copy_id_dialog.h"
#include "dlg/ssh_host_dialog.h"
#include "dlg/ssh_key_gen_dialog.h"
#include "localization/app_localizations.h"
#include "services/config_service.h"
#include "services/ssh_service.h"
#include "support/file_fixtures.h"
#include "widgets/app_text_field.h"

using namespace pylon;
using namespace std::chrono_literals;
using pylon::test::DialogTest;

namespace {

// Looks the key up in the app's translations, so each expectation follows the loaded strings.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Dialog services over a temporary home: the real key services and ssh-keygen, with the file
// and folder dialogs answered by the test and the notices recorded.
class SshDialogTest : public DialogTest {
 protected:
  // Starts from the standard services and replaces the file and folder pickers with stubs. Each
  // stub counts its calls and returns the answer the test has set.
  SshDialogTest() {
    services = SshDialogServices::standard();
    // The answer is read when the picker is called, so a test can change fileAnswer between picks;
    // an empty answer acts as a cancelled dialog.
    services.pickFile = [this](QWidget*) {
      ++filePicks;
      return fileAnswer;
    };
    services.pickDirectory = [this](QWidget*) {
      ++folderPicks;
      return folderAnswer;
    };
    services.showError = [this](const QString& text) { errors << text; };
    services.showSuccess = [this](const QString& text) { successes << text; };
    // The config is loaded in the constructor body, after every member has been built.
    config.load();
  }

  // A key pair on disk (the public half with the given text).
  QString makeKey(const QString& dir, const QString& name, const QString& publicText = "ssh-ed25519 AAAA test") {
    QDir().mkpath(dir);
    test::writeTextFile(dir + "/" + name, "private");
    test::writeTextFile(dir + "/" + name + ".pub", publicText + "\n");
    return dir + "/" + name;
  }
  // The .ssh folder under the temporary home.
  QString sshDir() const { return home.file(".ssh"); }

  // Shows a dialog and lets its loading run.
  template <typename D>
  QCoro::Task<std::optional<Result>> open(D* dialog) {
    auto task = AppDialog::show(dialog);
    test::waitUntil([&] { return dialog->initialized(); }, 5s);
    QCoreApplication::processEvents();
    return task;
  }

  test::HomeOverride home;
  // The path lambda reads home, which is declared before config and so is already built.
  ConfigService config{ConfigService::Options{[this] { return home.file("cfg/app.json"); }}};
  // ssh is declared after config because it is built over it.
  SshService ssh{config};
  SshDialogServices services;
  QString fileAnswer, folderAnswer;
  int filePicks = 0, folderPicks = 0;
  QStringList errors, successes;
};

// A separator action is written as "|" so a menu's layout can be compared as a single list.
QStringList menuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
  return texts;
}

}  // namespace

// ---- Host editor --------------------------------------------------------------------------------

TEST_F(SshDialogTest, HostEditorTitlesAndNewHostDefaults) {
  // An empty SshHost gives the "add" title, port 22 and agent forwarding off.
  auto* add = new SshHostDialog(SshHost{}, services, &host);
  EXPECT_EQ(add->findChild<QLabel*>("dialogTitle")->text(), tr_("app.ssh.add_host"));
  EXPECT_EQ(add->field("port")->text(), "22");
  EXPECT_FALSE(add->forwardAgentBox()->isChecked());
  // This dialog is never shown through a task, so the test deletes it directly.
  delete add;

  SshHost saved;
  saved.id = "ssh_0123456789ab";
  saved.host = "example.com";
  // A stored $HOME prefix is shown expanded to the overridden home.
  saved.identityFile = "$HOME/.ssh/id_ed25519";
  auto* edit = new SshHostDialog(saved, services, &host);
  EXPECT_EQ(edit->findChild<QLabel*>("dialogTitle")->text(), tr_("app.ssh.edit_host"));
  EXPECT_EQ(edit->field("identity_file")->text(), home.path() + "/.ssh/id_ed25519");  // expanded
  delete edit;
}

TEST_F(SshDialogTest, HostEditorSavesOnlySafeEndpointsAndPorts) {
  // Each case gives host, user and port, the expected error (nullptr when the save should
  // succeed), and the port that should be saved.
  const struct {
    const char* host;
    const char* user;
    const char* port;
    const char* error;  // nullptr: saved
    int savedPort;
  } cases[] = {
      {"", "", "22", "app.ssh.host_required", 0},
      {"-oProxyCommand=x", "", "22", "app.ssh.host_required", 0},
      {"example.com", "de\nploy", "22", "app.ssh.host_required", 0},
      {"example.com", "-l", "22", "app.ssh.host_required", 0},
      {"example.com", "", "70000", "app.ssh.port_invalid", 0},
      {"example.com", "", "-1", "app.ssh.port_invalid", 0},
      {"  example.com ", " deploy ", "abc", nullptr, 22},
      {"[::1]", "", "0", nullptr, 0},
      {"10.0.0.7", "", "2222", nullptr, 2222},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " / " + c.user + " / " + c.port);
    errors.clear();
    auto* dialog = new SshHostDialog(SshHost{}, services, &host);
    // The dialog is shown before its fields are filled, and the task resolves with the dialog's
    // result when Save closes it.
    auto task = AppDialog::show(dialog);
    // Detects whether Save deleted the dialog before its visibility is read.
    QPointer<SshHostDialog> guard(dialog);
    dialog->field("host")->setText(c.host);
    dialog->field("user")->edit()->setText(c.user);
    dialog->field("port")->setText(c.port);
    dialog->field("name")->setText("web");
    click(dialog->findChild<QPushButton*>("save"));
    if (c.error) {
      EXPECT_EQ(errors, QStringList{tr_(c.error)});
      ASSERT_TRUE(guard && dialog->isVisible());  // stays open with its input
      EXPECT_EQ(dialog->field("host")->text(), c.host);
      dialog->dismiss();
      EXPECT_FALSE(finish(std::move(task)).has_value());
      continue;
    }
    // hostOf turns the dialog's result into the saved host, and gives an empty optional when there
    // is none.
    const std::optional<SshHost> saved = SshHostDialog::hostOf(finish(std::move(task)));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(saved->host, QString(c.host).trimmed());
    EXPECT_EQ(saved->user, QString(c.user).trimmed());
    EXPECT_EQ(saved->port, c.savedPort);
    EXPECT_EQ(saved->name, "web");
  }
}

// The id and profileId are not in any field; they must be carried over from the host passed in,
// while the extra args are saved trimmed.
TEST_F(SshDialogTest, EditingKeepsIdAndProfileAndTrimsTheFields) {
  SshHost saved;
  saved.id = "ssh_0123456789ab";
  saved.host = "example.com";
  saved.profileId = "p1";
  auto* dialog = new SshHostDialog(saved, services, &host);
  auto task = AppDialog::show(dialog);
  dialog->field("extra_args")->setText("  -J jump ");
  dialog->forwardAgentBox()->setChecked(true);
  QTest::keyClick(dialog->field("name")->edit(), Qt::Key_Return);  // Enter saves
  const std::optional<SshHost> edited = SshHostDialog::hostOf(finish(std::move(task)));
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(edited->id, saved.id);
  EXPECT_EQ(edited->profileId, "p1");
  EXPECT_EQ(edited->extraArgs, "-J jump");
  EXPECT_TRUE(edited->forwardAgent);
}

TEST_F(SshDialogTest, KeyMenuListsKeysThenGenerateAndBrowse) {
  auto* empty = new SshHostDialog(SshHost{}, services, &host);
  auto emptyTask = open(empty);
  // The menu is built without a parent, and the unique_ptr owns it.
  std::unique_ptr<QMenu> menu(empty->buildKeyMenu(nullptr));
  // Without keys: no divider.
  EXPECT_EQ(menuTexts(menu.get()), QStringList({tr_("app.ssh.generate_key"), tr_("app.ssh.key_browse")}));
  empty->dismiss();
  finish(std::move(emptyTask));

  // Three keys: "work" in .ssh; "lonely" in .ssh, which loses its public half; and "id_pylon" in
  // the app's own keys folder.
  const QString work = makeKey(sshDir(), "work");
  makeKey(sshDir(), "lonely");
  QFile::remove(sshDir() + "/lonely.pub");  // no public half: not offered
  const QString own = makeKey(home.file(".pylon/keys"), "id_pylon");
  auto* dialog = new SshHostDialog(SshHost{}, services, &host);
  auto task = open(dialog);
  menu.reset(dialog->buildKeyMenu(nullptr));
  // The expected list puts the app's key before the .ssh key, then a divider, then Generate and
  // Browse.
  EXPECT_EQ(menuTexts(menu.get()),
            QStringList({"id_pylon", "work", "|", tr_("app.ssh.generate_key"), tr_("app.ssh.key_browse")}));
  // Each key action carries the key's full private path as its data.
  EXPECT_EQ(menu->actions()[1]->data().toString(), work);

  // Choosing a path sets the field directly without calling the file picker.
  test::await(dialog->chooseKey(own));
  EXPECT_EQ(dialog->field("identity_file")->text(), own);
  fileAnswer = "";  // browse cancelled: the field keeps its path
  // Browse calls the file picker; an empty answer leaves the earlier path in the field.
  test::await(dialog->chooseKey(SshHostDialog::kBrowse));
  EXPECT_EQ(dialog->field("identity_file")->text(), own);
  fileAnswer = "/elsewhere/key";
  test::await(dialog->chooseKey(SshHostDialog::kBrowse));
  EXPECT_EQ(dialog->field("identity_file")->text(), "/elsewhere/key");
  // Only the two Browse choices called the picker.
  EXPECT_EQ(filePicks, 2);
  dialog->dismiss();
  finish(std::move(task));
}

TEST_F(SshDialogTest, GeneratingFromTheKeyMenuFillsTheFieldAndListsTheKey) {
  auto* dialog = new SshHostDialog(SshHost{}, services, &host);
  auto task = open(dialog);
  // The generate task is kept while the test fills in the key dialog, and it is awaited only after
  // Generate is clicked.
  auto generating = dialog->chooseKey(SshHostDialog::kGenerate);
  SshKeyGenDialog* gen = nullptr;
  // gen is assigned inside the predicate, so it points at the key dialog once that dialog is
  // visible.
  ASSERT_TRUE(test::waitUntil([&] { return (gen = dialog->findChild<SshKeyGenDialog*>()) && gen->isVisible(); }, 5s));
  ASSERT_TRUE(test::waitUntil([&] { return gen->initialized(); }, 5s));
  // The space in "from menu" becomes '-' in the file name, and the key goes to the default folder
  // under .pylon/keys.
  gen->nameField()->setText("from menu");
  click(gen->generateButton());
  test::await(std::move(generating));
  const QString made = home.file(".pylon/keys/from-menu");
  EXPECT_EQ(dialog->field("identity_file")->text(), made);
  EXPECT_TRUE(QFile::exists(made + ".pub"));
  EXPECT_EQ(successes, QStringList{tr_("app.ssh.gen_success")});
  std::unique_ptr<QMenu> menu(dialog->buildKeyMenu(nullptr));
  // The new key is listed first in a freshly built menu.
  EXPECT_EQ(menu->actions()[0]->data().toString(), made);
  dialog->dismiss();
  finish(std::move(task));
}

// ---- Key generation -----------------------------------------------------------------------------

TEST_F(SshDialogTest, GenerateChecksItsFieldsInOrderAndCallsNothing) {
  int calls = 0;
  // The stub counts calls and returns an error, so any call it receives shows up in the final
  // count.
  services.generateKey = [&](QString, QString, QString, SshKeyType) -> QCoro::Task<Result> {
    ++calls;
    co_return Result::error("unexpected");
  };
  const struct {
    const char* name;
    const char* passphrase;
    const char* confirm;
    bool customLocation;
    const char* error;
  } cases[] = {
      {"   ", "a", "b", true, "app.ssh.gen_name_required"},  // the name is checked first
      {"key", "a", "b", true, "app.ssh.gen_pick_dir"},        // then the custom folder
      {"key", "secret", "secrte", false, "app.ssh.gen_passphrase_mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    errors.clear();
    auto* dialog = new SshKeyGenDialog(services, &host);
    auto task = open(dialog);
    // A new key dialog starts with the name id_ed25519_pylon.
    EXPECT_EQ(dialog->nameField()->text(), "id_ed25519_pylon");
    dialog->nameField()->setText(c.name);
    dialog->passphraseField()->setText(c.passphrase);
    dialog->confirmField()->setText(c.confirm);
    if (c.customLocation) {
      // The folder picker returns empty, so the location becomes custom with no directory and the
      // text asks for a folder to be picked.
      folderAnswer = "";  // the folder dialog is cancelled
      click(dialog->findChild<QPushButton*>("loc_custom"));
      EXPECT_EQ(dialog->location(), SshKeyLocation::custom);
      EXPECT_TRUE(dialog->customDirectory().isEmpty());
      EXPECT_EQ(dialog->locationText(), tr_("app.ssh.gen_loc_pick"));
    }
    click(dialog->generateButton());
    EXPECT_EQ(errors, QStringList{tr_(c.error)});
    EXPECT_TRUE(dialog->isVisible());
    dialog->dismiss();
    finish(std::move(task));
  }
  // None of the refused cases called generateKey.
  EXPECT_EQ(calls, 0);
}

TEST_F(SshDialogTest, GenerationFailuresKeepTheDialogOpenWithTheirMessage) {
  // A key named "taken" already exists in the default folder, so generating that name must give
  // gen_exists.
  makeKey(home.file(".pylon/keys"), "taken");
  const QString emptyBin = home.file("empty-bin");
  QDir().mkpath(emptyBin);
  const struct {
    const char* name;
    bool noKeygen;
    const char* error;
  } cases[] = {
      {"taken", false, "app.ssh.gen_exists"},
      {"fresh", true, "app.ssh.gen_missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    errors.clear();
    // With PATH pointing at an empty folder, ssh-keygen cannot be found, so the dialog must give
    // gen_missing.
    if (c.noKeygen) AppEnv::setOverride("PATH", emptyBin);
    auto* dialog = new SshKeyGenDialog(services, &host);
    auto task = open(dialog);
    dialog->nameField()->setText(c.name);
    click(dialog->generateButton());
    // The real tool may run here, so the test allows up to thirty seconds for the error to appear.
    ASSERT_TRUE(test::waitUntil([&] { return !errors.isEmpty(); }, 30s));
    EXPECT_EQ(errors, QStringList{tr_(c.error)});
    EXPECT_FALSE(dialog->busy());
    EXPECT_TRUE(dialog->generateButton()->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    dialog->dismiss();
    finish(std::move(task));
  }
  // The existing private key still holds its original text after the refused generation.
  EXPECT_EQ(test::readTextFile(home.file(".pylon/keys/taken")), "private");
}

TEST_F(SshDialogTest, RealKeyWithPassphraseOpensOnlyWithIt) {
  const QString folder = home.file("chosen");
  QDir().mkpath(folder);
  folderAnswer = folder;
  auto* dialog = new SshKeyGenDialog(services, &host);
  auto task = open(dialog);
  // The location text is "→ " followed by the folder, which starts as the app's keys folder and
  // becomes the picked folder.
  EXPECT_EQ(dialog->locationText(), QString::fromUtf8("→ ") + home.file(".pylon/keys"));
  click(dialog->findChild<QPushButton*>("loc_custom"));
  EXPECT_EQ(dialog->locationText(), QString::fromUtf8("→ ") + folder);
  // Clicking RSA and then Ed25519 leaves Ed25519 selected, as the ".pub" prefix check at the end
  // confirms.
  click(dialog->findChild<QPushButton*>("type_rsa"));
  click(dialog->findChild<QPushButton*>("type_ed25519"));
  dialog->nameField()->setText("guarded");
  dialog->passphraseField()->setText("correct horse");
  dialog->confirmField()->setText("correct horse");
  click(dialog->generateButton());
  // The dialog's result holds the path of the new private key.
  const std::optional<Result> made = finish(std::move(task));
  ASSERT_TRUE(made.has_value());
  const QString key = folder + "/guarded";
  EXPECT_EQ(made->value(), key);
  EXPECT_EQ(successes, QStringList{tr_("app.ssh.gen_success")});

  // "ssh-keygen -y -P" reads the private key with that passphrase and succeeds only when the
  // passphrase opens it.
  auto opens = [&](const QString& passphrase) {
    return test::await(AppProcess::run(AppArg::options({"-y", "-P", passphrase, "-f", key}), "ssh-keygen")).success;
  };
  EXPECT_TRUE(opens("correct horse"));
  EXPECT_FALSE(opens("wrong"));
  // An empty passphrase fails too, so the key was written encrypted.
  EXPECT_FALSE(opens(""));
  EXPECT_TRUE(test::readTextFile(key + ".pub").startsWith("ssh-ed25519 "));
}

TEST_F(SshDialogTest, BusyWhileGeneratingAndClosingDropsTheOutcome) {
  int calls = 0;
  bool release = false;
  // The stub polls every 10 ms until release is set, which holds the dialog busy for as long as
  // the test needs.
  services.generateKey = [&](QString, QString, QString, SshKeyType) -> QCoro::Task<Result> {
    ++calls;
    co_await QCoro::sleepFor(10ms);
    while (!release) co_await QCoro::sleepFor(10ms);
    co_return Result::ok("app.ssh.keygen.generated", Json{{"value", "/k/made"}});
  };
  auto* dialog = new SshKeyGenDialog(services, &host);
  auto task = open(dialog);
  // While the stub is waiting, the dialog must show progress and disable the name, location and
  // Generate controls.
  click(dialog->generateButton());
  EXPECT_TRUE(dialog->busy());
  EXPECT_TRUE(dialog->progressRow()->isVisible());
  EXPECT_FALSE(dialog->nameField()->isEnabled());
  EXPECT_FALSE(dialog->findChild<QPushButton*>("loc_ssh")->isEnabled());
  EXPECT_FALSE(dialog->generateButton()->isEnabled());
  test::await(dialog->generate());  // ignored while busy
  EXPECT_EQ(calls, 1);
  // Closing while generation is still pending resolves the task with no value.
  dialog->dismiss();
  EXPECT_FALSE(finish(std::move(task)).has_value());
  // Releasing the stub after the close and waiting 100 ms lets it finish; no notice may follow,
  // because the outcome is dropped.
  release = true;
  QTest::qWait(100);
  EXPECT_TRUE(successes.isEmpty());
  EXPECT_TRUE(errors.isEmpty());
}

// ---- Copy key ------------------------------------------------------------------------------------

TEST_F(SshDialogTest, CopyKeyWithoutKeysOrHosts) {
  // With no keys and no saved hosts, Copy is disabled, the no-keys text is shown and the key box
  // is hidden.
  auto* dialog = new SshCopyIdDialog(ssh, services, &host);
  auto task = open(dialog);
  EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), tr_("app.ssh.copy_id_title"));
  EXPECT_FALSE(dialog->copyButton()->isEnabled());
  EXPECT_TRUE(dialog->noKeysText()->isVisible());
  EXPECT_FALSE(dialog->keyBox()->isVisible());
  // No saved hosts: the custom fields, port 22.
  EXPECT_EQ(dialog->hostBox()->currentData().toString(), SshCopyIdDialog::kCustom);
  EXPECT_TRUE(dialog->field("host")->isVisible());
  EXPECT_EQ(dialog->field("port")->text(), "22");
  dialog->dismiss();
  finish(std::move(task));
}

TEST_F(SshDialogTest, CopyKeyRefusesUnsafeCustomHosts) {
  // A key exists, so each refusal comes from the host fields rather than from a missing key.
  makeKey(sshDir(), "id_ed25519");
  const struct {
    const char* host;
    const char* user;
    const char* port;
  } cases[] = {
      {"-oProxyCommand=x", "", "22"}, {"", "", "22"}, {"example.com", "a b", "22"},
      {"example.com", "", "70000"},   {"ex_ample.com", "", "22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    errors.clear();
    auto* dialog = new SshCopyIdDialog(ssh, services, &host);
    auto task = open(dialog);
    dialog->field("host")->setText(c.host);
    dialog->field("user")->setText(c.user);
    dialog->field("port")->setText(c.port);
    click(dialog->copyButton());
    EXPECT_EQ(errors, QStringList{tr_("app.ssh.copy_id_no_host")});
    EXPECT_TRUE(dialog->isVisible());
    dialog->dismiss();
    EXPECT_FALSE(finish(std::move(task)).has_value());
  }
}

TEST_F(SshDialogTest, CopyKeyToACustomHostGivesTheInstallSpec) {
  const QString key = makeKey(sshDir(), "id_ed25519", "ssh-ed25519 AAAAC3 me@box");
  auto* dialog = new SshCopyIdDialog(ssh, services, &host);
  auto task = open(dialog);
  dialog->field("host")->setText(" example.com ");
  dialog->field("user")->setText("deploy");
  // The port "abc" falls back to 22, so the expected target sets only the host and user.
  dialog->field("port")->setText("abc");  // reads 22: no -p
  EXPECT_EQ(dialog->keyBox()->currentText(), "id_ed25519");
  click(dialog->copyButton());
  const auto outcome = SshCopyIdDialog::outcomeOf(finish(std::move(task)));
  ASSERT_TRUE(outcome.has_value());
  SshHost target;
  target.host = "example.com";
  target.user = "deploy";
  // The spec must equal what the service builds from the trimmed target and the key's public text.
  EXPECT_EQ(outcome->spec, ssh.copyIdSpec(target, "ssh-ed25519 AAAAC3 me@box"));
  EXPECT_EQ(outcome->spec.title, "copy-key: deploy@example.com");
  EXPECT_EQ(outcome->host, target);
}

TEST_F(SshDialogTest, CopyKeyStartsOnTheFirstSavedHostAndReportsAVanishedKey) {
  SshHost saved;
  saved.name = "prod";
  saved.host = "prod.example.com";
  ASSERT_TRUE(ssh.saveHost(saved));
  const QString key = makeKey(sshDir(), "id_ed25519");
  auto* dialog = new SshCopyIdDialog(ssh, services, &host);
  auto task = open(dialog);
  // The saved host is selected first; the two entries are the saved host and the custom entry.
  EXPECT_EQ(dialog->hostBox()->currentText(), "prod");
  EXPECT_EQ(dialog->hostBox()->count(), 2);
  EXPECT_FALSE(dialog->field("host")->isVisible());
  // Removing the public half after listing makes reading it fail at copy time. The dialog must
  // then show the error, leave the busy state and stay open with Copy enabled.
  QFile::remove(key + ".pub");  // deleted after listing
  click(dialog->copyButton());
  ASSERT_TRUE(test::waitUntil([&] { return !errors.isEmpty(); }, 5s));
  EXPECT_EQ(errors, QStringList{tr_("app.ssh.copy_id_read_failed")});
  EXPECT_FALSE(dialog->busy());
  EXPECT_FALSE(dialog->progress()->isVisible());
  EXPECT_TRUE(dialog->copyButton()->isEnabled());
  EXPECT_TRUE(dialog->isVisible());
  dialog->dismiss();
  finish(std::move(task));
}
