// pylon's terminal engine: one terminal's screens, scrollback, modes and input encoding.
//
// Using it
//   Terminal term(80, 24);               // columns, rows; 10000 lines of scrollback by default
//   term.onOutput = [&](std::string bytes) { pty.write(bytes); };   // keys, paste, replies
//   term.onTitle = [&](const std::string& title) { ... };          // OSC 0/2, once per write()
//   term.onCwdReport = [&](const std::string& uri) { ... };        // OSC 7, the raw URI text
//   term.onResize = [&](int cols, int rows) { pty.resize(cols, rows); };
//   term.onBell = [&] { ... };
//   term.write(bytesFromThePty);         // any chunking; split characters and sequences join up
//   term.resize(120, 40);                // the primary screen reflows wrapped lines
//   term.sendKey(Key::up, mods::kCtrl);  // or encodeKey(...) to get the bytes without sending
//   term.paste("text");                  // sends it, bracketed when the program asked for that
//   term.sendMouse(event);               // only when mouseTracking() != none
//
// Reading the buffer
//   Lines are numbered absolutely: a line keeps its number while output scrolls it into the
//   scrollback, so a Point {line, col} stays on its text. firstLine() is the oldest line still
//   stored, screenTop() the number of the screen's top row, endLine() one past the last line.
//   line(n) gives the row (a scrollback row may be shorter than cols(); missing cells are blank).
//   Scrollback lines are stored compactly and line() decodes them into a small cache: the
//   reference stays valid while fewer than Scrollback::kDecodedLines other scrollback lines are
//   read and until the next write(), resize() or reset(). Not for two threads at once.
//   bufferText() is the text of all lines, a wrapped continuation joined to the line it
//   continues; rangeText(from, to) the text of a range of cells.
//   cellAtTextIndex() maps a position in that text back to a cell (for searches).
//   For drawing: cursor(), modes, palette-free cells (cell.h) and the damage since the last
//   clearDamage(). A view sets onDamage (an OwnedHook) and paints at its own pace.
//
// Selection and highlights
//   ViewController vc(term);             // view_controller.h
//   vc.startSelection(point, SelectionMode::word); vc.extendSelection(other); vc.selectedText();
//   int h = vc.addHighlight(from, to, 0x59FFEB3B); vc.removeHighlight(h);
//   Both stay on their text while output scrolls and while a width change rewraps the lines.
//
// Character widths (the one rule the screen, the cursor and the view share)
//   Characters are joined into grapheme clusters (combining marks, ZWJ sequences, skin-tone
//   modifiers, variation selectors), and a cluster takes the cells of its first character: two
//   for East Asian wide and emoji-presentation characters, one for the rest, one for a character
//   of unassigned width. Two exceptions make a cluster two cells wide: a pair of regional
//   indicators (a flag), and an emoji presentation sequence (a pictographic character or a
//   keycap base #, *, 0-9 followed by U+FE0F). A cluster that becomes wide in the last column
//   moves to the next line like any wide character that does not fit (or stays one cell wide
//   without autowrap). U+FE0E never narrows a wide character. Code points joined to a cluster
//   add no width, so ZWJ and skin-tone sequences are as wide as their first emoji.
//
// Safety: nothing a program prints makes the terminal send anything but the standard replies
// (device attributes, status and cursor reports, terminal parameters, mode reports and status
// strings of the terminal's own state). Titles and OSC 7 reports are
// coalesced to one callback per write(); OSC strings are capped; window size requests from
// programs are ignored; a cell keeps at most kMaxClusterCodepoints code points.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terminal/cell.h"
#include "terminal/input.h"
#include "terminal/owned_hook.h"
#include "terminal/parser.h"
#include "terminal/point.h"
#include "terminal/shell_marks.h"
#include "terminal/screen.h"

