/*
 * Shows a list of items to pick one from, with an optional description, a filter field, group
 * headings and a reset button. The constructor builds the widgets from Options and calls
 * applyFilter. applyFilter rebuilds the QListWidget from the items that match the filter words,
 * records their option indices in m_visible and sizes the list. Each row stores its item's index
 * under kItemIndexRole, and pickRow maps it back to the option. pick closes with "picked",
 * carrying the value and the description text, and reset closes with "default" and an empty value.
 */
#include "dlg/app_list_picker_dialog.h"

#include <QAction>
#include <QRegularExpression>
#include <algorithm>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/ui_helpers.h"
#include "ui/app_buttons.h"

namespace pylon {

namespace {

constexpr int kContentWidth = 420;
// With more than four items, the filter field appears and the list height is clamped between
// kMinListHeight and kMaxListHeight.
constexpr int kMaxRowsWithoutFilter = 4;
constexpr int kMinListHeight = 180;
constexpr int kMaxListHeight = 320;
constexpr int kDescriptionLines = 4;

// Data of a list row: the item's index in the options, or -1 for a group heading.
constexpr int kItemIndexRole = Qt::UserRole;
// Whether the row's value equals the selected value; the delegate then reserves room for a check
// mark.
constexpr int kCheckedRole = Qt::UserRole + 1;
// Icon name for the row; an empty name means no icon and no indent for one.
constexpr int kIconRole = Qt::UserRole + 2;

// Draws rows (icon, label in its own font, check mark at the right) and group headings.
class PickerRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const AppTheme& theme = AppTheme::current();
    const QRect r = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Headings have a negative index. They are drawn in small demi-bold text, shifted 6 pixels
    // down, with no hover or selection wash.
    if (index.data(kItemIndexRole).toInt() < 0) {
      QFont font = AppTheme::smallFont();
      font.setWeight(QFont::DemiBold);
      painter->setFont(font);
      painter->setPen(theme.onSurfaceVariant);
      painter->drawText(r.adjusted(12, 6, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
      painter->restore();
      return;
    }
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selected or focused rows get a stronger wash than hovered ones: alpha 31 against 20, out of
    // 255.
    const bool current = (option.state & QStyle::State_Selected) || (option.state & QStyle::State_HasFocus);
    if (hovered || current) {
      QColor wash = theme.onSurface;
      wash.setAlpha(current ? 31 : 20);
      painter->setPen(Qt::NoPen);
      painter->setBrush(wash);
      painter->drawRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 8, 8);
    }
    int x = r.left() + 12;
    const QString icon = index.data(kIconRole).toString();
    if (!icon.isEmpty()) {
      const QPixmap pm = AppIcons::pixmap(icon, 20, theme.onSurfaceVariant, painter->device()->devicePixelRatioF());
      painter->drawPixmap(x, r.center().y() - 10, pm);
      // With an icon, the text starts 12+20+12=44 pixels from the row's left edge; without one, it
      // starts at 12.
      x += 20 + 12;
    }
    const bool checked = index.data(kCheckedRole).toBool();
    // A checked row reserves 28 more pixels on the right (a 20-pixel mark plus an 8-pixel gap), so
    // long labels are elided before the mark.
    const int right = r.right() - 12 - (checked ? 20 + 8 : 0);
    const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
    painter->setFont(font);
    painter->setPen(theme.onSurface);
    const QRect textRect(x, r.top(), right - x, r.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
    if (checked) {
      const QPixmap pm = AppIcons::pixmap(Icons::check, 20, theme.primary, painter->device()->devicePixelRatioF());
      painter->drawPixmap(r.right() - 12 - 20, r.center().y() - 10, pm);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.data(kItemIndexRole).toInt() < 0) return {option.rect.width(), 30};
    const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : option.font;
    // Rows are at least 40 pixels high; a font 30 pixels high gives 30+16=46.
    return {option.rect.width(), qMax(40, QFontMetrics(font).height() + 16)};
  }
};

// Up to maxLines lines of text wrapped at width, the last one cut with an ellipsis when more
// text follows.
QString elideLines(const QString& text, const QFont& font, int width, int maxLines) {
  const QFontMetrics metrics(font);
  QStringList lines;
  QString rest = text;
  // The loop stops after maxLines lines or when the text runs out, whichever comes first.
  while (!rest.isEmpty() && lines.size() < maxLines) {
    const qsizetype newline = rest.indexOf(QLatin1Char('\n'));
    QString paragraph = newline < 0 ? rest : rest.left(newline);
    // Longest prefix that fits, broken at a space when there is one.
    qsizetype fit = paragraph.size();
    while (fit > 0 && metrics.horizontalAdvance(paragraph.left(fit)) > width) --fit;
    // When the paragraph overflows, it breaks at the last space at or before fit, ignoring a space
    // at index 0. For "alpha beta" with "alpha be" fitting, fit goes from 8 to 5, giving "alpha",
    // and the next pass starts at "beta". fit is at least 1, so every pass consumes text even if
    // the first character is wider than width.
    if (fit < paragraph.size()) {
      const qsizetype space = paragraph.lastIndexOf(QLatin1Char(' '), fit);
      if (space > 0) fit = space;
      fit = qMax<qsizetype>(fit, 1);
    }
    lines << paragraph.left(fit);
    rest = rest.mid(fit);
    // The newline is dropped only when the whole paragraph fitted; otherwise the next pass
    // continues the same paragraph. An empty paragraph ("\n\n") yields an empty line.
    if (newline >= 0 && fit == paragraph.size()) rest = rest.mid(1);  // the line break itself
    while (rest.startsWith(QLatin1Char(' '))) rest = rest.mid(1);
  }
  if (!rest.isEmpty() && !lines.isEmpty()) {
    // Up to 200 characters of the leftover text are appended after " …" and then elided to the
    // width, so the last line visibly ends in an ellipsis.
    lines.last() = metrics.elidedText(lines.last() + QStringLiteral(" …") + rest.left(200), Qt::ElideRight, width);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

AppListPickerDialog::AppListPickerDialog(const Options& options, QWidget* parent)
    : AppDialog(parent), m_options(options) {
  frame()->setTitle(options.title);
  const AppTheme& theme = AppTheme::current();

  QWidget* body = DialogParts::body(kContentWidth, 0);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);

  if (!options.description.isEmpty()) {
    if (options.descriptionEditable) {
      if (!options.descriptionLabel.isEmpty()) {
        auto* label = DialogParts::smallText(options.descriptionLabel, body);
        layout->addWidget(label);
        layout->addSpacing(4);
      }
      // An editable description is returned with the pick as its edited text; otherwise a
      // read-only elided copy is shown in a box.
      m_descriptionEdit = new QPlainTextEdit(options.description, body);
      m_descriptionEdit->setObjectName(QStringLiteral("description"));
      m_descriptionEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      m_descriptionEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      Utils::buildScrollbar(m_descriptionEdit->verticalScrollBar(), 8);
      // Two to six lines high, growing with the text.
      const auto fitDescription = [edit = m_descriptionEdit] {
        // The code reads the document height as a line count. For example, 9 lines give a 6-line
        // box with a scrollbar as needed, and 1 line gives a 2-line box with no scrollbar.
        const int needed = int(edit->document()->size().height());
        const int lines = qBound(2, needed, 6);
        const int frame = 2 * (8 + int(edit->document()->documentMargin()));  // padding, border, margin
        edit->setFixedHeight(lines * QFontMetrics(edit->font()).lineSpacing() + frame);
        edit->setVerticalScrollBarPolicy(needed > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      };
      // The edit is the context object, so the connection ends when the edit is destroyed.
      connect(m_descriptionEdit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
              m_descriptionEdit, fitDescription);
      layout->addWidget(m_descriptionEdit);
      fitDescription();
    } else {
      auto* box = DialogParts::borderedBox(body);
      const QFont font = AppTheme::smallFont();
      auto* text = DialogParts::smallText(QString(), box);
      text->setObjectName(QStringLiteral("description"));
      text->setWordWrap(false);
      // The text gets 420−2×10−2=398 pixels and at most four lines; the tooltip keeps the full
      // description.
      text->setText(elideLines(options.description, font, kContentWidth - 2 * 10 - 2, kDescriptionLines));
      text->setToolTip(options.description);
      box->layout()->addWidget(text);
      layout->addWidget(box);
    }
    layout->addSpacing(8);
  }

  // For example, five items or alwaysShowFilter give a filter field, while four items without the
  // flag show the list alone.
  const bool withFilter = options.alwaysShowFilter || options.items.size() > kMaxRowsWithoutFilter;
  if (withFilter) {
    // The divider appears only between a description and the filter.
    if (!options.description.isEmpty()) {
      layout->addWidget(DialogParts::divider(body));
      layout->addSpacing(8);
    }
    m_filter = new QLineEdit(body);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(AppLocalizations::translate("app.common.filter_hint"));
    m_filter->addAction(Utils::getIcon(Icons::search, 18, theme.onSurfaceVariant), QLineEdit::LeadingPosition);
    QAction* clear = m_filter->addAction(Utils::getIcon(Icons::clear, 18, theme.onSurfaceVariant), QLineEdit::TrailingPosition);
    clear->setToolTip(AppLocalizations::translate("app.common.clear"));
    clear->setText(AppLocalizations::translate("app.common.clear"));
    clear->setObjectName(QStringLiteral("clearFilter"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, m_filter, &QLineEdit::clear);
    // The clear action is visible only while there is text, and every edit rebuilds the list.
    connect(m_filter, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
      clear->setVisible(!text.isEmpty());
      applyFilter();
    });
    connect(m_filter, &QLineEdit::returnPressed, this, [this] {
      // Enter in the filter picks only when exactly one item is left; with none or several it does
      // nothing.
      if (m_visible.size() == 1) pick(m_options.items.at(m_visible.first()));
    });
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);
    layout->addSpacing(8);
    setInitialFocus(m_filter);
  }

  m_list = new QListWidget(body);
  m_list->setObjectName(QStringLiteral("list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setItemDelegate(new PickerRowDelegate(m_list));
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setUniformItemSizes(false);
  m_list->setMouseTracking(true);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
  Utils::buildScrollbar(m_list->verticalScrollBar(), 8);
  // Clicks and activation both go through pickRow. Headings carry NoItemFlags, and pickRow also
  // ignores their negative index.
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pickRow(m_list->row(item)); });
  connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pickRow(m_list->row(item)); });
  layout->addWidget(m_list);
  // Without a filter, the list itself takes the initial focus, so the arrow keys and Enter work at
  // once.
  if (!withFilter) setInitialFocus(m_list);

