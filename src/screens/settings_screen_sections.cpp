// The settings page's categories, as sections of rows: each row names its key, its control and
// how it resets. Controls write their key at once and report the change.
#include <QLabel>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QProgressBar>
#include <QToolButton>

#include "config.h"
#include "dlg/app_update_prompt.h"
#include "localization/app_localizations.h"
#include "screens/settings_screen.h"
#include "screens/shortcut_bindings.h"
#include "services/config_service.h"
#include "services/ssh_service.h"
#include "services/update_service.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/ui_helpers.h"
#include "widgets/app_dropdown_button.h"
#include "widgets/app_slider.h"
#include "widgets/app_switch.h"
#include "widgets/ssh_host_row.h"
#include "widgets/terminal_preview.h"

namespace pylon {

namespace {

// Looks up a localized string, with optional variables such as {"n": seconds} for the keep-alive
// label.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
QString tr_(const char* key, const Json& vars) { return AppLocalizations::translate(QLatin1String(key), vars); }

// Small text in the secondary colour (a value shown as text, a channel name, a note).
QLabel* mutedText(const QString& text, QWidget* parent, bool small = false) {
  // The parent may be null; controlGroup later reparents such labels into its group.
  auto* label = new QLabel(text, parent);
  label->setFont(small ? AppTheme::smallFont() : AppTheme::bodyFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  label->setPalette(palette);
  return label;
}

// A key combination or a status as a small bordered chip.
QLabel* chip(const QString& text, QWidget* parent) {
  // The colours are copied from the theme current at creation, so a chip follows a theme change
  // only when the page redraws.
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("chip"));
  const AppTheme& theme = AppTheme::current();
  label->setStyleSheet(QStringLiteral("QLabel#chip { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                      " padding: 2px 8px; }")
                           .arg(AppTheme::cssColor(theme.onSurface), AppTheme::cssColor(theme.surfaceContainerLow),
                                AppTheme::cssColor(theme.outlineVariant)));
  return label;
}

// Several controls side by side at a row's end.
QWidget* controlGroup(QWidget* parent, const QList<QWidget*>& widgets) {
  // Every widget is reparented into the new group, so widgets created without a parent end up
  // owned by it.
  auto* group = new QWidget(parent);
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (QWidget* w : widgets) {
    w->setParent(group);
    layout->addWidget(w);
  }
  return group;
}

// The product name and version joined by one space, as in the Updates and About rows.
QString productVersionText() { return AppConfig::appName() + QLatin1Char(' ') + AppConfig::version(); }

// The title of an action in the list of shortcuts; the tab numbers share one row.
const char* shortcutTitleKey(ShortcutAction action) {
  // The tab 2 to 9 actions return null because they have no row of their own; the final return
  // handles a value outside the enum's named cases.
  switch (action) {
    case ShortcutAction::newTab: return "app.menu.new_tab";
    case ShortcutAction::closePane: return "app.terminal.close_pane";
    case ShortcutAction::goToTab1: return "app.shortcut.switch_tab";
    case ShortcutAction::zoomIn: return "app.menu.zoom_in";
    case ShortcutAction::zoomOut: return "app.menu.zoom_out";
    case ShortcutAction::zoomReset: return "app.menu.zoom_reset";
    case ShortcutAction::showSettings: return "app.shortcut.open_settings";
    case ShortcutAction::openFind: return "app.menu.find";
    case ShortcutAction::showTabJump: return "app.tab.jump_title";
    case ShortcutAction::connectHost: return "app.ssh.connect_title";
    case ShortcutAction::goToTab2:
    case ShortcutAction::goToTab3:
    case ShortcutAction::goToTab4:
    case ShortcutAction::goToTab5:
    case ShortcutAction::goToTab6:
    case ShortcutAction::goToTab7:
    case ShortcutAction::goToTab8:
    case ShortcutAction::goToTab9: return nullptr;
  }
  return nullptr;
}

// The order of the list: tabs and panes first, then zoom, then the rest.
constexpr ShortcutAction kShortcutOrder[] = {
    ShortcutAction::newTab,      ShortcutAction::closePane, ShortcutAction::goToTab1,    ShortcutAction::showTabJump,
    ShortcutAction::zoomIn,      ShortcutAction::zoomOut,   ShortcutAction::zoomReset,   ShortcutAction::openFind,
    ShortcutAction::connectHost, ShortcutAction::showSettings,
};

}  // namespace

// ---- Rows over declared settings --------------------------------------------------------------

SettingRow SettingsScreen::keyRow(const char* titleKey, const char* infoKey, const SettingDecl& setting,
                                  std::function<QWidget*(QWidget*)> control) {
  // Builds a row bound to one declared setting: its section and key name the row, and its reset
  // stores that key's default.
  SettingRow row;
  row.title = tr_(titleKey);
  row.info = infoKey ? tr_(infoKey) : QString();
  row.control = std::move(control);
  row.section = setting.sectionName();
  row.key = setting.keyName();
  // The key and section are copied into the reset lambda so it does not depend on the row object;
  // it captures this, so the row must not outlive the page.
  const QString key = row.key, section = row.section;
  row.onReset = [this, key, section] { onResetSetting(key, section); };
  return row;
}

SettingRow SettingsScreen::switchRow(const char* titleKey, const char* infoKey, const BoolSetting& setting,
                                     std::function<void(bool)> after) {
  // The controls keep a pointer to the declaration, so the setting passed in must outlive every
  // control built from this row.
  const BoolSetting* s = &setting;
  return keyRow(titleKey, infoKey, setting, [this, s, after](QWidget* parent) -> QWidget* {
    // Each build reads the stored value again, so a redraw after a reset shows the default.
    auto* toggle = new AppSwitch(m_ctx.config->get(*s), parent);
    toggle->setObjectName(s->keyName());
    toggle->setAccessibleName(s->keyName());
    // The order is to store the value, run the optional hook, then notify, so the hook's effect is
    // in place before the window re-reads its settings.
    connect(toggle, &AppSwitch::toggled, this, [this, s, after](bool on) {
      m_ctx.config->set(*s, on);
      if (after) after(on);
      notifyChanged();
    });
    return toggle;
  });
}

SettingRow SettingsScreen::choiceRow(const char* titleKey, const char* infoKey, const ChoiceSetting& setting,
                                     const char* prefix, std::function<void(const QString&)> after) {
  const ChoiceSetting* s = &setting;
  // The prefix is copied into a QString so the lambda does not keep the raw pointer.
  const QString keyPrefix = QLatin1String(prefix);
  return keyRow(titleKey, infoKey, setting, [this, s, keyPrefix, after](QWidget* parent) -> QWidget* {
    AppDropdownButton::Options options;
    // The stored word as it is: one that is no choice shows the fallback and stays stored.
    options.value = m_ctx.config->getText(*s);
    options.choices = s->choiceNames();
    options.keyPrefix = keyPrefix;
    options.fallback = QLatin1String(s->fallback);
    options.onChanged = [this, s, after](const QString& choice) {
      // The chosen word is stored as a JSON string.
      m_ctx.config->set(*s, toJson(choice));
      if (after) after(choice);
      notifyChanged();
    };
    auto* dropdown = new AppDropdownButton(options, parent);
    dropdown->setObjectName(s->keyName());
    return dropdown;
  });
}

SettingRow SettingsScreen::sliderRow(const char* titleKey, const char* infoKey, const IntSetting& setting) {
  const IntSetting* s = &setting;
  return keyRow(titleKey, infoKey, setting, [this, s](QWidget* parent) -> QWidget* {
    // The slider's range is the declaration's min and max narrowed to int, and it starts at the
    // stored value.
    auto* slider = new AppSlider(int(s->min), int(s->max), m_ctx.config->get(*s), parent);
    slider->setObjectName(s->keyName());
    slider->onChanged = [this, s](int value) {
      m_ctx.config->set(*s, value);
      notifyChanged();
    };
    return slider;
  });
}

// A read-only row with no key, so it has no reset button.
SettingRow SettingsScreen::textRow(const QString& title, const QString& text) {
  SettingRow row;
  row.title = title;
  row.control = [text](QWidget* parent) -> QWidget* { return mutedText(text, parent); };
  return row;
}

// ---- General ----------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::generalSections() {
  return {{tr_("app.settings.startup"),
           {
               switchRow("app.settings.restore_session", "app.settings.restore_session_info", Settings::restoreSession),
               choiceRow("app.settings.start_mode", "app.settings.start_mode_info", Settings::startMode,
                         "app.settings.start_mode_"),
               switchRow("app.settings.launch_at_startup", "app.settings.launch_at_startup_info",
                         Settings::launchAtStartup,
                         [this](bool on) {
                           // The hook is optional; when it is unset, only the stored switch
                           // changes.
                           if (m_ctx.applyLaunchAtStartup) m_ctx.applyLaunchAtStartup(on);
                         }),
               switchRow("app.settings.tray_enabled", "app.settings.tray_enabled_info", Settings::trayEnabled),
               switchRow("app.settings.global_hotkey", "app.settings.global_hotkey_info", Settings::globalHotkeyEnabled),
           }}};
}

