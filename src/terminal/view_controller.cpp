/*
 * Keeps a terminal view's selection, colored highlights and search marks in buffer coordinates,
 * and tells listeners through the onSelectionChanged and onViewChanged callbacks when they change.
 * The selection is an anchor, a head and a mode; snapped() orders the two ends and widens them to
 * words or whole wrapped lines, and selection, isSelected and selectedText all read through it.
 * The controller is registered as a terminal observer for its whole lifetime. collectPoints hands
 * out writable pointers to every stored point, and dropGone discards highlights and marks whose
 * start line is before the terminal's first line. Marks are kept in buffer order, which
 * firstSearchMarkFrom and dropGone rely on for their binary searches.
 */
#include "terminal/view_controller.h"

#include <utf8proc.h>

#include <algorithm>

namespace pylon::vt {

namespace {

// Word characters: letters, digits and the punctuation of paths and addresses, so a double
// click takes a whole file name or URL.
bool isWordChar(char32_t cp) {
  // Code point 0 (a cell with nothing in it) and the blank always end a word.
  if (cp == 0 || cp == ' ') return false;
  if (cp < 0x80) {
    if ((cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return true;
    // Any other ASCII punctuation, such as a parenthesis or a comma, ends a word.
    return std::u32string_view(U"_-./~:@%+#?=&").find(cp) != std::u32string_view::npos;
  }
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // In utf8proc's ordering the categories from PC to PO are all the punctuation ones, so beyond
  // ASCII every character but a space separator or punctuation counts as part of a word.
  return cat != UTF8PROC_CATEGORY_ZS && !(cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_PO);
}

}  // namespace

ViewController::ViewController(Terminal& terminal) : m_terminal(terminal) { m_terminal.addObserver(this); }

ViewController::~ViewController() { m_terminal.removeObserver(this); }

// A selection change fires both callbacks, since what is shown changes with it.
void ViewController::changed() {
  if (onSelectionChanged) onSelectionChanged();
  if (onViewChanged) onViewChanged();
}

void ViewController::startSelection(Point at, SelectionMode mode) {
  m_active = true;
  m_mode = mode;
  m_anchor = at;
  m_head = at;
  changed();
}

void ViewController::extendSelection(Point to) {
  if (!m_active) return;
  m_head = to;
  changed();
}

void ViewController::selectRange(Point from, Point to) {
  m_active = true;
  m_mode = SelectionMode::character;
  m_anchor = from;
  m_head = to;
  changed();
}

void ViewController::selectLines(int64_t first, int64_t last) {
  m_active = true;
  m_mode = SelectionMode::line;
  m_anchor = Point{first, 0};
  m_head = Point{last, 0};
  changed();
}

void ViewController::clearSelection() {
  if (!m_active) return;
  m_active = false;
  changed();
}

bool ViewController::anchorsValid() const {
  return std::min(m_anchor.line, m_head.line) >= m_terminal.firstLine();
}

bool ViewController::hasSelection() const { return m_active && anchorsValid(); }

Point ViewController::wordStart(Point p) const {
  const Row& r = m_terminal.line(p.line);
  int col = std::clamp(p.col, 0, m_terminal.cols() - 1);
  // A click on the right half of a wide character starts from its left half, whose cell holds the
  // code point.
  if (col > 0 && static_cast<size_t>(col) < r.cells.size() && r.cells[static_cast<size_t>(col)].has(Cell::kSpacer)) --col;
  const bool word = isWordChar(r.codepoint(static_cast<size_t>(col)));
  while (col > 0) {
    size_t prev = static_cast<size_t>(col - 1);
    if (prev < r.cells.size() && r.cells[prev].has(Cell::kSpacer) && prev > 0) {
      --prev;  // step over the right half of a wide character
    }
    // A run of non-word characters extends only over the same character: in "!!!,," starting on a
    // '!' takes the three '!' and stops at the comma.
    if (isWordChar(r.codepoint(prev)) != word || (!word && r.codepoint(prev) != r.codepoint(static_cast<size_t>(col))))
      break;
    col = static_cast<int>(prev);
  }
  return Point{p.line, col};
}

Point ViewController::wordEnd(Point p) const {
  const Row& r = m_terminal.line(p.line);
  int col = std::clamp(p.col, 0, m_terminal.cols() - 1);
  if (col > 0 && static_cast<size_t>(col) < r.cells.size() && r.cells[static_cast<size_t>(col)].has(Cell::kSpacer)) --col;
  const char32_t start = r.codepoint(static_cast<size_t>(col));
  const bool word = isWordChar(start);
  while (col + 1 < m_terminal.cols()) {
    size_t next = static_cast<size_t>(col + 1);
    // Spacer cells are stepped onto rather than tested, so the end can land on the right half of a
    // wide character.
    if (next < r.cells.size() && r.cells[next].has(Cell::kSpacer)) {
      col = static_cast<int>(next);
      continue;
    }
    char32_t cp = r.codepoint(next);
    if (isWordChar(cp) != word || (!word && cp != start)) break;
    col = static_cast<int>(next);
  }
  return Point{p.line, col};
}

std::pair<Point, Point> ViewController::snapped() const {
  // The ends are put in order first, so dragging backwards selects the same cells as dragging
  // forwards.
  Point a = std::min(m_anchor, m_head);
  Point b = std::max(m_anchor, m_head);
  switch (m_mode) {
    case SelectionMode::character:
      break;
    case SelectionMode::word:
      a = wordStart(a);
      b = wordEnd(b);
      break;
    case SelectionMode::line:
      // whole lines, including the rows a wrapped line continues on
      while (a.line > m_terminal.firstLine() && m_terminal.line(a.line - 1).wrapped) --a.line;
      while (b.line + 1 < m_terminal.endLine() && m_terminal.line(b.line).wrapped) ++b.line;
      // Line mode always covers the full width of every row, from column 0 to cols() - 1.
      a.col = 0;
      b.col = m_terminal.cols() - 1;
      break;
  }
  return {a, b};
}

std::optional<std::pair<Point, Point>> ViewController::selection() const {
  if (!hasSelection()) return std::nullopt;
  return snapped();
}

bool ViewController::isSelected(Point cell) const {
  if (!hasSelection()) return false;
  auto [a, b] = snapped();
  // Both ends are inclusive.
  return a <= cell && cell <= b;
}

std::string ViewController::selectedText() const {
  if (!hasSelection()) return {};
  auto [a, b] = snapped();
  return m_terminal.rangeText(a, b);
}

int ViewController::addHighlight(Point start, Point end, uint32_t argb) {
  // Handles come from a running counter, so the next add does not hand out a handle that was just
  // removed.
  int handle = m_nextHandle++;
  m_highlights.emplace(handle, Highlight{std::min(start, end), std::max(start, end), argb});
  if (onViewChanged) onViewChanged();
  return handle;
}

void ViewController::removeHighlight(int handle) {
  if (m_highlights.erase(handle) && onViewChanged) onViewChanged();
}

void ViewController::clearHighlights() {
  if (m_highlights.empty()) return;
  m_highlights.clear();
  if (onViewChanged) onViewChanged();
}

void ViewController::setSearchMarks(const void* owner, std::vector<SearchMark> marks, int current, uint32_t argb,
                                    uint32_t currentArgb) {
  m_marksOwner = owner;
  m_marks = std::move(marks);
  m_markArgb = argb;
  m_currentMarkArgb = currentArgb;
  // An index out of range, such as -1 or marks.size(), means that no mark is current.
  m_currentMark = current >= 0 && static_cast<size_t>(current) < m_marks.size() ? current : -1;
  if (onViewChanged) onViewChanged();
}

void ViewController::setCurrentSearchMark(int index) {
  m_currentMark = index >= 0 && static_cast<size_t>(index) < m_marks.size() ? index : -1;
  if (onViewChanged) onViewChanged();
}

void ViewController::clearSearchMarks(const void* owner) {
  // A call from an owner other than the one that set the marks is ignored.
  if (owner != m_marksOwner) return;
  m_marksOwner = nullptr;
  if (m_marks.empty() && m_currentMark < 0) return;
  m_marks.clear();
  // Releases the vector's memory as well as emptying it.
  m_marks.shrink_to_fit();
  m_currentMark = -1;
  if (onViewChanged) onViewChanged();
}

size_t ViewController::firstSearchMarkFrom(int64_t line) const {
  // Marks do not overlap, so their last cells are in order as well.
  auto it = std::partition_point(m_marks.begin(), m_marks.end(),
                                 [line](const SearchMark& m) { return m.end.line < line; });
  return static_cast<size_t>(it - m_marks.begin());
}

void ViewController::collectPoints(std::vector<Point*>& points) {
  if (m_active) {
    points.push_back(&m_anchor);
    points.push_back(&m_head);
  }
  for (auto& [handle, h] : m_highlights) {
    points.push_back(&h.start);
    points.push_back(&h.end);
  }
  // Pointers into m_marks stay valid only while the vector is not reallocated.
  points.reserve(points.size() + 2 * m_marks.size());
  for (SearchMark& m : m_marks) {
    points.push_back(&m.start);
    points.push_back(&m.end);
  }
}

bool ViewController::dropGone() {
  const int64_t first = m_terminal.firstLine();
  const size_t highlights = m_highlights.size();
  // A highlight is dropped as soon as its start line goes, even if its end is still in the buffer.
  std::erase_if(m_highlights, [first](const auto& entry) { return entry.second.start.line < first; });
  // Marks are in order: the ones that went are at the front.
  auto keep = std::partition_point(m_marks.begin(), m_marks.end(),
                                   [first](const SearchMark& m) { return m.start.line < first; });
  const auto dropped = static_cast<int>(keep - m_marks.begin());
  if (dropped > 0) {
    m_marks.erase(m_marks.begin(), keep);
    // The current match went with them: the first one left takes its place.
    m_currentMark = m_currentMark < 0 ? -1 : std::max(m_marks.empty() ? -1 : 0, m_currentMark - dropped);
    if (onSearchMarksDropped) onSearchMarksDropped();
  }
  // Reports whether anything was removed, so that linesDropped calls onViewChanged only when
  // something went.
  return dropped > 0 || highlights != m_highlights.size();
}

void ViewController::pointsMoved() {
  // Highlights and marks whose text left the scrollback are dropped.
  dropGone();
  // The selection callbacks fire only while a selection is active.
  if (m_active) changed();
}

void ViewController::linesDropped() {
  if (dropGone() && onViewChanged) onViewChanged();
}

}  // namespace pylon::vt
