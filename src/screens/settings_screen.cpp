/*
 * A settings page with a title bar (title, search field, close button), a sidebar of categories
 * and a scrolling content column. The fixed kCategories table is ordered like SettingsCategory, so
 * a category's integer value is also its table index and its sidebar row. rebuild() throws the
 * section views away and makes them again, either for the current category or, while search text
 * is set, for matching rows across all categories, and keeps the scroll position and the focused
 * row. Each change goes through notifyChanged(), which reloads, refreshes the preview and restarts
 * the saved-notice timer.
 */
#include "screens/settings_screen.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "localization/app_localizations.h"
#include "services/config_service.h"
#include "services/startup_service.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/notices.h"
#include "ui/ui_helpers.h"
#include "widgets/terminal_preview.h"

namespace pylon {

namespace {

QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

// Height of the title bar; paintEvent uses it for the same strip.
constexpr int kTitleBarHeight = 56;
// Width of the sidebar; paintEvent draws its background and divider at this width.
constexpr int kSidebarWidth = 200;
constexpr int kSearchWidth = 260;
constexpr int kContentMaxWidth = 760;

// Room for the window's own buttons, which macOS draws over a window without a title bar;
// elsewhere the desktop draws them in its own frame.
#ifdef Q_OS_MACOS
constexpr int kWindowButtonsGap = 78;
#else
constexpr int kWindowButtonsGap = 0;
#endif

// name is the id stored in the config and read back by parseCategory; label is a translation key;
// icon holds the icon names.
struct CategoryInfo {
  SettingsCategory category;
  const char* name;
  const char* label;
  const char* icon;
};

// The order must follow SettingsCategory's values: infoOf, the sidebar rows and moveCategory all
// index this table by the enum's integer value.
constexpr CategoryInfo kCategories[] = {
    {SettingsCategory::general, "general", "app.settings.general", "tune"},
    {SettingsCategory::updates, "updates", "app.settings.updates", "update|cloud-download"},
    {SettingsCategory::terminal, "terminal", "app.settings.terminal", "console"},
    {SettingsCategory::appearance, "appearance", "app.settings.appearance", "palette"},
    {SettingsCategory::shortcuts, "shortcuts", "app.settings.shortcuts", "keyboard"},
    {SettingsCategory::ssh, "ssh", "app.settings.ssh", "server"},
    {SettingsCategory::advanced, "advanced", "app.settings.advanced", "wrench"},
    {SettingsCategory::about, "about", "app.settings.about", "information-outline"},
};

// Indexes by the enum's integer value, so it relies on the table order.
const CategoryInfo& infoOf(SettingsCategory category) { return kCategories[static_cast<int>(category)]; }

// Suggests pylon-config.json in the home folder; a cancelled dialog returns an empty string.
QString defaultExportPath(QWidget* parent) {
  const QString suggested = QDir::home().filePath(QStringLiteral("pylon-config.json"));
  return QFileDialog::getSaveFileName(parent, tr_("app.settings.export"), suggested, QStringLiteral("JSON (*.json)"));
}

QString defaultImportPath(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, tr_("app.settings.import"), QDir::homePath(), QStringLiteral("JSON (*.json)"));
}

}  // namespace

// ---- Categories -------------------------------------------------------------------------------

QString SettingsScreen::categoryName(SettingsCategory category) { return QLatin1String(infoOf(category).name); }

QString SettingsScreen::categoryLabel(SettingsCategory category) { return tr_(infoOf(category).label); }

// Exact, case-sensitive match on the stored name; an unknown name gives nullopt.
std::optional<SettingsCategory> SettingsScreen::parseCategory(const QString& name) {
  for (const CategoryInfo& info : kCategories) {
    if (name == QLatin1String(info.name)) return info.category;
  }
  return std::nullopt;
}

QList<SettingsCategory> SettingsScreen::allCategories() {
  QList<SettingsCategory> all;
  for (const CategoryInfo& info : kCategories) all << info.category;
  return all;
}

SettingsCategory SettingsScreen::readLastCategory(const ConfigService& config) {
  // A missing or unknown stored name falls back to General.
  return parseCategory(config.get(Settings::settingsCategory)).value_or(SettingsCategory::general);
}

// ---- The page ---------------------------------------------------------------------------------

