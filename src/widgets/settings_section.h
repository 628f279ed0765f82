// The rows and sections of the settings screen: a row is data (title, explanation, how to make
// its control, the configuration key it holds and how to reset it); the views draw them.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace pylon {

// One row: the title, an info icon whose tooltip explains the row (when `info` is not empty),
// the control at the row's end, and, for a row that holds one configuration key and can be
// reset, a small reset button.
struct SettingRow {
  QString title;
  QString info;
  // Makes the row's control; null for a row of text alone.
  std::function<QWidget*(QWidget* parent)> control;
  // The configuration section and key the row holds ("" for rows that hold no single key).
  QString section;
  QString key;
  std::function<void()> onReset;
  // The control takes the whole row and draws its own text (a preview, a saved host); the
  // title still counts for the search.
  bool wide = false;

  bool resettable() const { return !key.isEmpty() && onReset != nullptr; }
};

struct SettingsSection {
  QString title;
  QList<SettingRow> rows;
};

// A row as drawn. Its object name is "row:" + the key, or "row" for rows without one.
class SettingRowView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kResetSlot = 28;  // width kept for the reset button on every row

  SettingRowView(const SettingRow& row, QWidget* parent = nullptr);

  const QString& title() const { return m_row.title; }
  const QString& info() const { return m_row.info; }
  const QString& key() const { return m_row.key; }
  QWidget* control() const { return m_control; }
  QLabel* infoIcon() const { return m_infoIcon; }
  QToolButton* resetButton() const { return m_reset; }

 private:
  SettingRow m_row;
  QWidget* m_control = nullptr;
  QLabel* m_infoIcon = nullptr;
  QToolButton* m_reset = nullptr;
};

// A section: its title in capitals above a rounded box that holds its rows, separated by thin
// lines.
class SettingsSectionView : public QWidget {
  Q_OBJECT

 public:
  SettingsSectionView(const SettingsSection& section, QWidget* parent = nullptr);

  const QString& title() const { return m_title; }
  QList<SettingRowView*> rows() const { return m_rows; }

 private:
  QString m_title;
  QList<SettingRowView*> m_rows;
};

}  // namespace pylon