// ---- Updates ----------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::updatesSections() {
  // A dropdown offering every whole number from the declaration's min to its max; with a min of 0
  // and a max of 3, the choices are "0", "1", "2" and "3", and "0" is labelled as none.
  SettingRow backups = keyRow(
      "app.settings.keep_backups", "app.settings.keep_backups_info", Settings::backupKeepCount,
      [this](QWidget* parent) -> QWidget* {
        AppDropdownButton::Options options;
        options.value = m_ctx.config->getText(Settings::backupKeepCount);
        for (qint64 n = Settings::backupKeepCount.min; n <= Settings::backupKeepCount.max; ++n) {
          options.choices << QString::number(n);
        }
        options.fallback = QString::number(Settings::backupKeepCount.fallback);
        // Only the label of "0" changes; the stored choice stays "0".
        options.labelFor = [](const QString& choice) {
          return choice == QLatin1String("0") ? tr_("app.settings.keep_backups_none") : choice;
        };
        options.onChanged = [this](const QString& choice) {
          // The choices are digit strings, so the conversion yields the integer that is stored.
          m_ctx.config->set(Settings::backupKeepCount, choice.toLongLong());
          notifyChanged();
        };
        auto* dropdown = new AppDropdownButton(options, parent);
        dropdown->setObjectName(Settings::backupKeepCount.keyName());
        return dropdown;
      });

  // An action row with no key, so it has no reset button.
  SettingRow check;
  check.title = tr_("app.settings.updates");
  check.control = [this](QWidget* parent) -> QWidget* {
    auto* button = makeButton(ButtonKind::outlined, QStringLiteral("update|cloud-download"),
                              tr_("app.settings.check_updates"), parent);
    button->setObjectName(QStringLiteral("check_updates"));
    connect(button, &QPushButton::clicked, this, [this] {
      // Opens the manual update check with the page as its parent; nothing happens without an
      // update prompt.
      if (m_ctx.updatePrompt) m_ctx.updatePrompt().runManualCheck(this);
    });
    return button;
  };

  return {
      {tr_("app.settings.updates"),
       {
           textRow(tr_("app.settings.version"), productVersionText()),
           choiceRow("app.settings.update_channel", "app.settings.update_channel_info", Settings::updateChannel,
                     "app.settings.channel_"),
           choiceRow("app.settings.update_frequency", "app.settings.update_frequency_info", Settings::updateFrequency,
                     "app.settings.update_"),
           backups,
           check,
       }},
      versionsSection(),
  };
}

