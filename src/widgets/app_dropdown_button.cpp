/*
 * A push button that shows one choice's label, with a chevron painted at its right end, and opens
 * a checkable menu of all the choices when clicked. The constructor settles the shown choice; a
 * pick from the menu is queued to choose, which changes the label and calls onChanged. The open
 * menu is held by a guarded pointer and deletes itself on close, so only one menu exists at a
 * time.
 */
#include "widgets/app_dropdown_button.h"

#include <QMenu>
#include <QPainter>

#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon {

namespace {
constexpr int kChevronSize = 18;
constexpr int kChevronPad = 8;
constexpr int kMinWidth = 160;
}  // namespace

AppDropdownButton::AppDropdownButton(Options options, QWidget* parent)
    : QPushButton(parent), m_options(std::move(options)) {
  // Precedence: the value if it is a choice, else the fallback (not itself checked against the
  // choices), else the first choice, which is empty when there are none.
  if (m_options.choices.contains(m_options.value)) {
    m_shown = m_options.value;
  } else if (!m_options.fallback.isEmpty()) {
    m_shown = m_options.fallback;
  } else {
    m_shown = m_options.choices.value(0);
  }
  setText(labelOf(m_shown));
  setAutoDefault(false);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Room for the chevron at the right end; the label starts at the left.
  setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-right: %1px; }"
                               "QPushButton:focus { padding-right: %2px; }")
                    .arg(kChevronSize + kChevronPad + 6)
                    .arg(kChevronSize + kChevronPad + 5));
  connect(this, &QPushButton::clicked, this, [this] { openMenu(); });
}

QString AppDropdownButton::labelOf(const QString& choice) const {
  if (m_options.labelFor) return m_options.labelFor(choice);
  if (!m_options.keyPrefix.isEmpty()) return AppLocalizations::translate(m_options.keyPrefix + choice);
  return choice;
}

void AppDropdownButton::choose(const QString& choice) {
  if (!m_options.choices.contains(choice)) return;
  m_shown = choice;
  setText(labelOf(choice));
  updateGeometry();
  if (m_options.onChanged) m_options.onChanged(choice);
}

QMenu* AppDropdownButton::openMenu() {
  // A click while the menu is open returns that menu instead of opening a second one; once the
  // menu closes and deletes itself, the pointer becomes null.
  if (m_menu) return m_menu;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("dropdown_menu"));
  menu->setMinimumWidth(width());
  QAction* shown = nullptr;
  for (const QString& choice : m_options.choices) {
    QAction* action = menu->addAction(labelOf(choice));
    action->setData(choice);
    action->setCheckable(true);
    action->setChecked(choice == m_shown);
    if (choice == m_shown) shown = action;
    // Queued: the menu finishes closing before the change runs (it may rebuild the page).
    connect(action, &QAction::triggered, this, [this, choice] { choose(choice); }, Qt::QueuedConnection);
  }
  if (shown) menu->setActiveAction(shown);
  m_menu = menu;
  menu->popup(mapToGlobal(QPoint(0, height() + 2)));
  return menu;
}

QSize AppDropdownButton::sizeHint() const {
  QSize size = QPushButton::sizeHint();
  int widest = 0;
  const QFontMetrics metrics(font());
  for (const QString& choice : m_options.choices) widest = qMax(widest, metrics.horizontalAdvance(labelOf(choice)));
  // The widest label plus 14 + 18 + 8 + 6 + 4 = 50 pixels for padding and chevron, at least 160: a
  // 150-pixel label gives 200.
  size.setWidth(qMax(kMinWidth, widest + 14 + kChevronSize + kChevronPad + 6 + 4));
  return size;
}

void AppDropdownButton::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter p(this);
  const QColor color = isEnabled() ? AppTheme::current().onSurfaceVariant : AppTheme::current().disabled();
  const QPixmap chevron = AppIcons::pixmap(QStringLiteral("chevron-down"), kChevronSize, color, devicePixelRatioF());
  // Drawn over the base button, vertically centred, 8 pixels in from the right edge.
  p.drawPixmap(width() - kChevronPad - kChevronSize, (height() - kChevronSize) / 2, chevron);
}

}  // namespace pylon