  auto* noMatches = DialogParts::smallText(AppLocalizations::translate("app.common.no_matches"), body);
  noMatches->setObjectName(QStringLiteral("noMatches"));
  noMatches->setAlignment(Qt::AlignCenter);
  // The placeholder is as tall as the smallest clamped list, so the dialog does not collapse when
  // nothing matches.
  noMatches->setMinimumHeight(kMinListHeight);
  m_noMatches = noMatches;
  layout->addWidget(noMatches);

  if (!options.resetLabel.isEmpty()) {
    layout->addSpacing(8);
    auto* reset = makeButton(ButtonKind::text, Icons::reset, options.resetLabel, body);
    reset->setObjectName(QStringLiteral("reset"));
    connect(reset, &QPushButton::clicked, this,
            [this] { closeWith(Result::ok(QStringLiteral("default"), Json{{"value", ""}})); });
    layout->addWidget(reset, 0, Qt::AlignLeft);
  }
  frame()->setContent(body);
  // applyFilter uses m_list and m_noMatches, so the first fill must come after both exist.
  applyFilter();
}

QStringList AppListPickerDialog::filterWords(const QString& filter) {
  // "  Mono  Sans " gives ["mono", "sans"]. An empty or blank filter gives no words, and all_of
  // over no words is true, so every item matches.
  return filter.trimmed().toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool AppListPickerDialog::matches(const PickerItem& item, const QStringList& words) {
  // Each word must appear as a substring of the lowered label or group, in any order; "mono"
  // matches "DejaVu Sans Mono".
  const QString haystack = (item.label + QLatin1Char(' ') + item.group).toLower();
  return std::all_of(words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word); });
}