// Always starts with a head row, then at most one error or "none" row, then one row for each
// listed version.
SettingsSection SettingsScreen::versionsSection() {
  SettingsSection section{tr_("app.settings.versions_available"), {}};
  SettingRow head;
  head.title = tr_("app.settings.versions_available");
  head.info = tr_("app.settings.versions_available_info");
  head.control = [this](QWidget* parent) -> QWidget* {
    // While loading, the head shows a busy bar in place of the button: a range of 0 to 0 makes
    // QProgressBar animate with no value.
    if (m_loadingVersions) {
      auto* spinner = new QProgressBar(parent);
      spinner->setObjectName(QStringLiteral("versions_loading"));
      spinner->setRange(0, 0);
      spinner->setTextVisible(false);
      spinner->setFixedSize(96, 6);
      return spinner;
    }
    auto* button = makeButton(ButtonKind::outlined, QStringLiteral("refresh"),
                              tr_(m_versionsLoaded ? "app.settings.versions_refresh" : "app.settings.versions_show"), parent);
    button->setObjectName(QStringLiteral("versions_load"));
    connect(button, &QPushButton::clicked, this, [this] { loadVersions(); });
    return button;
  };
  section.rows << head;

  // The error row wins; the "none" row shows only after a successful load that returned no
  // versions and while no new load is running.
  if (!m_versionsError.isEmpty()) {
    SettingRow error;
    error.title = m_versionsError;
    section.rows << error;
  } else if (m_versionsLoaded && m_versions.empty() && !m_loadingVersions) {
    SettingRow none;
    none.title = tr_("app.settings.versions_none");
    section.rows << none;
  }

  const QString running = AppConfig::version();
  for (const ReleaseVersion& version : m_versions) {
    SettingRow row;
    row.title = version.version;
    row.info = version.releasedAt;
    // Every version shows its channel, followed by a "current" chip when it matches the running
    // version, otherwise an install button when it is installable, otherwise a "no build" note.
    row.control = [this, version, running](QWidget* parent) -> QWidget* {
      QList<QWidget*> parts{mutedText(version.channel, nullptr, true)};
      if (version.version == running) {
        QLabel* current = chip(tr_("app.settings.versions_current"), nullptr);
        current->setObjectName(QStringLiteral("chip"));
        // The role property marks the current chip apart from other chips.
        current->setProperty("role", QStringLiteral("current"));
        parts << current;
      } else if (version.installable) {
        // When isNewerVersion(listed, running) holds, the button is outlined with the reset icon
        // and the downgrade label; otherwise it is filled with the install label.
        const bool older = UpdateService::isNewerVersion(version.version, running);
        auto* install = makeButton(older ? ButtonKind::outlined : ButtonKind::filled,
                                   older ? Icons::reset : QStringLiteral("update|cloud-download"),
                                   tr_(older ? "app.settings.versions_downgrade" : "app.settings.versions_install"));
        install->setObjectName(QStringLiteral("install"));
        connect(install, &QPushButton::clicked, this, [this, version] {
          if (m_ctx.updatePrompt) m_ctx.updatePrompt().installVersion(this, version);
        });
        parts << install;
      } else {
        QLabel* none = mutedText(tr_("app.settings.versions_no_build"), nullptr, true);
        none->setObjectName(QStringLiteral("no_build"));
        parts << none;
      }
      QWidget* group = controlGroup(parent, parts);
      // The name "version:" plus the version lets one version's controls be found among the rows.
      group->setObjectName(QStringLiteral("version:") + version.version);
      return group;
    };
    section.rows << row;
  }
  return section;
}

