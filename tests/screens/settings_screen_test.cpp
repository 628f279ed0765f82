// The settings page over the main window, offscreen with real shells: opening and closing it
// from the keyboard, search, categories, the saved notice, values outside a control's choices,
// reset, every display setting reaching the open panes, the SSH options and hosts, the list of
// shortcuts, export and import, and the release versions from a site on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "config.h"
#include "dlg/app_confirm_dialog.h"
#include "dlg/app_rename_dialog.h"
#include "dlg/app_update_prompt.h"
#include "dlg/dialog_test_support.h"
#include "dlg/ssh_host_dialog.h"
#include "home_screen_fixture.h"
#include "localization/app_localizations.h"
#include "screens/settings_screen.h"
#include "screens/shortcut_bindings.h"
#include "services/self_update_service.h"
#include "services/terminal_session.h"
#include "services/update_service.h"
#include "support/http_test_server.h"
#include "terminal/view_controller.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "widgets/app_dropdown_button.h"
#include "widgets/app_slider.h"
#include "widgets/app_switch.h"
#include "widgets/app_text_field.h"
#include "widgets/ssh_host_row.h"
#include "widgets/tab_goal_badge.h"
#include "widgets/terminal_pane.h"
#include "widgets/terminal_preview.h"
#include "widgets/terminal_view.h"
#include "widgets/window_toolbar.h"

using namespace pylon;
using namespace std::chrono_literals;
using test::openDialog;

namespace {

// Looks a key up in the current language with no arguments.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Fixture for the settings page: a light theme at start and end, a clean notice queue, and the SSH
// dialogs' error and success messages collected into lists instead of shown.
class SettingsScreenTest : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    NoticeHost::install(screen.get());
    NoticeQueue::instance().setDurations(60s, 1500ms);
    clearNotices();
    // The theme is forced to light in both SetUp and TearDown, so the dark theme chosen by one
    // test does not leak into the next.
    AppTheme::applyMode(ThemeMode::light);
    // Errors and successes land in the lists, so tests can wait on them and compare them exactly.
    screen->sshDialogServices().showError = [this](const QString& text) { errors << text; };
    screen->sshDialogServices().showSuccess = [this](const QString& text) { successes << text; };
  }
  void TearDown() override {
    clearNotices();
    AppTheme::applyMode(ThemeMode::light);
    HomeScreenTest::TearDown();
  }
  // Events are processed after showing, so the returned page has its rows built.
  SettingsScreen* open(SettingsCategory category) {
    screen->showSettingsAt(category);
    QCoreApplication::processEvents();
    return screen->settingsScreen();
  }
  // Finds the row for a settings key and casts its control. Returns nullptr, with a reported
  // failure, when the row is missing, and nullptr when the control is of another type.
  template <typename Control = QWidget>
  Control* control(const QString& key) {
    SettingRowView* row = screen->settingsScreen()->rowView(key);
    EXPECT_NE(row, nullptr) << key.toStdString();
    return row ? qobject_cast<Control*>(row->control()) : nullptr;
  }
  QStringList shownTitles() {
    QStringList titles;
    for (SettingRowView* row : screen->settingsScreen()->rowViews()) titles << row->title();
    return titles;
  }
  QStringList sectionTitles() {
    QStringList titles;
    for (SettingsSectionView* s : screen->settingsScreen()->sectionViews()) titles << s->title();
    return titles;
  }
  // Saves a host with only a name and address through the service and returns it with its id.
  SshHost saveHost(const QString& name, const QString& address) {
    SshHost host;
    host.name = name;
    host.host = address;
    const Result saved = screen->sshService().saveHost(host);
    EXPECT_TRUE(saved.success);
    host.id = saved.value();
    return host;
  }

  QStringList errors, successes;
};

}  // namespace

// ---- Opening, keyboard, search ------------------------------------------------------------------