SettingsScreen::SettingsScreen(Context context, SettingsCategory category, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)), m_category(category) {
  setObjectName(QStringLiteral("settings_screen"));
  setAttribute(Qt::WA_StyledBackground, false);
  // Each hook is only defaulted when the caller gave none, so a caller can replace the file
  // dialogs or the start-up service.
  if (!m_ctx.pickExportPath) m_ctx.pickExportPath = defaultExportPath;
  if (!m_ctx.pickImportPath) m_ctx.pickImportPath = defaultImportPath;
  if (!m_ctx.applyLaunchAtStartup) m_ctx.applyLaunchAtStartup = [](bool on) { StartupService::instance().apply(on); };

  // Single-shot and restarted on each change by notifyChanged(), so a burst of changes gives one
  // notice, kSavedNoticeDelay after the last.
  m_savedTimer.setSingleShot(true);
  m_savedTimer.setInterval(kSavedNoticeDelay);
  connect(&m_savedTimer, &QTimer::timeout, this, &SettingsScreen::showSavedNotice);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildTitleBar());
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  buildSidebar();
  body->addWidget(m_sidebar);

  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("settings_scroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->viewport()->setAutoFillBackground(false);
  Utils::buildScrollbar(m_scroll->verticalScrollBar(), 10);
  auto* page = new QWidget();
  page->setAutoFillBackground(false);
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(32, 24, 32, 32);
  m_content = new QWidget(page);
  m_content->setObjectName(QStringLiteral("settings_content"));
  // The content is capped at kContentMaxWidth; the zero-factor stretch after it takes the rest of
  // a wide window.
  m_content->setMaximumWidth(kContentMaxWidth);
  m_contentLayout = new QVBoxLayout(m_content);
  m_contentLayout->setContentsMargins(0, 0, 0, 0);
  m_contentLayout->setSpacing(28);
  pageLayout->addWidget(m_content, 1);
  pageLayout->addStretch(0);
  m_scroll->setWidget(page);
  body->addWidget(m_scroll, 1);
  layout->addLayout(body, 1);

  // Called for every focus change in the application; keepFocusVisible() ignores widgets outside
  // the content.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusVisible(now); });
  applyChrome();
  rebuild();
}

// Stops a pending saved notice so it does not show once the page is gone.
SettingsScreen::~SettingsScreen() { m_savedTimer.stop(); }

QWidget* SettingsScreen::buildTitleBar() {
  m_titleBar = new QWidget(this);
  m_titleBar->setObjectName(QStringLiteral("settings_title_bar"));
  m_titleBar->setFixedHeight(kTitleBarHeight);
  // The filter lets a press on the title bar move the window.
  m_titleBar->installEventFilter(this);
  auto* row = new QHBoxLayout(m_titleBar);
  // On macOS the title starts 98 pixels in, past the window's buttons; elsewhere 20.
  row->setContentsMargins(kWindowButtonsGap + 20, 0, 12, 0);
  row->setSpacing(12);
  auto* title = new QLabel(tr_("app.settings.title"), m_titleBar);
  title->setObjectName(QStringLiteral("settings_title"));
  QFont font = AppTheme::bodyFont();
  font.setPixelSize(18);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  row->addWidget(title);
  row->addStretch(1);

  m_searchField = new QLineEdit(m_titleBar);
  m_searchField->setObjectName(QStringLiteral("settings_search"));
  m_searchField->setPlaceholderText(tr_("app.settings.search"));
  m_searchField->setFixedWidth(kSearchWidth);
  m_searchField->setClearButtonEnabled(true);
  m_searchField->addAction(Utils::getIcon(Icons::search, 18), QLineEdit::LeadingPosition);
  // The filter takes Escape and Up/Down before the line edit handles them.
  m_searchField->installEventFilter(this);
  connect(m_searchField, &QLineEdit::textChanged, this, &SettingsScreen::onSearchChanged);
  row->addWidget(m_searchField);

  m_closeButton = makeIconButton(Icons::close, tr_("app.common.close"), 20, m_titleBar);
  m_closeButton->setObjectName(QStringLiteral("settings_close"));
  m_closeButton->setFocusPolicy(Qt::StrongFocus);
  m_closeButton->setFixedSize(32, 32);
  connect(m_closeButton, &QToolButton::clicked, this, &SettingsScreen::closeScreen);
  row->addWidget(m_closeButton);
  return m_titleBar;
}