// ---- Terminal ---------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::terminalSections() {
  SettingRow scrollback = keyRow(
      "app.settings.scrollback", "app.settings.scrollback_info", Settings::scrollbackLines,
      [this](QWidget* parent) -> QWidget* {
        AppDropdownButton::Options options;
        options.value = m_ctx.config->getText(Settings::scrollbackLines);
        // Only the declaration's fixed list of values is offered, each as a digit string.
        for (qint64 n : Settings::scrollbackLines.choiceValues()) options.choices << QString::number(n);
        options.fallback = QString::number(Settings::scrollbackLines.fallback);
        options.onChanged = [this](const QString& choice) {
          m_ctx.config->set(Settings::scrollbackLines, choice.toLongLong());
          notifyChanged();
        };
        auto* dropdown = new AppDropdownButton(options, parent);
        dropdown->setObjectName(Settings::scrollbackLines.keyName());
        return dropdown;
      });
  return {{tr_("app.settings.terminal"),
           {
               sliderRow("app.settings.default_font_size", "app.settings.default_font_size_info",
                         Settings::defaultFontSize),
               sliderRow("app.settings.scrollbar_width", "app.settings.scrollbar_width_info", Settings::scrollbarWidth),
               scrollback,
               choiceRow("app.settings.close_confirmation", "app.settings.close_confirmation_info",
                         Settings::closeConfirmation, "app.settings.close_confirm_"),
               sliderRow("app.settings.goal_badge_opacity", "app.settings.goal_badge_opacity_info",
                         Settings::goalBadgeOpacity),
               sliderRow("app.settings.goal_badge_font_size", "app.settings.goal_badge_font_size_info",
                         Settings::goalBadgeFontSize),
               switchRow("app.settings.shell_integration", "app.settings.shell_integration_info",
                         Settings::shellIntegration),
           }}};
}