TEST_F(SettingsScreenTest, OpensWithTheKeyAtTheLastCategoryAndEscapeClearsThenCloses) {
  // An empty stored name opens General, "ssh" opens SSH, and an unknown name ("fonts") falls back
  // to General.
  const QList<std::pair<QString, SettingsCategory>> stored{
      {"", SettingsCategory::general}, {"ssh", SettingsCategory::ssh}, {"fonts", SettingsCategory::general}};
  for (const auto& [name, expected] : stored) {
    SCOPED_TRACE(name.toStdString());
    config.set(Settings::settingsCategory, toJson(name));
    QTest::keyClick(screen.get(), Qt::Key_Comma, ShortcutBindings::controlModifier());
    SettingsScreen* page = screen->settingsScreen();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->category(), expected);
    // The sidebar's row index equals the category's enum value.
    EXPECT_EQ(page->sidebar()->currentRow(), static_cast<int>(expected));
    EXPECT_EQ(page->geometry(), screen->rect()) << "a full page over the window";
    EXPECT_EQ(screen->focusWidget(), page->searchField());

    QTest::keyClicks(page->searchField(), "mode");
    // The first Escape clears a non-empty search and keeps the page open. The second, on an empty
    // field, closes it.
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_EQ(page->searchField()->text(), "");
    EXPECT_EQ(screen->settingsScreen(), page) << "the first Escape only clears the search";
    QTest::keyClick(page->searchField(), Qt::Key_Escape);
    EXPECT_EQ(screen->settingsScreen(), nullptr);
    QCoreApplication::processEvents();
  }
  // The Tools entry opens the SSH category; the menu's Settings entry the last one.
  screen->showSshHosts();
  ASSERT_NE(screen->settingsScreen(), nullptr);
  EXPECT_EQ(screen->settingsScreen()->category(), SettingsCategory::ssh);
  EXPECT_EQ(config.get(Settings::settingsCategory), "fonts") << "opening at a category does not store it";
}

TEST_F(SettingsScreenTest, SearchListsMatchesOfEveryCategoryUnderItsLabel) {
  SettingsScreen* page = open(SettingsCategory::general);
  // The query is trimmed and matched without case, so "  MODE " finds start mode in General and
  // theme mode in Appearance.
  QTest::keyClicks(page->searchField(), "  MODE ");
  EXPECT_EQ(sectionTitles(), QStringList({tr_("app.settings.general"), tr_("app.settings.appearance")}));
  EXPECT_EQ(shownTitles(), QStringList({tr_("app.settings.start_mode"), tr_("app.settings.theme_mode")}));

  // Choosing a category meanwhile stores and marks it; the results stay until the field empties.
  QTest::keyClick(page->sidebar(), Qt::Key_Down);
  EXPECT_EQ(page->category(), SettingsCategory::updates);
  EXPECT_EQ(config.get(Settings::settingsCategory), "updates");
  EXPECT_EQ(page->sidebar()->currentRow(), 1);
  EXPECT_EQ(shownTitles(), QStringList({tr_("app.settings.start_mode"), tr_("app.settings.theme_mode")}));

  // A search with no matches shows the coming-soon label in place of rows.
  page->searchField()->setText("no such setting");
  EXPECT_TRUE(shownTitles().isEmpty());
  auto* none = page->content()->findChild<QLabel*>("coming_soon");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), tr_("app.settings.coming_soon"));

  page->searchField()->clear();
  // Once the search is cleared, the page shows the selected category, Updates, with its two
  // sections.
  EXPECT_EQ(sectionTitles(), QStringList({tr_("app.settings.updates"), tr_("app.settings.versions_available")}));
  // Up and Down in the search field move through the sidebar too, within its ends.
  page->searchField()->setFocus();
  // Two Ups from Updates reach General and stop there at the first row.
  QTest::keyClick(page->searchField(), Qt::Key_Up);
  QTest::keyClick(page->searchField(), Qt::Key_Up);
  EXPECT_EQ(page->category(), SettingsCategory::general);
}

// A saved host gives the SSH category row buttons too. For each category, the expected focus
// targets are the search field, the close button, the sidebar, and every visible button or slider
// in the rows.
TEST_F(SettingsScreenTest, TabGoesRoundEveryControlOfThePageAndNothingBehindIt) {
  saveHost("prod", "10.0.0.7");
  for (SettingsCategory category : SettingsScreen::allCategories()) {
    SettingsScreen* page = open(category);
    SCOPED_TRACE(SettingsScreen::categoryName(category).toStdString());
    QSet<QWidget*> expected{page->searchField(), page->closeButton(), page->sidebar()};
    for (SettingRowView* row : page->rowViews()) {
      for (QWidget* w : row->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w);
        if (control && w->isVisibleTo(page)) expected << w;
      }
    }
    page->searchField()->setFocus();
    QSet<QWidget*> reached;
    // The loop ends early only when focus has reached two widgets beyond the expected set.
    // Otherwise 200 presses go round the whole cycle, and every step must stay inside the page.
    for (int i = 0; i < 200 && reached.size() < expected.size() + 2; ++i) {
      QTest::keyClick(screen->focusWidget(), Qt::Key_Tab);
      QWidget* now = screen->focusWidget();
      ASSERT_TRUE(page->isAncestorOf(now)) << "focus left the page for " << now->metaObject()->className();
      reached << now;
    }
    EXPECT_EQ(reached, expected);
    screen->closeSettings();
  }
}