namespace pylon::vt {


enum class CursorShape : uint8_t { block, underline, bar };

struct CursorState {
  int col = 0;
  int row = 0;  // screen row
  bool visible = true;
  bool blinking = false;
  CursorShape shape = CursorShape::block;
};

// Something that holds Points into the buffer (a selection, highlights). The terminal moves its
// points when a width change rewraps the lines.
class BufferObserver {
 public:
  virtual ~BufferObserver() = default;
  virtual void collectPoints(std::vector<Point*>& points) = 0;
  virtual void pointsMoved() = 0;
  // Lines left the buffer (the scrollback was full, or it was erased); called once per write.
  virtual void linesDropped() {}
};

class Terminal : private ParserListener {
 public:
  static constexpr size_t kDefaultScrollback = 10000;
  static constexpr int kMaxClusterCodepoints = static_cast<int>(Cluster::kMaxCodepoints);
  static constexpr int kMaxCols = 2000;
  static constexpr int kMaxRows = 1000;
  static constexpr size_t kMaxHyperlinks = 1024;
  static constexpr size_t kMaxTitleLength = 1024;

  Terminal(int cols = 80, int rows = 24, size_t scrollbackLines = kDefaultScrollback);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Towards the host.
  std::function<void(std::string)> onOutput;
  std::function<void(const std::string&)> onTitle;
  std::function<void(const std::string&)> onCwdReport;
  std::function<void(int cols, int rows)> onResize;
  std::function<void()> onBell;
  // For the view that draws the terminal: called at the end of every write() and after
  // resize() and reset. One view at a time; a view removes only its own hook.
  OwnedHook<void()> onDamage;

  void write(std::string_view bytes);
  void resize(int cols, int rows);
  // Full reset (RIS) and erasing the scrollback, as a host-side action.
  void reset();

  // Input. The send* forms hand the bytes to onOutput.
  InputModes inputModes() const { return m_input; }
  std::string encodeKey(Key key, uint8_t modifiers, std::string_view text = {}) const;
  std::string encodeMouse(const MouseEvent& event) const;
  std::string encodePaste(std::string_view text) const;
  void sendKey(Key key, uint8_t modifiers, std::string_view text = {});
  void sendMouse(const MouseEvent& event);
  void sendFocus(bool focused);
  void paste(std::string_view text);
  // Characters typed directly (e.g. from an input method).
  void sendText(std::string_view text);

  // Geometry and lines.
  int cols() const { return m_cols; }
  int rows() const { return m_rows; }
  int64_t firstLine() const { return m_lineBase; }
  int64_t screenTop() const { return m_lineBase + static_cast<int64_t>(m_scrollback.size()); }
  int64_t endLine() const { return screenTop() + m_rows; }
  size_t scrollbackSize() const { return m_scrollback.size(); }
  size_t scrollbackCapacity() const { return m_scrollback.capacity(); }
  // Changes how many lines the scrollback keeps. A smaller limit drops the oldest lines at once
  // (observers, shell marks and views hear of it as of any lines that leave); a larger one
  // keeps what is there.
  void setScrollbackLimit(size_t lines);
  // Heap memory the scrollback's lines take (for measurements).
  size_t scrollbackBytes() const { return m_scrollback.heapBytes(); }
  const Row& line(int64_t absLine) const;
  const Row& screenRow(int row) const { return grid().row(row); }
  bool alternateScreen() const { return m_alternate; }

  std::string bufferText() const;
  // The cell that holds code point `index` of the text of the line that starts at `firstLine`
  // (a line as bufferText() joins it: wrapped rows continue it). Empty cells count as one
  // space, a cell with combining marks as all its code points. Lets a search over the text put
  // its matches on cells.
  Point cellAtTextIndex(int64_t firstLine, size_t index) const;
  // Text of the cells from `from` up to and including `to` (in reading order).
  std::string rangeText(Point from, Point to) const;
  // The text of screen row `row`, trailing blanks trimmed (handy in tests).
  std::string screenLineText(int row) const;
  std::string hyperlink(uint32_t id) const;

  CursorState cursor() const;
  const std::string& title() const { return m_title; }
  bool reverseVideo() const { return m_reverseVideo; }
  bool synchronizedUpdate() const { return m_synchronized; }
  MouseTracking mouseTracking() const { return m_input.mouse; }
  bool bracketedPaste() const { return m_input.bracketedPaste; }

  // Damage: rows changed since clearDamage(); allDirty() when everything must be drawn again
  // (scrolling, switching screens, resizing).
  bool allDirty() const { return m_allDirty; }
  bool rowDirty(int row) const { return m_dirty[static_cast<size_t>(row)] != 0; }
  void clearDamage();