// ---- Appearance -------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::appearanceSections() {
  // The colour mode is a word ("full" or "mono") shown as a switch.
  SettingRow mono = keyRow("app.menu.color_mono", "app.settings.monochrome_info", Settings::colorMode,
                           [this](QWidget* parent) -> QWidget* {
                             // Only the exact word "mono" shows the switch on; any other stored
                             // word shows it off.
                             const bool on = m_ctx.config->get(Settings::colorMode) == QLatin1String("mono");
                             auto* toggle = new AppSwitch(on, parent);
                             toggle->setObjectName(Settings::colorMode.keyName());
                             connect(toggle, &AppSwitch::toggled, this, [this](bool mono) {
                               // Turning the switch writes back one of the two words "mono" or
                               // "full".
                               m_ctx.config->set(Settings::colorMode, mono ? "mono" : "full");
                               notifyChanged();
                             });
                             return toggle;
                           });
  SettingRow preview;
  preview.title = tr_("app.settings.preview");
  // Wide rows give the control the full width of the row.
  preview.wide = true;
  preview.control = [this](QWidget* parent) -> QWidget* {
    // Inset like the other rows' controls on the right, where they keep room for a reset.
    auto* frame = new QWidget(parent);
    auto* layout = new QHBoxLayout(frame);
    // The right margin of 8 keeps the preview in line with controls that leave room for a reset
    // button.
    layout->setContentsMargins(0, 4, 8, 4);
    auto* shown = new TerminalPreview(frame);
    // The preview is built from the stored values at each redraw, with the font size clamped to
    // the range 6 to 48; a stored 60 is previewed at 48.
    shown->apply(std::clamp(double(m_ctx.config->get(Settings::defaultFontSize)), 6.0, 48.0),
                 m_ctx.config->get(Settings::colorMode) == QLatin1String("mono"));
    layout->addWidget(shown);
    return frame;
  };
  return {
      {tr_("app.settings.theme"),
       {choiceRow("app.settings.theme_mode", "app.settings.theme_mode_info", Settings::themeMode, "app.settings.theme_",
                  [](const QString& mode) { AppTheme::applyMode(Utils::parseThemeMode(toJson(mode))); })}},
      {tr_("app.settings.terminal_colors"),
       {
           mono,
           switchRow("app.settings.focus_highlight", "app.settings.focus_highlight_info", Settings::focusHighlight),
           switchRow("app.settings.focus_follows_mouse", "app.settings.focus_follows_mouse_info",
                     Settings::focusFollowsMouse),
           switchRow("app.settings.dim_inactive_panes", "app.settings.dim_inactive_panes_info", Settings::dimInactivePanes),
           switchRow("app.terminal.show_toolbar", "app.settings.toolbar_info", Settings::showToolbar),
           switchRow("app.settings.copy_on_select", "app.settings.copy_on_select_info", Settings::copyOnSelect),
       }},
      {tr_("app.settings.preview"), {preview}},
  };
}

// ---- Shortcuts --------------------------------------------------------------------------------

