/*
 * Supplies the list picker with a fixed set of monospace family names. Each item carries its name
 * as value and label, a font icon and a 15-pixel font of that family, which draws its row.
 * options() adds the title, the current selection and a reset label, and show() hands them to
 * AppListPickerDialog::show.
 */
#include "dlg/app_font_picker_dialog.h"

#include "localization/app_localizations.h"
#include "ui/app_icons.h"

namespace pylon {

QList<PickerItem> AppFontPickerDialog::buildItems() {
  static const char* const families[] = {"Menlo",          "Monaco",    "SF Mono",         "Courier New", "Consolas",
                                         "DejaVu Sans Mono", "JetBrains Mono", "Fira Code", "Source Code Pro", "Hack"};
  QList<PickerItem> items;
  for (const char* name : families) {
    const QString family = QString::fromLatin1(name);
    // Qt substitutes another font for a family that is not installed, so every listed family still
    // gets a row, just not always drawn in itself.
    QFont font(family);
    font.setPixelSize(15);
    PickerItem item;
    item.value = family;
    item.label = family;
    item.icon = Icons::font;
    item.font = font;
    items << item;
  }
  return items;
}

AppListPickerDialog::Options AppFontPickerDialog::options(const QString& currentValue) {
  AppListPickerDialog::Options options;
  options.title = AppLocalizations::translate(QStringLiteral("app.style.pick_font"));
  options.items = buildItems();
  options.selectedValue = currentValue;
  options.resetLabel = AppLocalizations::translate(QStringLiteral("app.common.reset_default"));
  return options;
}

QCoro::Task<Result> AppFontPickerDialog::show(QWidget* context, const QString& currentValue) {
  const AppListPickerDialog::Options pickerOptions = options(currentValue);
  // The result is the list picker's: "picked" with the family as value, "default" from reset, or
  // the "dismissed" failure.
  co_return co_await AppListPickerDialog::show(context, pickerOptions);
}

}  // namespace pylon