  // Counts every change of the content (writes, resizes, resets): text read from the buffer is
  // still current while this stays the same.
  uint64_t contentGeneration() const { return m_generation; }
  // Counts the changes that rewrite lines already in the scrollback (resizes, resets). While it
  // stays the same, scrollback lines only arrive at the end and leave from the front.
  uint64_t layoutGeneration() const { return m_layoutGeneration; }

  // The prompts, command lines and outputs the shell marked (OSC 133), on the main screen.
  const ShellMarks& shellMarks() const { return m_shellMarks; }
  // The text of the last ended command's output, without its final line break; nothing when
  // the shell never marked a command's end.
  std::optional<std::string> lastCommandOutput() const;

  void addObserver(BufferObserver* observer);
  void removeObserver(BufferObserver* observer);

 private:
  enum class Charset : uint8_t { ascii, decGraphics, british };
  struct Charsets {
    Charset sets[4] = {};  // G0-G3
    int8_t gl = 0;         // the set shifted in (SI, SO, LS2, LS3)
    int8_t single = -1;    // G2 or G3 for the next character only (SS2, SS3), -1 for none
    // False while ASCII prints as itself, the case the fast path of printing relies on.
    bool translates() const { return sets[gl] != Charset::ascii || single >= 0; }
  };
  struct Cursor {
    int col = 0;
    int row = 0;
    bool pendingWrap = false;
    Cell style{};  // attributes and colours new characters get (ch holds the flags only)
    uint32_t link = 0;
    uint32_t underlineColor = 0;
    bool originMode = false;
    Charsets charsets;
  };

  // ParserListener
  void print(char32_t cp) override;
  void printAscii(const char* text, size_t length) override;
  size_t printUtf8(const char* text, size_t length) override;
  void execute(uint8_t control) override;
  void escDispatch(char intermediate, char final) override;
  void csiDispatch(const CsiSequence& seq) override;
  void oscDispatch(std::string_view body) override;
  void dcsDispatch(const CsiSequence& header, std::string_view data) override;

  Grid& grid() { return m_alternate ? m_altGrid : m_mainGrid; }
  const Grid& grid() const { return m_alternate ? m_altGrid : m_mainGrid; }
  Row& cursorRow() { return grid().row(m_cursor.row); }
  Cell blank() const { return Cell{0, 0, m_cursor.style.bg & color::kMask}; }
  void markDirty(int row) { m_dirty[static_cast<size_t>(row)] = 1; }
  void reply(std::string bytes);
  // Tells the shell marks and the observers that lines before firstLine() are gone.
  void linesLeft();

  // Printing
  void printCluster(char32_t cp, int width);
  // printUtf8 prints the characters whose cluster the class before them settles
  // (chars::quickJoin): letters of one or two cells that fit where they go, and marks that extend
  // the cluster before. It stops at anything that needs the general way (a character that wraps
  // wide, a cluster rule to ask, a charset, insert mode, a link), which the parser then hands to
  // print().
  // The grapheme break class before the next character (see chars::quickJoin).
  int classBefore() const;
  // Clears the wide characters a character of `width` cells at `col` would cut in half.
  void clearWideUnder(Row& row, int col, int width);
  // Asks the full break rules whether `cp` joins the last cluster, and adds it when it does.
  bool joinToPrevious(char32_t cp);
  void appendToLastCluster(char32_t cp);
  void widenLastCluster();
  // Puts the cursor after a character that ends before column `next`, with the wrap pending when
  // that is past the right edge.
  void cursorForwardAfterPrint(int next);
  char32_t mapCharset(char32_t cp);
  void wrapIfPending();
  void clearWideAt(Row& row, int col);
  void writeCell(Row& row, int col, char32_t cp, uint32_t flags);