void SettingsScreen::buildSidebar() {
  m_sidebar = new QListWidget(this);
  m_sidebar->setObjectName(QStringLiteral("settings_sidebar"));
  m_sidebar->setFixedWidth(kSidebarWidth);
  m_sidebar->setFrameShape(QFrame::NoFrame);
  m_sidebar->setIconSize(QSize(20, 20));
  m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_sidebar->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_sidebar->setFocusPolicy(Qt::StrongFocus);
  m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
  m_sidebar->setUniformItemSizes(true);
  for (const CategoryInfo& info : kCategories) {
    auto* item = new QListWidgetItem(tr_(info.label), m_sidebar);
    item->setData(Qt::UserRole, QLatin1String(info.name));
    item->setSizeHint(QSize(kSidebarWidth - 24, 38));
  }
  // The first selected row is the category's integer value.
  m_sidebar->setCurrentRow(static_cast<int>(m_category));
  connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
    // Rows outside the table, such as -1 when nothing is selected, are ignored. So is a change
    // that selectCategory() makes itself, which it marks with m_selectingCategory.
    if (row < 0 || row >= int(std::size(kCategories)) || m_selectingCategory) return;
    selectCategory(kCategories[row].category);
  });
}

// Colours of the title bar, the sidebar and its icons; again whenever the theme changes.
void SettingsScreen::applyChrome() {
  // changeEvent() skips palette changes while this flag is set, so the styling done here does not
  // start another pass.
  if (m_stylingChrome) return;
  m_stylingChrome = true;
  const AppTheme& theme = AppTheme::current();
  const QString css = [](const QColor& c) { return AppTheme::cssColor(c); }(theme.onSurface);
  QColor hover = theme.onSurface;
  hover.setAlpha(16);
  QColor selected = theme.isDark ? theme.surfaceContainerHighest : theme.surfaceContainerHighest;
  m_sidebar->setStyleSheet(
      QStringLiteral("QListWidget { background: transparent; border: none; outline: none; padding: 12px 10px; }"
                     "QListWidget::item { color: %1; padding: 0 10px; border-radius: 8px; margin: 1px 0;"
                     " border: 2px solid transparent; }"
                     "QListWidget::item:hover { background: %2; }"
                     "QListWidget::item:selected { background: %3; color: %1; }"
                     "QListWidget::item:selected:focus { border: 2px solid %4; }")
          .arg(css, AppTheme::cssColor(hover), AppTheme::cssColor(selected), AppTheme::cssColor(theme.colors.info)));
  QFont font = AppTheme::bodyFont();
  for (int i = 0; i < m_sidebar->count(); ++i) {
    QListWidgetItem* item = m_sidebar->item(i);
    // Icons are tinted for the current theme and matched to rows by index, so the rows must stay
    // in table order.
    item->setIcon(Utils::getIcon(QLatin1String(kCategories[i].icon), 20, theme.onSurfaceVariant));
    item->setFont(font);
  }
  // Action 0 is the leading search icon added in buildTitleBar().
  m_searchField->actions().value(0)->setIcon(Utils::getIcon(Icons::search, 18, theme.onSurfaceVariant));
  m_closeButton->setIcon(Utils::getIcon(Icons::close, 20, theme.onSurfaceVariant));
  update();
  m_stylingChrome = false;
}

void SettingsScreen::paintEvent(QPaintEvent*) {
  const AppTheme& theme = AppTheme::current();
  QPainter p(this);
  p.fillRect(rect(), theme.surface);
  // The sidebar strip starts under the title bar and runs to the bottom; the title bar is filled
  // after it, across the full width.
  const QRect sidebar(0, kTitleBarHeight, kSidebarWidth, height() - kTitleBarHeight);
  p.fillRect(sidebar, theme.surfaceContainerLow);
  p.fillRect(QRect(0, 0, width(), kTitleBarHeight), theme.surfaceContainerLow);
  // One-pixel dividers: under the title bar, and down the sidebar's right edge.
  p.fillRect(QRect(0, kTitleBarHeight - 1, width(), 1), theme.outlineVariant);
  p.fillRect(QRect(kSidebarWidth - 1, kTitleBarHeight, 1, height() - kTitleBarHeight), theme.outlineVariant);
}

void SettingsScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && !m_stylingChrome) {
    // The theme changed: the chrome and the rows' baked icon colours follow.
    applyChrome();
    // Deferred to the next turn of the event loop, so the rows are rebuilt after the palette
    // change has been delivered.
    QTimer::singleShot(0, this, [this] { rebuild(); });
  }
}

// ---- Content ----------------------------------------------------------------------------------

QList<SettingsSection> SettingsScreen::buildSections(SettingsCategory category) {
  switch (category) {
    case SettingsCategory::general: return generalSections();
    case SettingsCategory::updates: return updatesSections();
    case SettingsCategory::terminal: return terminalSections();
    case SettingsCategory::appearance: return appearanceSections();
    case SettingsCategory::shortcuts: return shortcutsSections();
    case SettingsCategory::ssh: return sshSections();
    case SettingsCategory::advanced: return advancedSections();
    case SettingsCategory::about: return aboutSections();
  }
  // Reached only for a value outside the enum; rebuild() shows an empty list as the "coming soon"
  // label.
  return {};
}

