#pragma once

#include <QWidget>
#include <memory>

namespace pylon::vt {
class Terminal;
class ViewController;
}  // namespace pylon::vt

namespace pylon {

class TerminalView;

// A small read-only terminal that shows how panes look with the current settings: our engine
// and view over a short sample (a prompt, a coloured directory listing, the prompt again). It
// owns its engine; nothing typed reaches it and it takes no focus or pointer input.
class TerminalPreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 130;
  static constexpr int kPadding = 10;

  explicit TerminalPreview(QWidget* parent = nullptr);
  ~TerminalPreview() override;

  // Colours for an empty pane appearance in the given colour mode, at the given font size.
  void apply(double fontSize, bool monochrome);

  TerminalView* view() const { return m_view; }
  vt::Terminal& terminal() const { return *m_terminal; }
  // The sample as written: the prompt line, the listing, the prompt again.
  static const char* sampleBytes();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<vt::Terminal> m_terminal;
  std::unique_ptr<vt::ViewController> m_controller;
  TerminalView* m_view = nullptr;
};

}  // namespace pylon
