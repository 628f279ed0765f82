/*
 * Shows a fixed-height, non-interactive preview of a terminal: the preview owns an 80-column,
 * 5-row engine and its view controller, puts a TerminalView inside a 1-pixel margin, and writes
 * the sample text into the engine once. Later calls to apply only restyle that same text. The
 * destructor deletes the view before the engine and controller are freed.
 */
#include "widgets/terminal_preview.h"

#include <QPainter>
#include <QVBoxLayout>

#include "models/pane_appearance.h"
#include "terminal/terminal.h"
#include "terminal/view_controller.h"
#include "ui/app_theme.h"
#include "ui/terminal_theme_util.h"
#include "widgets/terminal_view.h"

namespace pylon {

TerminalPreview::TerminalPreview(QWidget* parent)
    : QWidget(parent),
      m_terminal(std::make_unique<vt::Terminal>(80, 5, 100)),
      m_controller(std::make_unique<vt::ViewController>(*m_terminal)) {
  setObjectName(QStringLiteral("terminal_preview"));
  setFixedHeight(kHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);  // a thin border around the terminal
  m_view = new TerminalView(*m_terminal, m_controller.get(), this);
  m_view->setFocusPolicy(Qt::NoFocus);
  m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_view->setPadding(QMargins(kPadding, kPadding, kPadding, kPadding));
  layout->addWidget(m_view);
  apply(13, false);
  m_terminal->write(sampleBytes());
}

void TerminalPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(AppTheme::current().outlineVariant, 1));
  p.setBrush(QColor::fromRgba(m_view->theme().background));
  // The half-pixel inset puts the 1-pixel pen on whole pixels. The fill uses the view's background
  // colour, so the margin matches the terminal.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

TerminalPreview::~TerminalPreview() {
  // The view goes first: it unhooks from the engine it draws.
  delete m_view;
}

const char* TerminalPreview::sampleBytes() {
  return "user@host \x1b[34m~/code\x1b[0m $ ls --color\r\n"
         "\x1b[34mDocuments\x1b[0m  \x1b[32mbuild.sh\x1b[0m  README.md  \x1b[31merror.log\x1b[0m\r\n"
         "user@host \x1b[34m~/code\x1b[0m $ ";
}

void TerminalPreview::apply(double fontSize, bool monochrome) {
  m_view->setTheme(TerminalThemeUtil::build(PaneAppearance{}, monochrome));
  TerminalTextStyle style;
  style.fontSize = fontSize;
  // With size 13, each cell is qRound(15.6) = 16 pixels high.
  style.lineHeight = 1.2;
  m_view->setTextStyle(style);
}

}  // namespace pylon
