#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "dlg/app_dialog.h"
#include "models/snippet.h"

class QLineEdit;
class QListWidget;
class QLabel;

namespace pylon {

class SnippetService;

// The saved snippets, one row each (insert, edit, remove), and a button that adds one. The
// list has the keyboard: Up and Down move, Enter inserts the selected snippet; with more than
// four snippets a filter field (focused at once) narrows the rows by name and command.
// Edits and removals are saved at once. Inserting closes the dialog and answers the snippet:
// the window types it into the pane the dialog was opened for.
class SnippetsDialog : public AppDialog {
  Q_OBJECT

 public:
  struct Services {
    std::function<void(const QString& text)> showError;    // the error dialog
    std::function<void(const QString& text)> showSuccess;  // the success notice
    static Services standard();
  };

  SnippetsDialog(SnippetService& snippets, Services services, QWidget* parent = nullptr);

  using AppDialog::show;
  // The snippet to insert, or none when the dialog was closed otherwise.
  static QCoro::Task<std::optional<Snippet>> show(QWidget* context, SnippetService& snippets,
                                                  Services services = Services::standard());

  void rebuild() override;
  void onInsert(const Snippet& snippet);
  QCoro::Task<void> editSnippet(Snippet snippet);
  void onRemove(const Snippet& snippet);

  QListWidget* list() const { return m_list; }
  QLineEdit* filterField() const { return m_filter; }  // none with four snippets or fewer
  // The snippets the filter lets through, as listed.
  const std::vector<Snippet>& visibleSnippets() const { return m_visible; }
  // The snippet the dialog answered with, once inserted.
  const std::optional<Snippet>& inserted() const { return m_inserted; }

  static constexpr int kMaxRowsWithoutFilter = 4;
  // Whether every filter word occurs in the snippet's lower-cased name and command.
  static bool matches(const Snippet& snippet, const QString& filter);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateFilterField(size_t count);
  QWidget* makeRow(const Snippet& snippet);
  void insertCurrent();

  SnippetService& m_snippets;
  Services m_services;
  QLineEdit* m_filter = nullptr;
  QListWidget* m_list = nullptr;
  QLabel* m_empty = nullptr;
  std::vector<Snippet> m_visible;
  std::optional<Snippet> m_inserted;
};

}  // namespace pylon
