// Selection and highlights of one terminal's view. Both are anchored to absolute line numbers,
// so they stay on their text while output scrolls it and while a width change rewraps it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/terminal.h"

namespace pylon::vt {

enum class SelectionMode : uint8_t { character, word, line };

struct Highlight {
  Point start;  // first cell
  Point end;    // last cell (inclusive)
  uint32_t argb = 0;
};

// One match of a search: its first and last cell (inclusive).
struct SearchMark {
  Point start;
  Point end;
};

class ViewController : public BufferObserver {
 public:
  explicit ViewController(Terminal& terminal);
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // Called after every change of the selection.
  std::function<void()> onSelectionChanged;
  // Called after every change of the selection or the highlights (the view redraws). One
  // view at a time; a view removes only its own hook.
  OwnedHook<void()> onViewChanged;

  // A press starts a selection at a cell; a drag extends it. In word and line modes both ends
  // snap outwards to whole words or lines.
  void startSelection(Point at, SelectionMode mode);
  void extendSelection(Point to);
  void selectRange(Point from, Point to);  // character mode, both ends inclusive
  void selectLines(int64_t first, int64_t last);
  void clearSelection();
  bool hasSelection() const;
  // The selected cells, first and last inclusive, in reading order (after snapping).
  std::optional<std::pair<Point, Point>> selection() const;
  bool isSelected(Point cell) const;
  std::string selectedText() const;

  int addHighlight(Point start, Point end, uint32_t argb);
  void removeHighlight(int handle);
  void clearHighlights();
  const std::map<int, Highlight>& highlights() const { return m_highlights; }

  // The matches of a search, kept apart from the highlights: a search can find a hundred
  // thousand matches, and the view draws only those on its rows. Marks are in reading order
  // and do not overlap; one of them (or none: -1) is the current match, drawn in its own
  // colour. Like highlights they stay on their text and go with their lines.
  // `owner` is whoever set the marks: clearing with another owner leaves them (a pane torn down
  // after a newer pane of the same terminal took over).
  void setSearchMarks(const void* owner, std::vector<SearchMark> marks, int current, uint32_t argb,
                      uint32_t currentArgb);
  void setCurrentSearchMark(int index);
  void clearSearchMarks(const void* owner);
  const std::vector<SearchMark>& searchMarks() const { return m_marks; }
  int currentSearchMark() const { return m_currentMark; }
  uint32_t searchMarkColor(size_t index) const {
    return static_cast<int>(index) == m_currentMark ? m_currentMarkArgb : m_markArgb;
  }
  // Index of the first mark that reaches line `line` or a later one.
  size_t firstSearchMarkFrom(int64_t line) const;
  // Called when marks went with lines that left the scrollback (the count changed).
  OwnedHook<void()> onSearchMarksDropped;

  // BufferObserver
  void collectPoints(std::vector<Point*>& points) override;
  void pointsMoved() override;
  void linesDropped() override;

 private:
  std::pair<Point, Point> snapped() const;
  Point wordStart(Point p) const;
  Point wordEnd(Point p) const;
  void changed();
  bool anchorsValid() const;
  // Drops highlights and marks whose first line has left the buffer; true when any went.
  bool dropGone();

  Terminal& m_terminal;
  bool m_active = false;
  SelectionMode m_mode = SelectionMode::character;
  Point m_anchor;
  Point m_head;
  std::map<int, Highlight> m_highlights;
  int m_nextHandle = 1;
  std::vector<SearchMark> m_marks;
  const void* m_marksOwner = nullptr;
  int m_currentMark = -1;
  uint32_t m_markArgb = 0;
  uint32_t m_currentMarkArgb = 0;
};

}  // namespace pylon::vt
