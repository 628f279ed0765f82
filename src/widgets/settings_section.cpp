/*
 * Turns SettingRow and SettingsSection data into widgets. Each SettingRowView lays its row out
 * left to right: title, optional info icon, a stretch, the control from the row's factory, then a
 * reset button or an equal blank slot. A wide row gets only its control, spanning the row.
 * SettingsSectionView puts an optional capitalised heading above a SectionBox, which paints the
 * rounded background and a divider at the top of each visible row after the first. The box finds
 * those rows through its rows list, which the section fills in order as it adds them.
 */
#include "widgets/settings_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon {

namespace {

constexpr int kRowPadX = 16;
constexpr int kRowPadY = 10;
constexpr int kRowMinHeight = 52;
constexpr int kBoxRadius = 10;
constexpr int kInfoIconSize = 16;

// Long explanations wrap inside their tooltip instead of running across the screen.
QString wrappedTooltip(const QString& text) { return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>"); }

// The rounded box behind a section's rows, with a thin line above every row but the first.
class SectionBox : public QWidget {
 public:
  explicit SectionBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("section_box")); }
  // Rows in layout order; paintEvent reads their geometry to place the dividers.
  QList<QWidget*> rows;

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.outlineVariant, 1));
    // Dark themes fill with surfaceContainer, light ones with surfaceContainerLowest.
    p.setBrush(theme.isDark ? theme.surfaceContainer : theme.surfaceContainerLowest);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
    p.setRenderHint(QPainter::Antialiasing, false);
    QColor line = theme.outlineVariant;
    // Divider alpha is 160 of 255 on dark and 200 on light.
    line.setAlpha(theme.isDark ? 160 : 200);
    p.setPen(QPen(line, 1));
    for (int i = 1; i < rows.size(); ++i) {
      // Hidden rows get no line, so hiding a row leaves no stray divider.
      if (!rows[i]->isVisible()) continue;
      const int y = rows[i]->geometry().top();
      // The line runs at the row's top edge and stops 16 pixels short of each side.
      p.drawLine(kRowPadX, y, width() - kRowPadX, y);
    }
  }
};

}  // namespace

SettingRowView::SettingRowView(const SettingRow& row, QWidget* parent) : QWidget(parent), m_row(row) {
  // For example, the key "fontSize" gives the object name "row:fontSize".
  setObjectName(row.key.isEmpty() ? QStringLiteral("row") : QStringLiteral("row:") + row.key);
  setMinimumHeight(kRowMinHeight);
  auto* layout = new QHBoxLayout(this);
  // The right margin is 8 less than the left, so the reset button sits closer to the edge.
  layout->setContentsMargins(kRowPadX, kRowPadY, kRowPadX - 8, kRowPadY);
  layout->setSpacing(8);
  if (row.wide) {
    // The control's right end lines up with the reset buttons of the other rows.
    layout->setContentsMargins(kRowPadX, 6, kRowPadX - 8, 6);
    // A wide row shows no title, info icon or reset button, only the control with stretch 1.
    if (row.control) {
      m_control = row.control(this);
      layout->addWidget(m_control, 1);
    }
    return;
  }
  auto* title = new QLabel(row.title, this);
  title->setObjectName(QStringLiteral("title"));
  title->setFont(AppTheme::bodyFont());
  layout->addWidget(title);
  // The info text is HTML-escaped and wrapped in qt tags so the tooltip renders as rich text and
  // wraps.
  if (!row.info.isEmpty()) {
    m_infoIcon = new QLabel(this);
    m_infoIcon->setObjectName(QStringLiteral("info"));
    m_infoIcon->setPixmap(AppIcons::pixmap(Icons::infoOutline, kInfoIconSize, AppTheme::current().onSurfaceVariant,
                                           devicePixelRatioF()));
    m_infoIcon->setToolTip(wrappedTooltip(row.info));
    m_infoIcon->setCursor(Qt::WhatsThisCursor);
    layout->addWidget(m_infoIcon);
  }
  layout->addStretch(1);
  if (row.control) {
    m_control = row.control(this);
    layout->addWidget(m_control, 0, Qt::AlignVCenter);
  }
  // A reset button needs both a key and an onReset.
  if (row.resettable()) {
    m_reset = makeIconButton(Icons::reset, AppLocalizations::translate(QStringLiteral("app.common.reset")), 16, this);
    m_reset->setObjectName(QStringLiteral("reset"));
    m_reset->setFocusPolicy(Qt::StrongFocus);
    m_reset->setFixedSize(kResetSlot, kResetSlot);
    // The lambda keeps its own copy of the reset function.
    const auto reset = row.onReset;
    connect(m_reset, &QToolButton::clicked, this, [reset] { reset(); });
    layout->addWidget(m_reset);
  } else {
    // Controls line up in one column whether or not their row has a reset button (no layout
    // spacing is added beside a spacer).
    layout->addSpacing(kResetSlot + layout->spacing());
  }
}

SettingsSectionView::SettingsSectionView(const SettingsSection& section, QWidget* parent)
    : QWidget(parent), m_title(section.title) {
  setObjectName(QStringLiteral("section"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (!section.title.isEmpty()) {
    // The heading is shown in upper case, while title() returns the text as given.
    auto* heading = new QLabel(section.title.toUpper(), this);
    heading->setObjectName(QStringLiteral("section_title"));
    QFont font = AppTheme::smallFont();
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setFont(font);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
    heading->setPalette(palette);
    // Indented 12 pixels, 4 less than the row padding.
    heading->setContentsMargins(kRowPadX - 4, 0, 0, 0);
    layout->addWidget(heading);
  }
  auto* box = new SectionBox(this);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 2, 0, 2);
  rows->setSpacing(0);
  for (const SettingRow& row : section.rows) {
    auto* view = new SettingRowView(row, box);
    rows->addWidget(view);
    // box->rows drives the divider painting, and m_rows is what rows() returns.
    box->rows << view;
    m_rows << view;
  }
  layout->addWidget(box);
}

}  // namespace pylon