QList<PickerItem> AppListPickerDialog::visibleItems() const {
  QList<PickerItem> items;
  // Items come back in option order, filtered, without headings.
  for (int index : m_visible) items << m_options.items.at(index);
  return items;
}

void AppListPickerDialog::applyFilter() {
  const QStringList words = filterWords(m_filter ? m_filter->text() : QString());
  m_visible.clear();
  // The list is rebuilt from scratch on every filter change; clear() deletes the previous rows.
  m_list->clear();
  QString lastGroup;
  for (int i = 0; i < m_options.items.size(); ++i) {
    const PickerItem& item = m_options.items.at(i);
    if (!matches(item, words)) continue;
    m_visible << i;
    // A heading is added whenever the group changes between consecutive matching items. Items of
    // one group that are not adjacent in the options get a repeated heading: groups A, B, A give
    // three headings.
    if (!item.group.isEmpty() && item.group != lastGroup) {
      auto* heading = new QListWidgetItem(item.group, m_list);
      heading->setData(kItemIndexRole, -1);
      heading->setFlags(Qt::NoItemFlags);
      lastGroup = item.group;
    }
    auto* row = new QListWidgetItem(item.label, m_list);
    row->setData(kItemIndexRole, i);
    row->setData(kIconRole, item.icon);
    // The check is a plain value comparison, so several items with the selected value would all be
    // checked.
    row->setData(kCheckedRole, item.value == m_options.selectedValue);
    // Without a font of its own, the row falls back to the view's font in both paint and sizeHint.
    if (item.font) row->setData(Qt::FontRole, *item.font);
  }
  m_list->setVisible(!m_visible.isEmpty());
  m_noMatches->setVisible(m_visible.isEmpty());
  fitListHeight();
}