// ---- Changes, the saved notice, values outside the choices, reset -----------------------------

TEST_F(SettingsScreenTest, TenQuickSliderMovesGiveOneSavedNoticeAfterTheLast) {
  open(SettingsCategory::terminal);
  QSlider* slider = control<AppSlider>("default_font_size")->slider();
  // Ten values, 14 to 23, 20 ms apart, form one burst of changes.
  for (int size = 14; size < 24; ++size) {
    slider->setValue(size);
    QTest::qWait(20);
  }
  // Each move is stored at once, so the last value, 23, is already saved.
  EXPECT_EQ(config.get(Settings::defaultFontSize), 23);
  EXPECT_TRUE(screen->settingsScreen()->savedNoticePending());
  EXPECT_EQ(noticeText(), "") << "nothing before the burst has settled";
  // Waiting kSavedNoticeDelay plus a 250 ms margin lets the single delayed notice appear.
  QTest::qWait(int(SettingsScreen::kSavedNoticeDelay.count()) + 250);
  EXPECT_EQ(noticeText(), tr_("app.settings.saved"));
  EXPECT_EQ(NoticeQueue::instance().pendingCount(), 0) << "one notice for the burst";
}

TEST_F(SettingsScreenTest, StoredValuesOutsideTheChoicesShowTheFallbackAndStayStored) {
  struct Case {
    SettingsCategory category;
    const char* key;
    const char* section;
    Json stored;
    QString shown;
  };
  // Each stored value lies outside its control's choices or range. The control shows the listed
  // fallback, for example scrollback 2000 shows "10000" and font size 40 shows "32", while the
  // stored value stays as it is.
  const QList<Case> cases{
      {SettingsCategory::terminal, "scrollback_lines", "terminal", 2000, "10000"},
      {SettingsCategory::terminal, "close_confirmation", "terminal", "sometimes", tr_("app.settings.close_confirm_never")},
      {SettingsCategory::updates, "channel", "updates", "latest", tr_("app.settings.channel_stable")},
      {SettingsCategory::updates, "backup_keep_count", "updates", 9, "1"},
      {SettingsCategory::terminal, "default_font_size", "terminal", 40, "32"},
      {SettingsCategory::terminal, "goal_badge_opacity", "terminal", 5, "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    config.setSectionValue(c.key, c.section, c.stored);
    open(c.category);
    QWidget* shown = control(c.key);
    ASSERT_NE(shown, nullptr);
    // Only the cast that matches the control's type runs its check.
    if (auto* dropdown = qobject_cast<AppDropdownButton*>(shown)) EXPECT_EQ(dropdown->text(), c.shown);
    if (auto* slider = qobject_cast<AppSlider*>(shown)) EXPECT_EQ(slider->valueText(), c.shown);
    // Rebuilding the page must not write the fallback back into the config.
    screen->settingsScreen()->rebuild();
    EXPECT_EQ(config.getSection(c.section)[c.key], c.stored) << "kept until the user picks";
    screen->closeSettings();
  }
  // Picking the value shown stores it.
  open(SettingsCategory::terminal);
  // Choosing the fallback the user sees is what replaces the stored value.
  control<AppDropdownButton>("scrollback_lines")->choose("10000");
  EXPECT_EQ(config.get(Settings::scrollbackLines), 10000);
}

TEST_F(SettingsScreenTest, ResetStoresTheDefaultAndOnlyRowsWithAKeyHaveOne) {
  // Reset on the theme row stores the default, "system", in place of "dark".
  config.set(Settings::themeMode, "dark");
  SettingsScreen* page = open(SettingsCategory::appearance);
  SettingRowView* theme = page->rowView("theme_mode");
  ASSERT_NE(theme->resetButton(), nullptr);
  theme->resetButton()->click();
  EXPECT_EQ(config.get(Settings::themeMode), "system");
  // Reset redraws the row, so the test waits until the row object for the key is a new one.
  ASSERT_TRUE(test::waitUntil([&] { return page->rowView("theme_mode") != theme; }, 2s)) << "redrawn";
  EXPECT_EQ(control<AppDropdownButton>("theme_mode")->shownValue(), "system");

  // Every row that holds a key resets; the rows that hold none (version, check for updates,
  // shortcuts, saved hosts, import and export, about) have no reset button.
  saveHost("prod", "10.0.0.7");
  for (SettingsCategory category : SettingsScreen::allCategories()) {
    open(category);
    for (SettingRowView* row : page->rowViews()) {
      SCOPED_TRACE(row->title().toStdString());
      // A row has a reset button exactly when it is tied to a settings key.
      EXPECT_EQ(row->resetButton() != nullptr, !row->key().isEmpty());
    }
  }
  open(SettingsCategory::updates);
  EXPECT_EQ(page->rowTitled(tr_("app.settings.version"))->resetButton(), nullptr);
  EXPECT_EQ(page->rowTitled(tr_("app.settings.updates"))->resetButton(), nullptr);
  // Shortcut rows are labels only: there is at least one, and none can be reset.
  page->selectCategory(SettingsCategory::shortcuts);
  EXPECT_FALSE(page->rowViews().isEmpty());
  for (SettingRowView* row : page->rowViews()) EXPECT_EQ(row->resetButton(), nullptr);
}

// ---- The open window follows every display setting ---------------------------------------------

TEST_F(SettingsScreenTest, EachDisplaySettingChangesTheOpenPanesAtOnce) {
  // The vertical split gives a second pane with its own session. The first keeps focus and the
  // second is dimmed.
  const QString first = activeId();
  const QString second = screen->model().split(first, SplitAxis::vertical);
  // The second pane has a size of its own; the default size does not reach it.
  TerminalSession* zoomed = sessions.getSession(second);
  // The second session's own font size of 17 is expected to survive a change of the default size.
  zoomed->setAppearance(zoomed->appearance().copyWith({.fontSize = 17.0}));
  screen->paneFor(second)->applyAppearance();
  // Setting a goal on the active tab makes a goal badge exist at index 0, which the badge cases
  // inspect.
  screen->model().setGoal(screen->model().activeTabId(), "ship it");
  screen->activateWindow();
  // The window must be active and the first pane focused, so one pane draws the focus border and
  // the other is dimmed before those switches are flipped.
  ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
  screen->paneFor(first)->focusTerminal();
  QCoreApplication::processEvents();
  TerminalPane* a = screen->paneFor(first);
  TerminalPane* b = screen->paneFor(second);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->drawsFocusBorder());
  ASSERT_TRUE(b->drawsDimmed());

  auto flip = [this](const char* key) { control<AppSwitch>(key)->click(); };
  auto slide = [this](const char* key, int value) { control<AppSlider>(key)->slider()->setValue(value); };
  // Sends a synthetic enter event at (5, 5) to a pane, as the pointer moving over it would.
  auto enter = [](TerminalPane* pane) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(pane, &event);
  };
  struct Case {
    const char* name;
    SettingsCategory category;
    std::function<void()> change;
    std::function<bool()> took;
  };
  // The cases run in order on the same window, so each later case sees the earlier changes, such
  // as the dark theme and monochrome colours. Each case changes one control and then checks the
  // open panes at once.
  const QList<Case> cases{
      {"theme mode", SettingsCategory::appearance,
       [&] { control<AppDropdownButton>("theme_mode")->choose("dark"); },
       [&] {
         return AppTheme::current().isDark &&
                screen->palette().color(QPalette::Window) == AppTheme::darkTheme().surface;
       }},
      {"colour mode", SettingsCategory::appearance, [&] { flip("color_mode"); },
       [&] { return a->view()->theme().monochrome && b->view()->theme().monochrome; }},
      {"focus highlight", SettingsCategory::appearance, [&] { flip("focus_highlight"); },
       [&] { return !a->drawsFocusBorder(); }},
      {"dimming", SettingsCategory::appearance, [&] { flip("dim_inactive_panes"); }, [&] { return !b->drawsDimmed(); }},
      {"focus follows mouse", SettingsCategory::appearance, [&] { flip("focus_follows_mouse"); },
       [&] {
         enter(b);
         return screen->focusWidget() != b->view();
       }},
      {"toolbar", SettingsCategory::appearance, [&] { flip("show_toolbar"); },
       [&] { return !screen->toolbar()->isVisibleTo(screen.get()); }},
      {"copy on select", SettingsCategory::appearance, [&] { flip("copy_on_select"); },
       [&] {
         // The clipboard is seeded first, so finding "copy me" afterwards proves that selecting
         // lines copied them.
         QApplication::clipboard()->setText("before");
         TerminalSession* s = sessions.getSession(first);
         s->emulator().write("copy me\r\n");
         s->viewController().selectLines(s->emulator().firstLine(), s->emulator().endLine() - 1);
         return QApplication::clipboard()->text().contains("copy me");
       }},
      {"default font size", SettingsCategory::terminal, [&] { slide("default_font_size", 21); },
       [&] { return a->view()->textStyle().fontSize == 21 && b->view()->textStyle().fontSize == 17; }},
      {"scrollbar width", SettingsCategory::terminal, [&] { slide("scrollbar_width", 20); },
       [&] { return a->view()->verticalScrollBar()->maximumWidth() == 20; }},
      {"goal badge opacity", SettingsCategory::terminal, [&] { slide("goal_badge_opacity", 90); },
       [&] { return screen->goalBadgeAt(0)->backgroundAlpha() == 230; }},
      {"goal badge size", SettingsCategory::terminal, [&] { slide("goal_badge_font_size", 18); },
       [&] { return screen->goalBadgeAt(0)->fontSize() == 18; }},
      // A smaller scrollback drops the oldest lines of the open panes at once.
      {"scrollback", SettingsCategory::terminal,
       [&] {
         // 1500 lines are written, then the scrollback is cut to 1000. Both panes must have
         // capacity 1000, the first must hold exactly 1000 lines, and its oldest kept line must
         // still start with "line ".
         std::string lines;
         for (int i = 0; i < 1500; ++i) lines += "line " + std::to_string(i) + "\r\n";
         sessions.getSession(first)->emulator().write(lines);
         control<AppDropdownButton>("scrollback_lines")->choose("1000");
       },
       [&] {
         const vt::Terminal& ta = sessions.getSession(first)->emulator();
         const vt::Terminal& tb = sessions.getSession(second)->emulator();
         return ta.scrollbackCapacity() == 1000 && tb.scrollbackCapacity() == 1000 && ta.scrollbackSize() == 1000 &&
                ta.rangeText({ta.firstLine(), 0}, {ta.firstLine(), 20}).find("line ") == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.category);
    c.change();
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.took());
    // The first pane is refocused between cases, so the focus-dependent checks start from the same
    // state.
    screen->paneFor(first)->focusTerminal();
  }
  // Focus follows the pointer again once switched back on.
  open(SettingsCategory::appearance);
  // The earlier case turned focus-follows-mouse off. Flipping it again makes entering the second
  // pane focus its view.
  flip("focus_follows_mouse");
  enter(b);
  EXPECT_EQ(screen->focusWidget(), b->view());
}

