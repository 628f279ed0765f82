// Helpers shared by the engine tests: a terminal that records what it sends, and screen dumps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal.h"

namespace pylon::vt::test {

struct TestTerminal {
  Terminal term;
  std::string sent;
  std::vector<std::string> titles;

  explicit TestTerminal(int cols = 10, int rows = 4, size_t scrollback = 100) : term(cols, rows, scrollback) {
    term.onOutput = [this](std::string bytes) { sent += bytes; };
    term.onTitle = [this](const std::string& t) { titles.push_back(t); };
  }
  TestTerminal& operator<<(std::string_view bytes) {
    term.write(bytes);
    return *this;
  }
  // The visible screen, one string per row, trailing blanks trimmed.
  std::vector<std::string> screen() const {
    std::vector<std::string> rows;
    for (int y = 0; y < term.rows(); ++y) rows.push_back(term.screenLineText(y));
    return rows;
  }
  std::vector<std::string> scrollback() const {
    std::vector<std::string> lines;
    for (int64_t n = term.firstLine(); n < term.screenTop(); ++n) lines.push_back(term.rangeText({n, 0}, {n, 1 << 20}));
    return lines;
  }
  std::pair<int, int> cursor() const { return {term.cursor().row, term.cursor().col}; }
  const Cell& cell(int row, int col) const { return term.screenRow(row).cells[static_cast<size_t>(col)]; }
};

}  // namespace pylon::vt::test