// With a search, every category is scanned and rows whose title contains the text, ignoring case,
// are gathered into one section per category, named by the category's label. For example, two
// matching rows in one category and none elsewhere give one section holding those two rows.
QList<SettingsSection> SettingsScreen::contentSections() {
  if (m_search.isEmpty()) return buildSections(m_category);
  QList<SettingsSection> results;
  for (const CategoryInfo& info : kCategories) {
    SettingsSection matches{tr_(info.label), {}};
    for (const SettingsSection& section : buildSections(info.category)) {
      for (const SettingRow& row : section.rows) {
        if (row.title.contains(m_search, Qt::CaseInsensitive)) matches.rows << row;
      }
    }
    if (!matches.rows.isEmpty()) results << matches;
  }
  return results;
}

void SettingsScreen::rebuild() {
  // What to give back after the redraw: the scroll position and the focused control's row.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  QString focusedRow;
  bool focusedReset = false;
  // The focused row is remembered by its title, so if two rows share a title the first one gets
  // the focus back.
  if (QWidget* focused = window()->focusWidget(); focused && m_content->isAncestorOf(focused)) {
    for (QWidget* w = focused; w && w != m_content; w = w->parentWidget()) {
      if (auto* row = qobject_cast<SettingRowView*>(w)) {
        focusedRow = row->title();
        focusedReset = focused == row->resetButton();
        break;
      }
    }
    // The focus leaves the rows that go; it comes back below when the row is drawn again.
    m_scroll->setFocus(Qt::OtherFocusReason);
  }

  Utils::clearLayout(m_contentLayout);
  m_sectionViews.clear();
  const QList<SettingsSection> sections = contentSections();
  if (sections.isEmpty()) {
    auto* empty = new QLabel(tr_("app.settings.coming_soon"), m_content);
    empty->setObjectName(QStringLiteral("coming_soon"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setFont(AppTheme::bodyFont());
    QPalette palette = empty->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
    empty->setPalette(palette);
    // The empty label is at least 200 pixels high, or the viewport height less 80 if that is more.
    empty->setMinimumHeight(qMax(200, m_scroll->viewport()->height() - 80));
    m_contentLayout->addWidget(empty);
  }
  for (const SettingsSection& section : sections) {
    auto* view = new SettingsSectionView(section, m_content);
    m_contentLayout->addWidget(view);
    m_sectionViews << view;
  }
  // The stretch keeps the sections at the top of a tall viewport.
  m_contentLayout->addStretch(1);

  if (!focusedRow.isEmpty()) {
    if (SettingRowView* row = rowTitled(focusedRow)) {
      // The reset button gets the focus back only if it had it and the row still has one;
      // otherwise the row's control does.
      QWidget* target = focusedReset && row->resetButton() ? row->resetButton() : row->control();
      if (target && target->focusPolicy() != Qt::NoFocus) target->setFocus(Qt::OtherFocusReason);
    }
  }
  // The sizes are updated first, so the scroll bar's range fits the new content before the old
  // position is restored; the scroll bar clamps a value beyond its range.
  m_content->adjustSize();
  m_scroll->widget()->adjustSize();
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

QList<SettingRowView*> SettingsScreen::rowViews() const {
  QList<SettingRowView*> rows;
  for (SettingsSectionView* section : m_sectionViews) rows += section->rows();
  return rows;
}

SettingRowView* SettingsScreen::rowView(const QString& key) const {
  for (SettingRowView* row : rowViews()) {
    if (row->key() == key) return row;
  }
  return nullptr;
}

SettingRowView* SettingsScreen::rowTitled(const QString& title) const {
  for (SettingRowView* row : rowViews()) {
    if (row->title() == title) return row;
  }
  return nullptr;
}

// Returns the first terminal preview among the shown sections, or null when the page has none.
TerminalPreview* SettingsScreen::preview() const {
  for (SettingsSectionView* section : m_sectionViews) {
    if (auto* preview = section->findChild<TerminalPreview*>()) return preview;
  }
  return nullptr;
}

void SettingsScreen::selectCategory(SettingsCategory category) {
  m_category = category;
  // Stored even while a search is shown, so the page opens on this category next time.
  m_ctx.config->set(Settings::settingsCategory, toJson(categoryName(category)));
  if (m_sidebar->currentRow() != static_cast<int>(category)) {
    m_selectingCategory = true;
    m_sidebar->setCurrentRow(static_cast<int>(category));
    m_selectingCategory = false;
  }
  if (!m_search.isEmpty()) return;  // the results stay until the field is emptied
  // Set to 0 before rebuild() so that rebuild saves and restores 0, and again after, once the new
  // content is laid out.
  m_scroll->verticalScrollBar()->setValue(0);
  rebuild();
  m_scroll->verticalScrollBar()->setValue(0);
}

void SettingsScreen::onSearchChanged() {
  // Trimmed, so text of only spaces counts as empty and brings back the category view.
  const QString text = m_searchField->text().trimmed();
  if (text == m_search) return;
  m_search = text;
  rebuild();
  m_scroll->verticalScrollBar()->setValue(0);
}

void SettingsScreen::moveCategory(int step) {
  // Clamped, without wrapping: Up on the first category or Down on the last does nothing.
  const int next = std::clamp(static_cast<int>(m_category) + step, 0, int(std::size(kCategories)) - 1);
  if (next != static_cast<int>(m_category)) selectCategory(kCategories[next].category);
}

// ---- Changes ----------------------------------------------------------------------------------

void SettingsScreen::notifyChanged() {
  if (m_ctx.reloadSettings) m_ctx.reloadSettings();
  if (TerminalPreview* shown = preview()) {
    // The font size is clamped to 6–48 points, so a stored 60 previews at 48; the preview is mono
    // when the colour mode is "mono".
    shown->apply(std::clamp(double(m_ctx.config->get(Settings::defaultFontSize)), 6.0, 48.0),
                 m_ctx.config->get(Settings::colorMode) == QLatin1String("mono"));
  }
  m_savedTimer.start();
}

void SettingsScreen::onResetSetting(const QString& key, const QString& section) {
  // Puts the key back to its default in the given section of the config before the usual change
  // handling.
  m_ctx.config->resetSectionValue(key, section);
  notifyChanged();
  // Later: the reset button that asked is part of what is redrawn.
  QTimer::singleShot(0, this, [this] { rebuild(); });
}

void SettingsScreen::showSavedNotice() { Utils::showSuccessMessage(tr_("app.settings.saved")); }

void SettingsScreen::closeScreen() {
  // A pending saved notice is cancelled before the close hook runs.
  m_savedTimer.stop();
  if (m_ctx.close) m_ctx.close();
}

// ---- Keyboard and pointer ---------------------------------------------------------------------

void SettingsScreen::keyPressEvent(QKeyEvent* event) {
  // Escape without modifiers first clears a non-empty search and puts the focus back in the field;
  // a second Escape closes the page.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (!m_searchField->text().isEmpty()) {
      m_searchField->clear();
      m_searchField->setFocus(Qt::ShortcutFocusReason);
    } else {
      closeScreen();
    }
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_searchField && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Routed to keyPressEvent() so Escape works the same while typing.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      keyPressEvent(key);
      return true;
    }
    // Up and Down without modifiers move between categories and never reach the line edit.
    if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      moveCategory(key->key() == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  if (watched == m_titleBar && event->type() == QEvent::MouseButtonPress) {
    // The title bar moves the window, as the window's own title bar would.
    const auto* press = static_cast<QMouseEvent*>(event);
    // startSystemMove() needs a native window; without one the press is passed on.
    if (press->button() == Qt::LeftButton && window()->windowHandle()) {
      window()->windowHandle()->startSystemMove();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Tab and Shift+Tab go round the page's own controls only (the window's panes lie beneath).
bool SettingsScreen::focusNextPrevChild(bool next) {
  QWidget* start = window()->focusWidget();
  // When the focus is outside the page, the walk starts from the search field.
  if (!start || !isAncestorOf(start)) start = m_searchField;
  QWidget* w = start;
  // The guard bounds the walk in case the focus chain never comes back to the start.
  for (int guard = 0; guard < 10000; ++guard) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == start) break;
    // Widgets with a focus proxy are passed over, as are hidden, disabled or non-Tab-focusable
    // ones.
    if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        !w->focusProxy()) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // True even when no widget qualifies, so Tab never moves the focus out of the page.
  return true;
}

void SettingsScreen::keepFocusVisible(QWidget* focused) {
  if (!focused || !m_content->isAncestorOf(focused)) return;
  // Scrolls just far enough to show the widget with 24 pixels to spare horizontally and 48
  // vertically.
  m_scroll->ensureWidgetVisible(focused, 24, 48);
}

}  // namespace pylon