// Made from the window's shortcut table as this system has it, so the list cannot drift from
// the keys that work.
QList<SettingsSection> SettingsScreen::shortcutsSections() {
  SettingsSection section{tr_("app.settings.shortcuts_keyboard"), {}};
  for (ShortcutAction action : kShortcutOrder) {
    const char* titleKey = shortcutTitleKey(action);
    const std::optional<KeyCombo> combo = ShortcutBindings::displayCombo(action);
    // Actions without a title, or without a key combination on this system, get no row.
    if (!titleKey || !combo) continue;
    QString keys = ShortcutBindings::displayText(*combo);
    if (action == ShortcutAction::goToTab1) {
      // One row for the nine tab numbers: "…9" after the first one.
      if (const auto last = ShortcutBindings::displayCombo(ShortcutAction::goToTab9)) {
        // Only the key of the last combination is appended, with no modifiers: "Ctrl+1" becomes
        // "Ctrl+1…9".
        keys += QString::fromUtf8("\u2026") + QKeySequence(last->key).toString(QKeySequence::NativeText);
      }
    }
    SettingRow row;
    row.title = tr_(titleKey);
    // The combination is shown as a chip in a 13 px body font.
    row.control = [keys](QWidget* parent) -> QWidget* {
      QLabel* label = chip(keys, parent);
      QFont font = AppTheme::bodyFont();
      font.setPixelSize(13);
      label->setFont(font);
      return label;
    };
    section.rows << row;
  }
  return {section};
}

// ---- SSH --------------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::sshSections() {
  SettingRow interval = keyRow(
      "app.ssh.keep_alive_interval", "app.ssh.keep_alive_interval_info", Settings::sshKeepAliveInterval,
      [this](QWidget* parent) -> QWidget* {
        // The button's text is the localized "seconds" string for the stored interval; a click
        // opens the edit dialog.
        const QString seconds = tr_("app.ssh.seconds", Json{{"n", m_ctx.config->get(Settings::sshKeepAliveInterval)}});
        auto* button = makeButton(ButtonKind::outlined, QString(), seconds, parent);
        button->setObjectName(Settings::sshKeepAliveInterval.keyName());
        connect(button, &QPushButton::clicked, this, [this] { editKeepAliveInterval(); });
        return button;
      });
  SettingRow defaults = keyRow(
      "app.ssh.default_args", "app.ssh.default_args_info", Settings::sshDefaultArgs, [this](QWidget* parent) -> QWidget* {
        const QString args = m_ctx.config->get(Settings::sshDefaultArgs);
        auto* button = makeButton(ButtonKind::outlined, QString(), QString(), parent);
        button->setObjectName(Settings::sshDefaultArgs.keyName());
        button->setMaximumWidth(240);
        const QString text = args.isEmpty() ? tr_("app.ssh.default_args_set") : args;
        // Long options are cut with an ellipsis; the whole text is the tooltip.
        button->setText(button->fontMetrics().elidedText(text, Qt::ElideRight, 240 - 34));
        if (!args.isEmpty()) button->setToolTip(args);
        connect(button, &QPushButton::clicked, this, [this] { editDefaultArgs(); });
        return button;
      });
  SettingsSection hosts{tr_("app.ssh.hosts"), hostRows()};
  SettingRow add;
  // The last row reads "no hosts" when none are saved, and "add" otherwise.
  add.title = tr_(hosts.rows.isEmpty() ? "app.ssh.no_hosts" : "app.ssh.add");
  add.info = tr_("app.ssh.hosts_info");
  add.control = [this](QWidget* parent) -> QWidget* {
    auto* button = makeButton(ButtonKind::outlined, QStringLiteral("plus"), tr_("app.ssh.add"), parent);
    button->setObjectName(QStringLiteral("add_host"));
    // An empty SshHost opens the dialog for a new host.
    connect(button, &QPushButton::clicked, this, [this] { editHost(SshHost{}); });
    return button;
  };
  hosts.rows << add;
  return {
      {tr_("app.ssh.options"),
       {switchRow("app.ssh.keep_alive", "app.ssh.keep_alive_info", Settings::sshKeepAlive), interval, defaults}},
      hosts,
  };
}