  // Semantic operations
  void carriageReturn();
  void lineFeed();
  void index();
  void reverseIndex();
  void backspace();
  void tab(int count);
  void backTab(int count);
  void cursorTo(int row, int col);  // screen coordinates, clamped
  void cursorToOrigin(int row, int col);  // 0-based, relative to the origin when DECOM is on
  void cursorUp(int n);
  void cursorDown(int n);
  void cursorForward(int n);
  void cursorBackward(int n);
  void scrollUp(int n);
  void scrollDown(int n);
  // Moves rows top..bottom by n, blank rows coming in at the other end.
  void shiftRowsUp(int top, int bottom, int n);
  void shiftRowsDown(int top, int bottom, int n);
  void insertLines(int n);
  void deleteLines(int n);
  void insertCells(int n);
  void deleteCells(int n);
  void eraseCells(int n);
  void eraseInLine(int mode);
  void eraseInDisplay(int mode);
  void eraseRow(int row, int from, int to);
  void repeatLast(char32_t cp, int n);
  void setMargins(int top, int bottom);
  void setLeftRightMargins(int left, int right);
  void resetLeftRightMargins() { m_marginLeft = 0; m_marginRight = m_cols - 1; }
  bool hasLeftRightMargins() const { return m_marginLeft != 0 || m_marginRight != m_cols - 1; }
  bool insideLeftRightMargins(int col) const { return col >= m_marginLeft && col <= m_marginRight; }
  // One past the last column that printing and editing at `col` may use: the right margin for a
  // column inside it, else the screen's edge.
  int rightEdge(int col) const { return col <= m_marginRight ? m_marginRight + 1 : m_cols; }
  // Moves the cells between the left and right margins of rows top..bottom by n rows.
  void shiftColumnsUp(int top, int bottom, int n);
  void shiftColumnsDown(int top, int bottom, int n);
  void splitWideAtMargins(Row& row);
  void saveCursor();
  void restoreCursor();
  void switchScreen(bool alternate, bool clear);
  void columnMode();  // DECCOLM
  void screenAlignment();
  void softReset();
  void hardReset();
  void setMode(int mode, bool on);
  void setPrivateMode(int mode, bool on);
  int privateModeState(int mode) const;
  void setGraphicRendition(const CsiParams& params);
  void deviceStatusReport(int which, bool decPrivate);
  void requestStatusString(std::string_view request);  // DECRQSS
  std::string graphicRenditionReport() const;
  int cursorStyleParam() const;
  void setTitle(std::string_view text);
  void setHyperlink(std::string_view params, std::string_view uri);
  void resetTabStops();

  // Resizing
  void resizeAlternate(int cols, int rows);
  void resizeRowsOnly(int rows);
  void reflow(int cols, int rows);

  Parser m_parser{*this};
  int m_cols;
  int m_rows;
  Grid m_mainGrid;
  Grid m_altGrid;
  Scrollback m_scrollback;
  int64_t m_lineBase = 0;
  bool m_alternate = false;

  Cursor m_cursor;
  Cursor m_saved[2];  // DECSC per screen
  int m_marginTop = 0;
  int m_marginBottom = 0;
  int m_marginLeft = 0;
  int m_marginRight = 0;
  bool m_leftRightMarginMode = false;  // DECLRMM
  std::vector<uint8_t> m_tabStops;

  // modes
  InputModes m_input;
  bool m_autowrap = true;
  bool m_insert = false;
  bool m_reverseVideo = false;
  bool m_cursorVisible = true;
  bool m_cursorBlink = false;
  CursorShape m_cursorShape = CursorShape::block;
  bool m_synchronized = false;

  // the previous printed character, for grapheme clusters and REP
  char32_t m_lastCp = 0;
  int32_t m_graphemeState = 0;
  int m_lastRow = -1;
  int m_lastCol = 0;
  char32_t m_repeatCp = 0;

  // reported at the end of write()
  std::string m_title;
  bool m_titleChanged = false;
  std::string m_cwd;
  bool m_cwdChanged = false;
  bool m_bell = false;

  std::vector<std::string> m_links;  // slot i holds link id i + 1 (modulo the generation)
  std::vector<uint32_t> m_linkIds;
  std::unordered_map<std::string, uint32_t> m_linkByUri;
  size_t m_nextLinkSlot = 0;

  std::vector<uint8_t> m_dirty;
  bool m_allDirty = true;
  std::vector<BufferObserver*> m_observers;
  ShellMarks m_shellMarks;
  uint64_t m_generation = 0;
  uint64_t m_layoutGeneration = 0;
};

}  // namespace pylon::vt
