#pragma once

#include <QAbstractButton>
#include <QStringList>

#include "dlg/app_dialog.h"

namespace pylon {

class AppTextField;

// One colour of the picker's palette: a rounded square with its colour text as tooltip; the
// current colour has a thick border in the primary colour.
class ColorSwatch : public QAbstractButton {
  Q_OBJECT

 public:
  ColorSwatch(const QString& colorText, bool current, QWidget* parent = nullptr);

  QString colorText() const { return m_text; }
  bool isCurrent() const { return m_current; }
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
  QColor m_color;
  bool m_current;
};

// A palette of 22 swatches, a field for a hex colour and a reset button. A swatch answers
// "picked" with its text as listed; Apply (or Enter in the field) answers "picked" with the
// trimmed text as typed when it reads as a colour, and otherwise shows "app.style.invalid_hex"
// and stays open; reset answers "default" with an empty value.
class AppColorPickerDialog : public AppDialog {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString currentValue;  // colour text, "" for none
  };

  AppColorPickerDialog(const Options& options, QWidget* parent = nullptr);

  static const QStringList& swatchColors();

  AppTextField* field() const { return m_field; }
  QList<ColorSwatch*> swatches() const { return m_swatches; }

  using AppDialog::show;
  static QCoro::Task<Result> show(QWidget* context, const QString& currentValue, const QString& title);

 private:
  void apply();

  AppTextField* m_field;
  QList<ColorSwatch*> m_swatches;
};

}  // namespace pylon
