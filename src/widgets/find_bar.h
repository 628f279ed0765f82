#pragma once

#include <QFrame>
#include <functional>

#include "util/terminal_search.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace pylon {

// The find bar that floats over a pane's top right corner: the query, the match counter, the
// three option toggles, previous, next and close. It holds only its text field; the pane keeps
// the find state and hands it over with setState().
//
// Keys inside the bar: Enter steps to the next match, Shift+Enter to the previous one, Escape
// closes.
class FindBar : public QFrame {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void(const QString& text)> onQueryChanged;
    std::function<void(int step)> onNavigate;
    std::function<void()> onClose;
    std::function<void(FindOption option)> onToggleOption;
  };
  struct State {
    int matchCount = 0;
    int currentNumber = 0;  // 0: no current match
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;
    bool badPattern = false;
    bool complete = true;  // false: the search stopped early, the count is what it found
  };

  explicit FindBar(Callbacks callbacks, QWidget* parent = nullptr);

  void setState(const State& state);
  // Shows the query (the one searched last time), selected so that typing replaces it, and
  // puts the keyboard focus in the field.
  void open(const QString& query);
  // The width with the text field at its full 304 pixels.
  int naturalWidth() const;

  QLineEdit* field() const { return m_field; }
  QLabel* counter() const { return m_counter; }
  QToolButton* toggle(FindOption option) const;
  QToolButton* previousButton() const { return m_previous; }
  QToolButton* nextButton() const { return m_next; }
  QToolButton* closeButton() const { return m_close; }

  static QString counterText(const State& state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool handleKey(QKeyEvent* event);
  QToolButton* makeToggle(const QString& icon, const QString& tooltip, FindOption option);

  Callbacks m_callbacks;
  QLineEdit* m_field;
  QLabel* m_counter;
  QToolButton* m_case;
  QToolButton* m_word;
  QToolButton* m_regex;
  QToolButton* m_previous;
  QToolButton* m_next;
  QToolButton* m_close;
};

}  // namespace pylon
