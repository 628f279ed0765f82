#pragma once

#include <QCoro/QCoroTask>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "dlg/ssh_dialog_services.h"
#include "models/app_settings.h"
#include "models/ssh_host.h"
#include "models/update_models.h"
#include "ui/app_state.h"
#include "widgets/settings_section.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pylon {

class AppUpdatePrompt;
class ConfigService;
class SshService;
class TerminalPreview;

// The categories of the sidebar, in its order.
enum class SettingsCategory { general, updates, terminal, appearance, shortcuts, ssh, advanced, about };

// The settings page, shown over the whole main window: a title bar with the search field, a
// sidebar of categories and, to its right, the rounded sections of the current category (or,
// while a search text is typed, every row whose title holds it, grouped by category).
//
// Every control writes its key at once and calls notifyChanged(): the window re-reads its
// settings and, 350 ms after the last change of a burst, one "saved" notice shows. A row that
// holds one key has a reset button that stores the key's default.
//
// Keyboard: the search field has the focus when the page opens; Up and Down in the sidebar (or
// in the search field) move between categories; Tab cycles through every control of the page;
// Escape clears a search, then closes the page.
class SettingsScreen : public QWidget, public AppState {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSavedNoticeDelay{350};

  // What the page reaches beyond itself; the window fills it, tests replace entries.
  struct Context {
    ConfigService* config = nullptr;
    SshService* ssh = nullptr;
    SshDialogServices sshDialogs;
    // The update flows (manual check, installing a listed version, the version list).
    std::function<AppUpdatePrompt&()> updatePrompt;
    // The window re-reads every setting (after each change).
    std::function<void()> reloadSettings;
    std::function<void(const SshHost& host)> connectSshHost;
    // The window takes the page away.
    std::function<void()> close;
    std::function<void()> showFeedback;
    std::function<void()> showShare;
    std::function<void()> visitWebsite;
    // The native save and open dialogs of export and import: a path, "" when cancelled.
    std::function<QString(QWidget* parent)> pickExportPath;
    std::function<QString(QWidget* parent)> pickImportPath;
    // Start at login follows the switch at once.
    std::function<void(bool enabled)> applyLaunchAtStartup;
  };

  SettingsScreen(Context context, SettingsCategory category, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  // The stored name of a category ("general", ...), and the category a name stands for.
  static QString categoryName(SettingsCategory category);
  static std::optional<SettingsCategory> parseCategory(const QString& name);
  static QString categoryLabel(SettingsCategory category);
  static QList<SettingsCategory> allCategories();
  // The category last shown ("window" / "settings_category"); general when none or unknown.
  static SettingsCategory readLastCategory(const ConfigService& config);

  Context& context() { return m_ctx; }
  SettingsCategory category() const { return m_category; }
  // Makes the category current, stores its name and redraws (a search keeps showing its
  // results until the field is emptied).
  void selectCategory(SettingsCategory category);
  QString searchText() const { return m_search; }

  // The sections of a category, as data.
  QList<SettingsSection> buildSections(SettingsCategory category);
  // What the page shows now: the search results or the current category's sections.
  QList<SettingsSection> contentSections();

  // After every change: the window re-reads its settings, the preview follows, and the saved
  // notice is (re)scheduled.
  void notifyChanged();
  // Stores the key's default, then as any change; the page redraws to show it.
  void onResetSetting(const QString& key, const QString& section);
  // Redraws the content from the state (keeps the scroll position and the focused control).
  void rebuild() override;
  // Closes the page (the window's close hook).
  void closeScreen();

  // The release versions list.
  QCoro::Task<void> loadVersions();
  const std::vector<ReleaseVersion>& versions() const { return m_versions; }
  bool loadingVersions() const { return m_loadingVersions; }
  const QString& versionsError() const { return m_versionsError; }

  // SSH: the keep-alive interval and default options dialogs, and the saved hosts.
  QCoro::Task<void> editKeepAliveInterval();
  QCoro::Task<void> editDefaultArgs();
  QCoro::Task<void> editHost(SshHost host);
  void removeHost(const SshHost& host);
  void connectHost(const SshHost& host);

  // Configuration export and import through the native file dialogs.
  QCoro::Task<void> exportSettings();
  QCoro::Task<void> importSettings();

  QLineEdit* searchField() const { return m_searchField; }
  QListWidget* sidebar() const { return m_sidebar; }
  QWidget* content() const { return m_content; }
  QToolButton* closeButton() const { return m_closeButton; }
  // The drawn rows now, in order; a row by its configuration key or by its title.
  QList<SettingRowView*> rowViews() const;
  const QList<SettingsSectionView*>& sectionViews() const { return m_sectionViews; }
  SettingRowView* rowView(const QString& key) const;
  SettingRowView* rowTitled(const QString& title) const;
  TerminalPreview* preview() const;
  bool savedNoticePending() const { return m_savedTimer.isActive(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildTitleBar();
  void buildSidebar();
  void applyChrome();
  void onSearchChanged();
  void moveCategory(int step);
  void showSavedNotice();
  void keepFocusVisible(QWidget* focused);

  // The categories' sections (settings_screen_sections.cpp).
  QList<SettingsSection> generalSections();
  QList<SettingsSection> updatesSections();
  QList<SettingsSection> terminalSections();
  QList<SettingsSection> appearanceSections();
  QList<SettingsSection> shortcutsSections();
  QList<SettingsSection> sshSections();
  QList<SettingsSection> advancedSections();
  QList<SettingsSection> aboutSections();
  SettingsSection versionsSection();
  QList<SettingRow> hostRows();

  // Rows and controls over declared settings.
  SettingRow keyRow(const char* titleKey, const char* infoKey, const SettingDecl& setting,
                    std::function<QWidget*(QWidget*)> control);
  SettingRow switchRow(const char* titleKey, const char* infoKey, const BoolSetting& setting,
                       std::function<void(bool)> after = {});
  SettingRow choiceRow(const char* titleKey, const char* infoKey, const ChoiceSetting& setting, const char* prefix,
                       std::function<void(const QString&)> after = {});
  SettingRow sliderRow(const char* titleKey, const char* infoKey, const IntSetting& setting);
  SettingRow textRow(const QString& title, const QString& text);

  Context m_ctx;
  SettingsCategory m_category;
  QString m_search;
  std::vector<ReleaseVersion> m_versions;
  bool m_loadingVersions = false;
  bool m_versionsLoaded = false;
  QString m_versionsError;
  QTimer m_savedTimer;

  QWidget* m_titleBar = nullptr;
  QLineEdit* m_searchField = nullptr;
  QToolButton* m_closeButton = nullptr;
  QListWidget* m_sidebar = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_contentLayout = nullptr;
  QList<SettingsSectionView*> m_sectionViews;  // drawn now, in order
  bool m_stylingChrome = false;
  bool m_selectingCategory = false;
};

}  // namespace pylon
