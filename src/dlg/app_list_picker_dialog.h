#pragma once

#include <QFont>
#include <QList>
#include <QStringList>

#include "dlg/app_dialog.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace pylon {

// One row of the list picker.
struct PickerItem {
  QString value;              // what picking the row answers
  QString label;              // what the row shows
  QString group;              // heading the row stands under, "" for none
  QString icon;               // icon name, "" for none
  std::optional<QFont> font;  // the label's own text style
};

// A list to pick one row from. With more than four rows it shows a filter field (focused at
// once) and holds the list between 180 and 320 pixels high. Rows stand under group headings,
// the selected value has a check mark, and a click (or Enter on a row) picks.
//
// Answers "picked" with "value" (the row's value) and "text" (the description field's text, or
// the given description when it is not editable); the reset button answers "default" with an
// empty value.
class AppListPickerDialog : public AppDialog {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QList<PickerItem> items;
    QString description;            // "" for none
    bool descriptionEditable = false;
    QString descriptionLabel;       // label of the editable description field
    QString selectedValue;          // the row with this value has a check mark
    QString resetLabel;             // "" for no reset button
    bool alwaysShowFilter = false;  // the filter field also with four rows or fewer
  };

  AppListPickerDialog(const Options& options, QWidget* parent = nullptr);

  using AppDialog::show;
  static QCoro::Task<Result> show(QWidget* context, const Options& options);

  // The rows the filter lets through, in their given order.
  QList<PickerItem> visibleItems() const;
  // The filter's words: trimmed, lower-cased, split on white space.
  static QStringList filterWords(const QString& filter);
  // Whether every word occurs in the item's lower-cased "label group".
  static bool matches(const PickerItem& item, const QStringList& words);

  QLineEdit* filterField() const { return m_filter; }  // none with four rows or fewer
  QListWidget* list() const { return m_list; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFilter();
  void fitListHeight();
  void pickRow(int row);
  void pick(const PickerItem& item);

  Options m_options;
  QPlainTextEdit* m_descriptionEdit = nullptr;
  QLineEdit* m_filter = nullptr;
  QListWidget* m_list = nullptr;
  QWidget* m_noMatches = nullptr;
  QList<int> m_visible;  // indexes into m_options.items
};

}  // namespace pylon