QList<SettingRow> SettingsScreen::hostRows() {
  QList<SettingRow> rows;
  // The handlers outlive this call inside the host row widgets, so they reach the page only
  // through a guarded pointer.
  QPointer<SettingsScreen> self(this);
  SshHostRow::Handlers handlers;
  handlers.connect = [self](const SshHost& host) {
    if (self) self->connectHost(host);
  };
  handlers.edit = [self](const SshHost& host) {
    if (self) self->editHost(host);
  };
  handlers.remove = [self](const SshHost& host) {
    // After the button's own click handling: the row goes with the redraw.
    QTimer::singleShot(0, self, [self, host] {
      if (self) self->removeHost(host);
    });
  };
  // One wide row for each saved host, in the order the service returns them.
  for (const SshHost& host : m_ctx.ssh->getHosts()) {
    SettingRow row;
    row.title = host.label();
    row.wide = true;
    row.control = [host, handlers](QWidget* parent) -> QWidget* {
      auto* view = new SshHostRow(host, handlers, parent);
      // The row's tool buttons take Tab focus, so the page's Tab cycle reaches them.
      for (QToolButton* button : view->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::StrongFocus);
      return view;
    };
    rows << row;
  }
  return rows;
}

// ---- Advanced ---------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::advancedSections() {
  SettingRow sync;
  sync.title = tr_("app.settings.import_export");
  sync.info = tr_("app.settings.import_export_info");
  sync.control = [this](QWidget* parent) -> QWidget* {
    // Both buttons are made without a parent; controlGroup takes them over.
    auto* exportButton = makeButton(ButtonKind::outlined, QStringLiteral("export|upload"), tr_("app.settings.export"));
    exportButton->setObjectName(QStringLiteral("export"));
    connect(exportButton, &QPushButton::clicked, this, [this] { exportSettings(); });
    auto* importButton = makeButton(ButtonKind::outlined, QStringLiteral("import|download"), tr_("app.settings.import"));
    importButton->setObjectName(QStringLiteral("import"));
    connect(importButton, &QPushButton::clicked, this, [this] { importSettings(); });
    return controlGroup(parent, {exportButton, importButton});
  };
  return {
      {tr_("app.settings.security"),
       {switchRow("app.settings.allow_self_signed", "app.settings.allow_self_signed_info", Settings::allowSelfSignedSsl)}},
      {tr_("app.settings.config"), {sync}},
  };
}

// ---- About ------------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::aboutSections() {
  // A button row bound to one of the context's hooks through a pointer to member;
  // &Context::showShare, for example, calls m_ctx.showShare when it is set and does nothing when
  // it is unset.
  auto buttonRow = [this](const QString& title, ButtonKind kind, const QString& icon, const QString& label,
                          const char* name, std::function<void()> Context::*hook) {
    SettingRow row;
    row.title = title;
    row.control = [this, kind, icon, label, name, hook](QWidget* parent) -> QWidget* {
      auto* button = makeButton(kind, icon, label, parent);
      button->setObjectName(QLatin1String(name));
      connect(button, &QPushButton::clicked, this, [this, hook] {
        if (m_ctx.*hook) (m_ctx.*hook)();
      });
      return button;
    };
    return row;
  };
  return {{tr_("app.settings.about"),
           {
               textRow(tr_("app.settings.version"), productVersionText()),
               textRow(tr_("app.settings.author"), AppConfig::authorCredit()),
               buttonRow(tr_("app.settings.website"), ButtonKind::text, Icons::openInNew, AppConfig::productUrl(),
                         "website", &Context::visitWebsite),
               buttonRow(tr_("app.menu.help.feedback"), ButtonKind::outlined, QStringLiteral("message-text-outline"),
                         tr_("app.common.submit"), "feedback", &Context::showFeedback),
               buttonRow(tr_("app.share.title"), ButtonKind::outlined, QStringLiteral("share-variant"),
                         tr_("app.menu.help.share"), "share", &Context::showShare),
           }}};
}

}  // namespace pylon