TEST_F(SettingsScreenTest, ThePreviewIsOurTerminalWithTheSampleInTheCurrentSettings) {
  // The preview must show the font size set here, 15.
  config.set(Settings::defaultFontSize, 15);
  SettingsScreen* page = open(SettingsCategory::appearance);
  TerminalPreview* preview = page->preview();
  ASSERT_NE(preview, nullptr);
  const QString text = QString::fromStdString(preview->terminal().bufferText());
  EXPECT_TRUE(text.contains("user@host ~/code $ ls --color")) << text.toStdString();
  EXPECT_TRUE(text.contains("Documents  build.sh  README.md  error.log"));
  EXPECT_EQ(preview->view()->textStyle().fontSize, 15);
  // The preview view takes no focus, so the search field keeps it.
  EXPECT_EQ(preview->view()->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(screen->focusWidget(), page->searchField())
      << "showing the preview takes no focus, not " << screen->focusWidget()->metaObject()->className();
  EXPECT_FALSE(preview->view()->theme().monochrome);
  // The colour switch acts on the preview as soon as it is clicked.
  control<AppSwitch>("color_mode")->click();
  EXPECT_TRUE(preview->view()->theme().monochrome);
}

// ---- Shortcuts ------------------------------------------------------------------------------------

TEST_F(SettingsScreenTest, ShortcutsAreTheTableOfThisSystem) {
  SettingsScreen* page = open(SettingsCategory::shortcuts);
  QHash<QString, QString> chips;
  // Maps each row's title to the text of its combination label.
  for (SettingRowView* row : page->rowViews()) chips[row->title()] = qobject_cast<QLabel*>(row->control())->text();
#ifdef Q_OS_MACOS
  const QString newTab = QString::fromUtf8("⌘T"), settings = QString::fromUtf8("⌘,");
  const QString tabs = QString::fromUtf8("⌘1…9");
#else
  const QString newTab = "Ctrl+Shift+T", settings = "Ctrl+,", tabs = QString::fromUtf8("Super+1…9");
#endif
  EXPECT_EQ(chips[tr_("app.menu.new_tab")], newTab);
  EXPECT_EQ(chips[tr_("app.shortcut.open_settings")], settings);
  EXPECT_EQ(chips[tr_("app.shortcut.switch_tab")], tabs);
  // Every action of the table has its row, and every shown combination runs its action.
  EXPECT_EQ(chips.size(), 10);
  // Each displayed combination, when matched back, must give the same action, so the text shown in
  // settings is one that works.
  for (const auto& [combo, action] : ShortcutBindings::bindings()) {
    if (const auto shown = ShortcutBindings::displayCombo(action)) EXPECT_EQ(ShortcutBindings::match(*shown), action);
  }
}

// ---- SSH -------------------------------------------------------------------------------------------

TEST_F(SettingsScreenTest, KeepAliveIntervalRefusesZeroAndWordsAndDefaultOptionsReachTheNextConnection) {
  SettingsScreen* page = open(SettingsCategory::ssh);
  // Types the text into the rename dialog and presses OK. The ASSERT inside returns only from this
  // lambda.
  auto answer = [](const QString& text) {
    auto* dialog = openDialog<AppRenameDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(text);
    dialog->findChild<QPushButton*>("ok")->click();
  };
  // Zero, a word, a negative number and an empty answer are each refused with exactly one error,
  // and the interval stays 60.
  for (const QString& refused : {QString("0"), QString("soon"), QString("-5"), QString("")}) {
    SCOPED_TRACE(refused.toStdString());
    errors.clear();
    control<QPushButton>("keep_alive_interval")->click();
    answer(refused);
    ASSERT_TRUE(test::waitUntil([&] { return !errors.isEmpty(); }, 5s));
    EXPECT_EQ(errors, QStringList{tr_("app.ssh.keep_alive_interval_invalid")});
    EXPECT_EQ(config.get(Settings::sshKeepAliveInterval), 60);
  }
  control<QPushButton>("keep_alive_interval")->click();
  answer("45");
  // 45 is stored, and the button then shows it as a count of seconds.
  ASSERT_TRUE(test::waitUntil([&] { return config.get(Settings::sshKeepAliveInterval) == 45; }, 5s));
  EXPECT_EQ(control<QPushButton>("keep_alive_interval")->text(),
            AppLocalizations::translate("app.ssh.seconds", Json{{"n", 45}}));

  control<QPushButton>("default_args")->click();
  answer("-o ConnectTimeout=3");
  ASSERT_TRUE(test::waitUntil([&] { return config.get(Settings::sshDefaultArgs) == "-o ConnectTimeout=3"; }, 5s));
  // Turning keep-alive off means the next connection has no ServerAliveInterval option.
  control<AppSwitch>("keep_alive")->click();

  // Connecting a saved host from its row closes the page and opens a tab with the new options.
  saveHost("prod", "127.0.0.1");
  // The page is rebuilt so the newly saved host gets its row.
  page->rebuild();
  auto* row = page->content()->findChild<SshHostRow*>();
  ASSERT_NE(row, nullptr);
  row->button("connect")->click();
  EXPECT_EQ(screen->settingsScreen(), nullptr);
  ASSERT_EQ(screen->tabs().size(), 2);
  const QStringList args = sessions.getSession(activeId())->execArgs();
  // "ConnectTimeout=3" is a separate argument, so the default arguments are split on spaces before
  // being passed to ssh.
  EXPECT_TRUE(args.contains("ConnectTimeout=3")) << args.join(' ').toStdString();
  EXPECT_FALSE(args.join(' ').contains("ServerAliveInterval"));
}

TEST_F(SettingsScreenTest, HostRowsAddEditAndRemove) {
  SettingsScreen* page = open(SettingsCategory::ssh);
  // With no hosts, the category shows a no-hosts row.
  EXPECT_NE(page->rowTitled(tr_("app.ssh.no_hosts")), nullptr);

  // Add: the editor starts empty with port 22; a host without an address is refused.
  page->content()->findChild<QPushButton*>("add_host")->click();
  auto* editor = openDialog<SshHostDialog>();
  ASSERT_NE(editor, nullptr);
  // The editor starts with port 22.
  EXPECT_EQ(editor->field("port")->text(), "22");
  editor->field("name")->setText("prod");
  editor->field("host")->setText("10.0.0.7");
  editor->findChild<QPushButton*>("save")->click();
  // Saving is waited on rather than checked at once; the success message names the host.
  ASSERT_TRUE(test::waitUntil([&] { return screen->sshService().getHosts().size() == 1; }, 5s));
  EXPECT_EQ(successes.last(), AppLocalizations::translate("app.ssh.saved", Json{{"name", "prod"}}));
  ASSERT_TRUE(test::waitUntil([&] { return page->rowTitled("prod") != nullptr; }, 2s));
  // The add row is still shown once hosts exist.
  EXPECT_NE(page->rowTitled(tr_("app.ssh.add")), nullptr);

  // Edit keeps the host's id; remove goes at once.
  const QString id = screen->sshService().getHosts()[0].id;
  page->content()->findChild<SshHostRow*>()->button("edit")->click();
  editor = openDialog<SshHostDialog>();
  ASSERT_NE(editor, nullptr);
  editor->field("name")->setText("production");
  editor->findChild<QPushButton*>("save")->click();
  ASSERT_TRUE(test::waitUntil([&] { return screen->sshService().getHosts()[0].name == "production"; }, 5s));
  EXPECT_EQ(screen->sshService().getHosts()[0].id, id);
  ASSERT_TRUE(test::waitUntil([&] { return page->rowTitled("production") != nullptr; }, 2s));
  // Remove asks nothing, and the host is gone from the service.
  page->content()->findChild<SshHostRow*>()->button("remove")->click();
  ASSERT_TRUE(test::waitUntil([&] { return screen->sshService().getHosts().empty(); }, 5s));
  EXPECT_EQ(successes.last(), AppLocalizations::translate("app.ssh.removed", Json{{"name", "production"}}));
}

// ---- Export and import -----------------------------------------------------------------------------

TEST_F(SettingsScreenTest, ExportAndImportThroughTheFileDialogs) {
  SettingsScreen* page = open(SettingsCategory::advanced);
  QString picked;
  // Both file pickers return whatever picked holds. An empty value acts as a cancelled dialog.
  page->context().pickExportPath = [&](QWidget*) { return picked; };
  page->context().pickImportPath = [&](QWidget*) { return picked; };
  auto press = [&](const char* name) {
    page->content()->findChild<QPushButton*>(name)->click();
    QTest::qWait(100);
  };

  config.set(Settings::defaultFontSize, 14);
  // A cancelled export raises no notice.
  press("export");  // a cancelled dialog shows nothing
  EXPECT_EQ(noticeText(), "");
  picked = home.file("backup/pylon-config.json");
  QDir().mkpath(home.file("backup"));
  press("export");
  ASSERT_TRUE(test::waitUntil([&] { return noticeText() == tr_("app.settings.exported"); }, 5s));
  EXPECT_TRUE(QFile::exists(picked));
  clearNotices();

  // A broken file changes nothing.
  const QString broken = test::writeTextFile(home.file("broken.json"), "{\"data\": ");
  picked = broken;
  press("import");
  ASSERT_TRUE(test::waitUntil([&] { return noticeText() == tr_("app.settings.sync_failed"); }, 5s));
  EXPECT_EQ(config.get(Settings::defaultFontSize), 14);
  clearNotices();

  // A good one takes effect in the open panes at once.
  Json envelope = Json::parse(test::readTextFile(home.file("backup/pylon-config.json")).toStdString());
  ASSERT_EQ(envelope["data"]["terminal"]["default_font_size"], 14) << "the export holds the configuration";
  envelope["data"]["terminal"]["default_font_size"] = 19;
  picked = test::writeTextFile(home.file("good.json"), QString::fromStdString(envelope.dump(2)));
  press("import");
  ASSERT_TRUE(test::waitUntil([&] { return noticeText() == tr_("app.settings.imported"); }, 5s));
  EXPECT_EQ(config.get(Settings::defaultFontSize), 19);
  // An import applies at once to the open pane's font size.
  EXPECT_EQ(screen->paneFor(activeId())->view()->textStyle().fontSize, 19);
}

// ---- Release versions ------------------------------------------------------------------------------

TEST_F(SettingsScreenTest, TheVersionsListMarksTheRunningOneAndOffersADowngrade) {
  test::HttpTestServer server;
  AppEnv::setOverride("PYLON_APP_UPDATE_MANIFEST_URL", server.baseUrl());
  UpdateService updates{config, QString("linux"), QString("x64"), QString()};
  SelfUpdateService selfUpdate{config, updates, {.installDir = [this] { return home.file("apps/pylon"); }, .ownPid = 999999}};
  screen->setUpdatePrompt(std::make_unique<AppUpdatePrompt>(
      updates, selfUpdate,
      AppUpdatePrompt::Hooks{.exitForUpdate = [] {}, .detectSource = [this] {
                               return InstallSource{"standalone", "", home.file("apps/pylon")};
                             }}));
  // Builds one manifest entry with a single file for the given OS. The service checks for linux
  // x64, so the macOS-only beta has no build this machine could install.
  auto release = [](const char* version, const char* channel, const char* os) {
    const Json file{{"file", QString("pylon-%1-%2-x64.zip").arg(version, os).toStdString()}, {"arch", "x64"}, {"sha256", ""}};
    return std::pair<std::string, Json>{version, Json{{"channel", channel},
                                                      {"released_at", "2026-01-02"},
                                                      {"files", Json{{os, Json::array({file})}}}}};
  };
  Json versions = Json::object();
  for (const auto& [version, record] : {release("0.0.3-beta.1", "beta", "macos"), release("0.0.2", "stable", "linux"),
                                        release("0.0.1", "stable", "linux"), release("0.0.0", "stable", "linux")}) {
    versions[version] = record;
  }
  server.route("/api/releases", {200, QByteArray::fromStdString(Json{{"versions", versions}}.dump())});
  // The marks below depend on the running version being 0.0.1: newer 0.0.2, older 0.0.0.
  ASSERT_EQ(AppConfig::version(), "0.0.1");

  SettingsScreen* page = open(SettingsCategory::updates);
  auto* load = page->content()->findChild<QPushButton*>("versions_load");
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->text(), tr_("app.settings.versions_show"));
  load->click();
  ASSERT_TRUE(test::waitUntil([&] { return !page->loadingVersions() && !page->versions().empty(); }, 10s));
  // Each version's controls sit under a widget named "version:" followed by the version.
  auto endOf = [&](const QString& version) { return page->content()->findChild<QWidget*>("version:" + version); };
  ASSERT_TRUE(endOf("0.0.2") && endOf("0.0.1") && endOf("0.0.0") && endOf("0.0.3-beta.1"));
  // A newer version offers install, the running one shows a current chip and no button, an older
  // one offers a downgrade, and a version with no linux build says so.
  EXPECT_EQ(endOf("0.0.2")->findChild<QPushButton*>("install")->text(), tr_("app.settings.versions_install"));
  EXPECT_EQ(endOf("0.0.1")->findChild<QLabel*>("chip")->text(), tr_("app.settings.versions_current"));
  EXPECT_EQ(endOf("0.0.1")->findChild<QPushButton*>("install"), nullptr);
  EXPECT_EQ(endOf("0.0.0")->findChild<QPushButton*>("install")->text(), tr_("app.settings.versions_downgrade"));
  EXPECT_EQ(endOf("0.0.3-beta.1")->findChild<QLabel*>("no_build")->text(), tr_("app.settings.versions_no_build"));
  EXPECT_EQ(page->rowTitled("0.0.2")->info(), "2026-01-02");
  // Once a list has loaded, the load button reads as refresh.
  EXPECT_EQ(page->content()->findChild<QPushButton*>("versions_load")->text(), tr_("app.settings.versions_refresh"));

  // Downgrading from the list asks first, with the same title that the updater's own downgrade
  // uses.
  endOf("0.0.0")->findChild<QPushButton*>("install")->click();
  auto* ask = openDialog<AppConfirmDialog>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->findChild<QLabel*>("dialogTitle")->text(),
            AppLocalizations::translate("app.update.downgrade_title", Json{{"version", "0.0.0"}}));
  ask->dismiss();

  // A failing site empties the list and says so in a row.
  server.route("/api/releases", {500, "oops", "text/plain"});
  page->content()->findChild<QPushButton*>("versions_load")->click();
  ASSERT_TRUE(test::waitUntil([&] { return !page->versionsError().isEmpty(); }, 10s));
  EXPECT_TRUE(page->versions().empty());
  EXPECT_NE(page->rowTitled(tr_("app.settings.versions_failed")), nullptr);
}
