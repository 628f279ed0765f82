/*
 * Offers a fixed palette of colour swatches plus a text field for a custom value, and closes with
 * the chosen colour text. Each swatch is a small button that paints its own rounded square and
 * closes the dialog at once with "picked" and its text. The field and the Apply button both go
 * through apply, which closes only when the text parses as a colour and otherwise shows an error
 * that the next edit clears. A reset button closes with "default" and an empty value.
 */
#include "dlg/app_color_picker_dialog.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "dlg/dialog_parts.h"
#include "localization/app_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/color_util.h"
#include "util/utils.h"
#include "ui/app_buttons.h"
#include "widgets/app_text_field.h"

namespace pylon {

namespace {
constexpr int kContentWidth = 320;
constexpr int kSwatchSize = 32;
constexpr int kSwatchGap = 8;
// Swatches that fit across the content width, counting one gap per swatch: (320 + 8) / (32 + 8) =
// 8, so the 22 colours fill two rows of 8 and a third of 6.
constexpr int kColumns = (kContentWidth + kSwatchGap) / (kSwatchSize + kSwatchGap);

}  // namespace

// ---- ColorSwatch -------------------------------------------------------------------------------

ColorSwatch::ColorSwatch(const QString& colorText, bool current, QWidget* parent)
    : QAbstractButton(parent), m_text(colorText), m_color(Utils::parseColor(colorText).value_or(QColor())), m_current(current) {
  setObjectName(QStringLiteral("swatch"));
  setFixedSize(kSwatchSize, kSwatchSize);
  // A text that does not parse leaves an invalid colour to paint, while tooltip and accessible
  // name still show the text.
  setToolTip(colorText);
  setAccessibleName(colorText);
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets Tab and clicks reach each swatch, and paintEvent marks the focused one.
  setFocusPolicy(Qt::StrongFocus);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  const AppTheme& theme = AppTheme::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal width = m_current ? 3 : 1;
  const QColor border = hasFocus() ? theme.colors.info : m_current ? theme.primary : theme.divider();
  // Focus wins over the current marking for the colour and raises the pen to at least 2: a focused
  // current swatch keeps 3, a focused plain one gets 2.
  painter.setPen(QPen(border, hasFocus() ? qMax<qreal>(width, 2) : width));
  painter.setBrush(m_color);
  // Insetting by half the pen width keeps the whole stroke inside the widget; a 3-pixel pen
  // shrinks the rectangle by 1.5 on each side.
  const qreal inset = painter.pen().widthF() / 2;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
}

// ---- AppColorPickerDialog ----------------------------------------------------------------------

const QStringList& AppColorPickerDialog::swatchColors() {
  static const QStringList colors = {
      QStringLiteral("#000000"), QStringLiteral("#1E1E1E"), QStringLiteral("#3B3B3B"), QStringLiteral("#808080"),
      QStringLiteral("#C0C0C0"), QStringLiteral("#FFFFFF"), QStringLiteral("#CD3131"), QStringLiteral("#F14C4C"),
      QStringLiteral("#E5E510"), QStringLiteral("#F5F543"), QStringLiteral("#FF8C00"), QStringLiteral("#FFD700"),
      QStringLiteral("#0DBC79"), QStringLiteral("#23D18B"), QStringLiteral("#11A8CD"), QStringLiteral("#29B8DB"),
      QStringLiteral("#2472C8"), QStringLiteral("#3B8EEA"), QStringLiteral("#BC3FBC"), QStringLiteral("#D670D6"),
      QStringLiteral("#7B68EE"), QStringLiteral("#FF69B4"),
  };
  return colors;
}

AppColorPickerDialog::AppColorPickerDialog(const Options& options, QWidget* parent) : AppDialog(parent) {
  frame()->setTitle(options.title);

  QWidget* body = DialogParts::body(kContentWidth, 0);
  QVBoxLayout* layout = DialogParts::bodyLayout(body);

  auto* grid = new QGridLayout();
  grid->setSpacing(kSwatchGap);
  grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QStringList& colors = swatchColors();
  for (int i = 0; i < colors.size(); ++i) {
    // Case-insensitive, so a current value of "#cd3131" marks the listed "#CD3131".
    const bool current = colors.at(i).compare(options.currentValue, Qt::CaseInsensitive) == 0;
    auto* swatch = new ColorSwatch(colors.at(i), current, body);
    // Captures the colour text by value, since the loop variable is gone by the time a click
    // arrives.
    connect(swatch, &QAbstractButton::clicked, this, [this, text = colors.at(i)] {
      closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", toJson(text)}}));
    });
    // Row-major placement: index 9 lands at row 1, column 1.
    grid->addWidget(swatch, i / kColumns, i % kColumns);
    m_swatches << swatch;
  }
  layout->addLayout(grid);
  layout->addSpacing(16);

  m_field = new AppTextField(AppLocalizations::translate("app.style.custom_hex"), body);
  m_field->setObjectName(QStringLiteral("field"));
  connect(m_field->edit(), &QLineEdit::returnPressed, this, &AppColorPickerDialog::apply);
  connect(m_field->edit(), &QLineEdit::textEdited, this, [this] { m_field->setError(QString()); });
  layout->addWidget(m_field);
  layout->addSpacing(4);

  auto* reset = makeButton(ButtonKind::text, Icons::reset, AppLocalizations::translate("app.common.reset_default"), body);
  reset->setObjectName(QStringLiteral("reset"));
  connect(reset, &QPushButton::clicked, this,
          [this] { closeWith(Result::ok(QStringLiteral("default"), Json{{"value", ""}})); });
  layout->addWidget(reset, 0, Qt::AlignLeft);
  frame()->setContent(body);

  auto* applyButton = makeButton(ButtonKind::filled, Icons::check, AppLocalizations::translate("app.common.apply"));
  applyButton->setObjectName(QStringLiteral("apply"));
  connect(applyButton, &QPushButton::clicked, this, &AppColorPickerDialog::apply);
  frame()->setActions({applyButton});
}

void AppColorPickerDialog::apply() {
  const QString text = m_field->text().trimmed();
  // Invalid text keeps the dialog open with the error shown; the textEdited connection clears it
  // on the next keystroke.
  if (!Utils::parseColor(text)) {
    m_field->setError(AppLocalizations::translate("app.style.invalid_hex"));
    return;
  }
  // Returns the trimmed text as typed, not rewritten into the palette's upper-case form.
  closeWith(Result::ok(QStringLiteral("picked"), Json{{"value", toJson(text)}}));
}

QCoro::Task<Result> AppColorPickerDialog::show(QWidget* context, const QString& currentValue, const QString& title) {
  Options options;
  options.title = title;
  options.currentValue = currentValue;
  auto* dialog = new AppColorPickerDialog(options, parentFor(context));
  // Parented through parentFor(context); the awaited result is passed on unchanged.
  co_return co_await AppDialog::showResult(dialog);
}

}  // namespace pylon