bool AppListPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  // Down in the filter field moves on to the first row, so the list is reachable from the keys.
  if (watched == m_filter && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
    for (int row = 0; row < m_list->count(); ++row) {
      // Headings have no flags, so the first enabled row is the first real item; with no such row,
      // the key goes on to default handling.
      if (m_list->item(row)->flags() & Qt::ItemIsEnabled) {
        m_list->setFocus(Qt::TabFocusReason);
        m_list->setCurrentRow(row);
        return true;
      }
    }
  }
  return AppDialog::eventFilter(watched, event);
}

void AppListPickerDialog::fitListHeight() {
  int height = 0;
  // The height is the sum of the delegate's row heights, headings included. For example, three
  // 40-pixel rows give exactly 120 when there are four items or fewer.
  for (int row = 0; row < m_list->count(); ++row) height += m_list->sizeHintForRow(row);
  // The clamp tests the total item count, not the rows left by the filter, so a filtered list of
  // one row in a long picker is still 180 pixels high.
  if (m_options.items.size() > kMaxRowsWithoutFilter) height = qBound(kMinListHeight, height, kMaxListHeight);
  m_list->setFixedHeight(height);
}

void AppListPickerDialog::pickRow(int row) {
  QListWidgetItem* item = m_list->item(row);
  if (!item) return;
  const int index = item->data(kItemIndexRole).toInt();
  // The range check skips headings (−1) and any index not in the options.
  if (index >= 0 && index < m_options.items.size()) pick(m_options.items.at(index));
}

void AppListPickerDialog::pick(const PickerItem& item) {
  // The edited text is returned when the description is editable, otherwise the description as
  // given.
  const QString text = m_descriptionEdit ? m_descriptionEdit->toPlainText() : m_options.description;
  closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", toJson(item.value)}, {"text", toJson(text)}}));
}

QCoro::Task<Result> AppListPickerDialog::show(QWidget* context, const Options& options) {
  auto* dialog = new AppListPickerDialog(options, parentFor(context));
  // showResult turns a dismissal into the "dismissed" failure, so the caller always receives a
  // Result.
  co_return co_await AppDialog::showResult(dialog);
}

}  // namespace pylon
