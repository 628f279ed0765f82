/*
 * Shows one terminal session inside a window: it builds a TerminalView over the session's emulator
 * and view controller, then drives copy, paste, clipboard slots, prompt jumps, saving output,
 * appearance changes and find-in-buffer around it. The session is looked up by id on every use and
 * may be gone at any time, so each method first checks it. attach installs the session's change,
 * find and selection callbacks and marks this pane as their owner; detach removes them only while
 * the pane still owns them. An event filter on the view, its viewport and the find field turns
 * focus, keys and right presses into pane behaviour. Window-level actions such as split, move,
 * close and persist go out through PaneCallbacks.
 */
#include "widgets/terminal_pane.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QWidgetAction>

#include "localization/app_localizations.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "terminal/view_controller.h"
#include "ui/app_icons.h"
#include "ui/clipboard_util.h"
#include "util/file_util.h"
#include "ui/notices.h"
#include "ui/terminal_theme_util.h"
#include "widgets/find_bar.h"
#include "widgets/menu_chip.h"
#include "widgets/terminal_view.h"

namespace pylon {
namespace {

// Translates a key through AppLocalizations; the second form fills the text's placeholders from
// vars.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
QString tr_(const char* key, const Json& vars) { return AppLocalizations::translate(QLatin1String(key), vars); }

// kLeftMargin is the view's left padding in pixels; kBorder is the focus border's pen width, whose
// half is also how far the border is inset.
constexpr int kLeftMargin = 8;
constexpr int kBorder = 2;

// Draws over the pane without taking input: the focus border and the wash over an inactive
// pane among splits.
}  // namespace

class PaneOverlay : public QWidget {
 public:
  explicit PaneOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  // Set by the pane (setConfig, onFocusChange and the constructor), which then calls update();
  // paintEvent only reads them.
  bool border = false;
  bool dim = false;

 protected:
  // The wash is the inherited Window colour (the terminal background, set in applyAppearance) at
  // alpha 90 of 255. The border is drawn after it so the wash never fades it, and the rectangle is
  // inset by half the pen width so the whole 2-pixel stroke stays inside the widget.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (dim) {
      QColor wash = palette().color(QPalette::Window);
      wash.setAlpha(90);
      p.fillRect(rect(), wash);
    }
    if (border) {
      p.setPen(QPen(palette().color(QPalette::Highlight), kBorder));
      p.drawRect(QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));
    }
  }
};

// Focus highlighting and dimming apply only when the pane sits in a split; a lone pane never draws
// either.
TerminalPane::TerminalPane(SessionManager& sessions, QString sessionId, PaneViewConfig config, PaneCallbacks callbacks,
                           bool inSplit, QWidget* parent)
    : QWidget(parent),
      m_sessions(sessions),
      m_sessionId(std::move(sessionId)),
      m_config(config),
      m_callbacks(std::move(callbacks)),
      m_inSplit(inSplit),
      m_highlightFocus(inSplit && config.focusHighlight),
      m_dimWhenInactive(inSplit && config.dimInactivePanes) {
  // Fills with the Window colour, which applyAppearance sets to the terminal background.
  setAutoFillBackground(true);
  TerminalSession* s = session();
  if (!s) return;  // a pane whose session is gone draws nothing
  m_view = new TerminalView(s->emulator(), &s->viewController(), this);
  // The session may go before this pane (both are deleted later, in either order).
  connect(s, &TerminalSession::terminalClosing, m_view, &TerminalView::detachTerminal);
  // Key and focus events arrive at the view, while mouse presses arrive at its viewport, so both
  // are filtered.
  m_view->installEventFilter(this);
  m_view->viewport()->installEventFilter(this);
  // The pane opens its own menu from the right press in eventFilter instead.
  m_view->setContextMenuPolicy(Qt::NoContextMenu);
  // The margin is the view's own padding, so it takes the terminal's background, reversed
  // with the screen (DECSCNM) as the cells are.
  m_view->setPadding(QMargins(kLeftMargin, 8, 0, 8));
  if (m_callbacks.isWindowKey) m_view->setWindowKeyFilter(m_callbacks.isWindowKey);
  // Shows the selected byte count; it lets clicks through to the terminal.
  m_badge = new QLabel(this);
  m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,150); color: white; border-radius: 4px; padding: 2px 6px; }"));
  m_badge->hide();
  // Created after the view so it stacks above it; layoutChildren raises it again on every layout.
  m_overlay = new PaneOverlay(this);
  m_overlay->dim = m_dimWhenInactive;  // until the pane gets focus
  // A baseline, so that onSessionChanged reports only changes made after the pane was built.
  m_lastCwd = s->cwd();
  m_lastTitle = s->title();
  applyAppearance();
  attach();
  layoutChildren();
}

// Gives back the session's hooks, if the session still exists and this pane still owns them.
TerminalPane::~TerminalPane() { detach(); }

// Null once the manager no longer has a session with this id.
TerminalSession* TerminalPane::session() const { return m_sessions.getSession(m_sessionId); }

// Each callback has one slot on the session, so a later pane attached to the same session replaces
// these, and hooksOwner then names that pane. onSearchMarksDropped is keyed by this pane, so
// several panes can each register there.
void TerminalPane::attach() {
  TerminalSession* s = session();
  if (!s) return;
  s->onChanged = [this] { onSessionChanged(); };
  s->onFindRequested = [this] { requestFind(); };
  s->viewController().onSelectionChanged = [this] { onSelectionChanged(); };
  s->viewController().onSearchMarksDropped.set(this, [this] { updateFindBar(); });
  s->hooksOwner = this;
}

// A disposed session is left alone. Search marks and the drop handler are keyed by pane, so they
// are cleared whatever the ownership.
void TerminalPane::detach() {
  TerminalSession* s = session();
  if (!s || s->disposed()) return;
  // The matches go with the pane (unless a newer pane of the session has put its own).
  s->viewController().clearSearchMarks(this);
  s->viewController().onSearchMarksDropped.clear(this);
  // A newer pane of the same session keeps its own hooks.
  if (s->hooksOwner != this) return;
  s->onChanged = nullptr;
  s->onFindRequested = nullptr;
  s->viewController().onSelectionChanged = nullptr;
  s->hooksOwner = nullptr;
}

// Rebuilds the theme and text style from the session's appearance. A blank font family becomes
// "monospace", and a font size of zero or less falls back to the config's default (a size of 0
// with a default of 13 gives 13). The Window colour set here is what the pane fills with and what
// the overlay's wash uses.
void TerminalPane::applyAppearance() {
  TerminalSession* s = session();
  if (!s || !m_view) return;
  const TerminalTheme theme = TerminalThemeUtil::build(s->appearance(), m_config.monochrome);
  m_view->setTheme(theme);
  TerminalTextStyle style;
  const QString family = s->appearance().fontFamily.trimmed();
  style.fontFamily = family.isEmpty() ? QStringLiteral("monospace") : family;
  style.fontSize = s->appearance().fontSize > 0 ? s->appearance().fontSize : m_config.defaultFontSize;
  m_view->setTextStyle(style);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(theme.background));
  setPalette(pal);
  m_view->verticalScrollBar()->setFixedWidth(int(m_config.scrollbarWidth));
}

// Recomputes the split-dependent flags and sets the overlay from the current focus, so a changed
// setting shows at once without waiting for a focus change.
void TerminalPane::setConfig(const PaneViewConfig& config) {
  m_config = config;
  m_highlightFocus = m_inSplit && config.focusHighlight;
  m_dimWhenInactive = m_inSplit && config.dimInactivePanes;
  if (m_overlay) {
    m_overlay->border = m_highlightFocus && m_hasFocus;
    m_overlay->dim = m_dimWhenInactive && !m_hasFocus;
    m_overlay->update();
  }
  applyAppearance();
  layoutChildren();
}

// Reports what the overlay is set to draw at the moment.
bool TerminalPane::drawsFocusBorder() const { return m_overlay && m_overlay->border; }

bool TerminalPane::drawsDimmed() const { return m_overlay && m_overlay->dim; }

void TerminalPane::focusTerminal() {
  if (m_view) m_view->setFocus(Qt::OtherFocusReason);
}

void TerminalPane::resizeEvent(QResizeEvent*) { layoutChildren(); }

// The view and overlay cover the whole pane. Because the find bar and the badge are raised after
// the overlay, they end up above it, with the badge on top.
void TerminalPane::layoutChildren() {
  if (!m_view) return;
  m_view->setGeometry(rect());
  m_overlay->setGeometry(rect());
  m_overlay->raise();
  placeFindBar();
  updateBadge();
}

// Shown only while a selection has a nonzero byte count. It sits 8 pixels in from the bottom and 8
// pixels left of the scrollbar; for example, an 800×600 pane with a 10-pixel scrollbar and a
// 120×20 badge puts it at (662, 572).
void TerminalPane::updateBadge() {
  if (!m_badge) return;
  m_badge->setVisible(m_selectedBytes > 0);
  if (m_selectedBytes <= 0) return;
  m_badge->setText(tr_("app.terminal.bytes_selected", Json{{"count", m_selectedBytes}}));
  m_badge->adjustSize();
  m_badge->move(width() - int(m_config.scrollbarWidth) - 8 - m_badge->width(), height() - 8 - m_badge->height());
  m_badge->raise();
}

// With focus-follows-mouse on, entering the pane focuses the terminal unless it already has focus.
void TerminalPane::enterEvent(QEnterEvent*) {
  if (m_config.focusFollowsMouse && !m_hasFocus) focusTerminal();
}

// Gaining focus marks the session active even when the pane already counted as focused. The
// overlay is changed and repainted only on a real change.
void TerminalPane::onFocusChange(bool focused) {
  if (focused) {
    if (TerminalSession* s = session()) m_sessions.setActiveSession(s);
  }
  if (focused == m_hasFocus) return;
  m_hasFocus = focused;
  m_overlay->border = m_highlightFocus && m_hasFocus;
  m_overlay->dim = m_dimWhenInactive && !m_hasFocus;
  m_overlay->update();
}

// An exited session that is not waiting to reconnect asks the owner to close this pane and stops
// there. Otherwise, a new working directory asks for persistence and a new title asks for a
// rebuild, each at most once per change.
void TerminalPane::onSessionChanged() {
  TerminalSession* s = session();
  if (!s) return;
  if (s->exited() && !s->awaitingReconnect()) {
    if (m_callbacks.onClose) m_callbacks.onClose(m_sessionId);
    return;
  }
  if (s->cwd() != m_lastCwd) {
    m_lastCwd = s->cwd();
    if (m_callbacks.onPersist) m_callbacks.onPersist();
  }
  if (s->title() != m_lastTitle) {
    m_lastTitle = s->title();
    if (m_callbacks.onAppRebuild) m_callbacks.onAppRebuild();
  }
  update();
}

// The count is in UTF-8 bytes, not characters: a selected "é" counts as 2. The badge is relaid
// only when the count differs, and copy-on-select skips an empty selection.
void TerminalPane::onSelectionChanged() {
  TerminalSession* s = session();
  if (!s) return;
  const QString text = QString::fromStdString(s->viewController().selectedText());
  const qsizetype bytes = text.toUtf8().size();
  if (bytes != m_selectedBytes) {
    m_selectedBytes = bytes;
    updateBadge();
  }
  if (m_config.copyOnSelect && !text.isEmpty()) ClipboardUtil::copyText(text);
}

// ShortcutOverride is handled alongside KeyPress: claiming it keeps the window's shortcuts from
// taking the key, and the action then runs on the KeyPress that follows.
bool TerminalPane::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (watched == m_view || (m_findBar && watched == static_cast<QObject*>(m_findBar->field()))) onFocusChange(true);
      break;
    case QEvent::FocusOut:
      // Focus moving between the terminal and the find bar stays in the pane.
      if (watched == m_view || (m_findBar && watched == static_cast<QObject*>(m_findBar->field()))) {
        // Focus that has moved to another widget inside the pane, such as between the terminal and
        // the find field, keeps the pane focused. A null focus widget, or one outside the pane,
        // clears it.
        QWidget* now = QApplication::focusWidget();
        onFocusChange(now && now != watched && isAncestorOf(now));
      }
      break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (watched == m_view && handleReconnectKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      if (watched == m_view && handleShortcut(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The menu, unless the program asked for mouse reports (Shift still opens the menu).
      const bool programWantsMouse = session() && session()->emulator().mouseTracking() != vt::MouseTracking::none &&
                                     !(mouse->modifiers() & Qt::ShiftModifier);
      // Returning true consumes the press, so the view neither starts a selection nor reports it
      // to the program.
      if (mouse->button() == Qt::RightButton && !programWantsMouse) {
        showContextMenu(mouse->globalPosition().toPoint());
        return true;
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// A dropped connection waits for its answer: Enter connects again in this pane, Escape closes it.
bool TerminalPane::handleReconnectKey(QKeyEvent* event) {
  // Any modifier other than the keypad one makes this return false. On ShortcutOverride the key is
  // only claimed, so the reconnect or close happens once, on the KeyPress.
  TerminalSession* s = session();
  if (!s || !s->awaitingReconnect() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (!enter && key != Qt::Key_Escape) return false;
  if (event->type() == QEvent::ShortcutOverride) return true;
  if (enter) {
    s->reconnect();
  } else if (m_callbacks.onClose) {
    m_callbacks.onClose(m_sessionId);
  }
  return true;
}

// Copy and paste keys: Command+C/V/A on macOS; Ctrl+Shift+C/V/A and Shift+Insert elsewhere,
// where plain Ctrl+C belongs to the program.
bool TerminalPane::handleShortcut(QKeyEvent* event) {
  // On macOS, Qt reports the Command key as ControlModifier, which is why plain Control is tested
  // there.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
#ifdef Q_OS_MACOS
  const bool command = mods == Qt::ControlModifier;
#else
  const bool command = mods == (Qt::ControlModifier | Qt::ShiftModifier);
#endif
  const int key = event->key();
  if (command && (key == Qt::Key_Up || key == Qt::Key_Down)) {
    // The prompt jump also claims ShortcutOverride but acts only on the KeyPress.
    if (event->type() == QEvent::KeyPress) jumpToPrompt(key == Qt::Key_Up);
    return true;
  }
  const bool isCopy = command && key == Qt::Key_C;
  const bool isPaste = (command && key == Qt::Key_V) || (mods == Qt::ShiftModifier && key == Qt::Key_Insert);
  const bool isSelectAll = command && key == Qt::Key_A;
  if (!isCopy && !isPaste && !isSelectAll) return false;
  if (event->type() == QEvent::ShortcutOverride) return true;  // ours, not the window's
  TerminalSession* s = session();
  if (!s) return true;
  if (isCopy) {
    const QString text = QString::fromStdString(s->viewController().selectedText());
    if (!text.isEmpty()) ClipboardUtil::copyText(text);
  } else if (isPaste) {
    // The selection is cleared after a paste.
    pasteText(ClipboardUtil::readText());
    s->viewController().clearSelection();
  } else {
    selectScreen();
  }
  return true;
}

// Selects the lines from the top of the screen through the line before endLine.
void TerminalPane::selectScreen() {
  TerminalSession* s = session();
  if (!s) return;
  vt::Terminal& t = s->emulator();
  s->viewController().selectLines(t.screenTop(), t.endLine() - 1);
}

// Takes the last non-blank line as the current prompt, then walks upward to the nearest line with
// a prompt character (from the set in the pattern) followed by whitespace and a non-space. It
// returns the lines from there up to, but not including, the prompt, trimmed. For "~ $ ls",
// "a.txt", "~ $ " this gives "~ $ ls\na.txt". It returns empty when the buffer is blank or no
// earlier prompt line exists.
QString TerminalPane::lastCommandBlock(const QString& bufferText) {
  const QStringList lines = bufferText.split('\n');
  qsizetype prompt = lines.size() - 1;
  while (prompt >= 0 && lines[prompt].trimmed().isEmpty()) --prompt;
  if (prompt < 0) return {};
  static const QRegularExpression promptMark(QString::fromUtf8("[$%#\u276F\u279C>]\\s+\\S"));
  for (qsizetype i = prompt - 1; i >= 0; --i) {
    if (!lines[i].contains(promptMark)) continue;
    return lines.mid(i, prompt - i).join('\n').trimmed();
  }
  return {};
}

// The emulator's recorded output of the last command is used when there is one; otherwise the
// buffer is scanned heuristically.
QString TerminalPane::lastCommandText() const {
  TerminalSession* s = session();
  if (!s) return {};
  if (const std::optional<std::string> output = s->emulator().lastCommandOutput()) return QString::fromStdString(*output);
  return lastCommandBlock(QString::fromStdString(s->emulator().bufferText()));
}

namespace {
// The last ended command as the shell marked it: its command line and its output, without the
// prompt. Nothing when the shell marks no commands.
std::optional<QString> markedCommandBlock(const vt::Terminal& t) {
  const auto& commands = t.shellMarks().commands();
  for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
    if (!it->input || !it->end) continue;
    // The end mark lies one past the last character, so the range steps back a column, wrapping at
    // column 0 to the previous line's last column: an end at (12, 0) with 80 columns gives (11,
    // 79).
    vt::Point to{it->end->line, it->end->col - 1};
    if (to.col < 0) to = {to.line - 1, t.cols() - 1};
    // The newest ended command decides the result. If its input has left the scrollback, or its
    // range is empty, the result is an empty string rather than nothing, so the caller does not
    // fall back to the heuristic.
    if (it->input->line < t.firstLine() || *it->input > to) return QString();
    QString text = QString::fromStdString(t.rangeText(*it->input, to));
    while (text.endsWith('\n') || text.endsWith(' ')) text.chop(1);
    return text;
  }
  return std::nullopt;
}
}  // namespace

// Does nothing on the alternate screen. The view scrolls only to a prompt above the screen, in the
// scrollback; going down with no such prompt goes to the bottom.
void TerminalPane::jumpToPrompt(bool previous) {
  TerminalSession* s = session();
  if (!s || s->emulator().alternateScreen()) return;
  const vt::ShellMarks& marks = s->emulator().shellMarks();
  const int64_t top = m_view->topLine();
  const std::optional<int64_t> target = previous ? marks.previousPrompt(top) : marks.nextPrompt(top);
  if (target && *target < s->emulator().screenTop()) {
    m_view->scrollToLine(*target);
  } else if (!previous) {
    m_view->scrollToBottom();  // the next prompt is on the screen, or there is none below
  }
}

// Uses the selection first, then the shell-marked last command, then the heuristic block. Any
// non-empty result ends with a newline.
QString TerminalPane::smartSelectionText() const {
  TerminalSession* s = session();
  if (!s) return {};
  const QString selected = QString::fromStdString(s->viewController().selectedText());
  if (!selected.isEmpty()) return selected;
  const std::optional<QString> marked = markedCommandBlock(s->emulator());
  const QString block = marked ? *marked : lastCommandBlock(QString::fromStdString(s->emulator().bufferText()));
  return block.isEmpty() ? QString() : block + '\n';
}

// The toast or the notice is chosen by whether copyText reports success.
void TerminalPane::copyToClipboard(const QString& text) {
  if (ClipboardUtil::copyText(text)) {
    Utils::showToast(tr_("app.common.copied_to_clipboard"));
  } else {
    Utils::showNotice(tr_("app.terminal.nothing_to_copy"));
  }
}

void TerminalPane::copySmartSelection() { copyToClipboard(smartSelectionText()); }

void TerminalPane::copyLastCommand() { copyToClipboard(lastCommandText()); }

// When the owner supplies onPaste, it does the whole paste, toast included; the direct paste and
// toast are used only without it.
void TerminalPane::pasteText(const QString& text, const QString& toast) {
  TerminalSession* s = session();
  if (!s || text.isEmpty()) return;
  if (m_callbacks.onPaste) return m_callbacks.onPaste(m_sessionId, text, toast);
  s->emulator().paste(text.toStdString());
  if (!toast.isEmpty()) Utils::showToast(toast);
}

void TerminalPane::pasteClipboard() { pasteText(ClipboardUtil::readText()); }

// Slots are indexed from 0 but shown to the user from 1.
void TerminalPane::copySelectionToSlot(int index) {
  const QString text = smartSelectionText();
  if (text.isEmpty()) {
    Utils::showNotice(tr_("app.terminal.nothing_to_copy"));
    return;
  }
  if (ClipboardUtil::copyToSlot(index, text).success) {
    Utils::showToast(tr_("app.clipboard.copied_to_slot", Json{{"n", index + 1}}));
  } else {
    if (m_callbacks.showError) m_callbacks.showError(tr_("app.terminal.nothing_to_copy"), std::nullopt);
  }
}

void TerminalPane::pasteFromSlot(int index) {
  const QString text = ClipboardUtil::readSlot(index);
  if (text.isEmpty()) {
    Utils::showNotice(tr_("app.clipboard.empty"));
    return;
  }
  pasteText(text, tr_("app.clipboard.pasted_slot", Json{{"n", index + 1}}));
}

void TerminalPane::saveOutput() {
  // Guards against the pane being deleted while the dialog is open or the write runs.
  QPointer<TerminalPane> self(this);
  // Let the menu close first.
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->session()) return;
    const QString text = QString::fromStdString(self->session()->emulator().bufferText());
    if (text.trimmed().isEmpty()) {
      Utils::showNotice(tr_("app.terminal.nothing_to_save"));
      return;
    }
    const QString path = QFileDialog::getSaveFileName(self, tr_("app.terminal.save_output"),
                                                      QDir::home().filePath(QStringLiteral("pylon-output.txt")));
    if (path.isEmpty() || !self) return;
    // The coroutine takes its data as parameters, which are copied into its frame; this
    // captureless lambda is a temporary, so captures would not outlive the first suspension. The
    // success message needs no pane.
    [](QPointer<TerminalPane> pane, QString target, QString content) -> QCoro::Task<> {
      const Result written = co_await FileUtil::writeFileInBackground(target, content);
      if (!written.success) {
        if (pane && pane->m_callbacks.showError) pane->m_callbacks.showError(tr_("app.terminal.save_failed"), written);
      } else {
        Utils::showSuccessMessage(tr_("app.terminal.output_saved"));
      }
    }(self, path, text);
  });
}

// The pane and its session are looked up again after the picker returns, since either may be gone
// by then; the chosen colour then replaces only one colour and is persisted.
void TerminalPane::pickColor(bool background) {
  TerminalSession* s = session();
  if (!s) return;
  const QString current = background ? s->appearance().background : s->appearance().foreground;
  const QString title = tr_(background ? "app.terminal.background" : "app.terminal.text_color");
  if (!m_callbacks.pickColor) return;
  [](QPointer<TerminalPane> self, QString current, QString title, bool background) -> QCoro::Task<> {
    const Result picked = co_await self->m_callbacks.pickColor(self, current, title);
    if (!self || !picked.success) co_return;
    TerminalSession* s = self->session();
    if (!s) co_return;
    PaneAppearance::Changes changes;
    (background ? changes.background : changes.foreground) = picked.value();
    s->setAppearance(s->appearance().copyWith(changes));
    self->applyAppearance();
    if (self->m_callbacks.onPersist) self->m_callbacks.onPersist();
  }(this, current, title, background);
}

// Same flow as pickColor, for the font family; the current family is passed to the picker.
void TerminalPane::pickFont() {
  TerminalSession* s = session();
  if (!s) return;
  if (!m_callbacks.pickFont) return;
  [](QPointer<TerminalPane> self, QString current) -> QCoro::Task<> {
    const Result picked = co_await self->m_callbacks.pickFont(self, current);
    if (!self || !picked.success) co_return;
    TerminalSession* s = self->session();
    if (!s) co_return;
    PaneAppearance::Changes changes;
    changes.fontFamily = picked.value();
    s->setAppearance(s->appearance().copyWith(changes));
    self->applyAppearance();
    if (self->m_callbacks.onPersist) self->m_callbacks.onPersist();
  }(this, s->appearance().fontFamily);
}

namespace {
// A menu row holding a label and chips; pressing a chip closes the menu, then acts.
QWidgetAction* chipRow(QMenu* menu, const QString& label, QList<MenuChip::Spec> chips) {
  // The menu is closed first, and the action is posted to the menu's parent. Since the menu
  // deletes itself on close, the action runs after it is gone, and the posted call is dropped if
  // that parent is destroyed first.
  auto* action = new QWidgetAction(menu);
  auto* row = new QWidget(menu);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(12, 2, 8, 2);
  layout->addWidget(new QLabel(label, row));
  layout->addStretch();
  for (MenuChip::Spec spec : chips) {
    auto act = spec.action;
    spec.action = [menu, act](const QVariant& value) {
      menu->close();
      if (act) QTimer::singleShot(0, menu->parent(), [act, value] { act(value); });
    };
    layout->addWidget(new MenuChip(spec, row));
  }
  action->setDefaultWidget(row);
  return action;
}
}  // namespace

void TerminalPane::showContextMenu(const QPoint& pos) {
  TerminalSession* s = session();
  if (!s) return;
  // Deleted on close; each action captures the session id by value.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMinimumWidth(240);
  menu->setMaximumWidth(380);
  const QString id = m_sessionId;
  auto icon = [](const char* name) { return Utils::getIcon(QLatin1String(name), 16); };

  menu->addAction(icon("content-copy"), tr_("app.terminal.copy"), this, [this] { copySmartSelection(); });
  menu->addAction(icon("console"), tr_("app.terminal.copy_last_command"), this, [this] { copyLastCommand(); });
  menu->addAction(icon("content-paste"), tr_("app.terminal.paste"), this, [this] { pasteClipboard(); });

  QList<MenuChip::Spec> copySlots, pasteSlots;
  for (int i = 0; i < ClipboardUtil::kSlotCount; ++i) {
    QString tip = tr_("app.clipboard.slot", Json{{"n", i + 1}});
    const QString preview = ClipboardUtil::slotPreview(i);
    if (!preview.isEmpty()) tip += QString::fromUtf8(" \u2014 ") + preview;
    const bool full = ClipboardUtil::slotHasContent(i);
    // The paste chips differ from the copy chips only in taking the slot's fullness where the copy
    // chips take true.
    copySlots << MenuChip::Spec{i, {}, QString::number(i + 1), true, full, tip,
                                [this](const QVariant& v) { copySelectionToSlot(v.toInt()); }};
    pasteSlots << MenuChip::Spec{i, {}, QString::number(i + 1), full, full, tip,
                                 [this](const QVariant& v) { pasteFromSlot(v.toInt()); }};
  }
  menu->addAction(chipRow(menu, tr_("app.clipboard.copy_to_slot"), copySlots));
  menu->addAction(chipRow(menu, tr_("app.clipboard.paste_from_slot"), pasteSlots));
  menu->addAction(icon("content-save"), tr_("app.terminal.save_output"), this, [this] { saveOutput(); });
  menu->addSeparator();
  menu->addAction(icon("send"), tr_("app.send.menu"), this, [this, id] {
    if (m_callbacks.onSendSelection) m_callbacks.onSendSelection(id, smartSelectionText(), false);
  });
  menu->addAction(icon("send-check|play"), tr_("app.send.menu_run"), this, [this, id] {
    if (m_callbacks.onSendSelection) m_callbacks.onSendSelection(id, smartSelectionText(), true);
  });
  menu->addSeparator();
  auto split = [this, id](const QVariant& v) {
    if (m_callbacks.onSplit) m_callbacks.onSplit(id, SplitAxis(v.toInt()));
  };
  menu->addAction(chipRow(menu, tr_("app.terminal.split"),
                          {{int(SplitAxis::vertical), icon("arrow-split-vertical"), tr_("app.terminal.split_v"), true, false,
                            tr_("app.terminal.split_vertical"), split},
                           {int(SplitAxis::horizontal), icon("arrow-split-horizontal"), tr_("app.terminal.split_h"), true,
                            false, tr_("app.terminal.split_horizontal"), split}}));
  menu->addAction(icon("swap-horizontal"), tr_("app.terminal.flip_split"), this, [this, id] {
    if (m_callbacks.onFlipSplit) m_callbacks.onFlipSplit(id);
  });
  QList<MenuChip::Spec> moves;
  const std::pair<PaneDirection, const char*> directions[] = {
      {PaneDirection::left, "app.terminal.move_pane_left"}, {PaneDirection::right, "app.terminal.move_pane_right"},
      {PaneDirection::up, "app.terminal.move_pane_up"}, {PaneDirection::down, "app.terminal.move_pane_down"}};
  const char* arrows[] = {"arrow-left", "arrow-right", "arrow-up", "arrow-down"};
  // directions and arrows are parallel by index. A move chip is enabled only when canMovePane is
  // set and approves that direction.
  for (int i = 0; i < 4; ++i) {
    const PaneDirection d = directions[i].first;
    const bool possible = m_callbacks.canMovePane && m_callbacks.canMovePane(id, d);
    moves << MenuChip::Spec{int(d), icon(arrows[i]), QString(), possible, false, tr_(directions[i].second),
                            [this, id](const QVariant& v) {
                              if (m_callbacks.onMovePane) m_callbacks.onMovePane(id, PaneDirection(v.toInt()));
                            }};
  }
  menu->addAction(chipRow(menu, tr_("app.terminal.move_pane"), moves));
  menu->addAction(chipRow(
      menu, tr_("app.terminal.pane"),
      {{0, icon("restart"), tr_("app.terminal.restart"), true, false, tr_("app.terminal.restart"),
        [this](const QVariant&) {
          // A restart goes to the current session, looked up again when the chip is pressed.
          if (TerminalSession* s = session()) s->restart();
          update();
        }},
       {1, icon("close"), tr_("app.common.close"), true, false, tr_("app.terminal.close_pane"),
        [this, id](const QVariant&) {
          if (m_callbacks.onClose) m_callbacks.onClose(id);
        }}}));
  menu->addSeparator();
  menu->addAction(chipRow(menu, tr_("app.terminal.appearance"),
                          {{0, icon("format-color-fill"), {}, true, false, tr_("app.terminal.background"),
                            [this](const QVariant&) { pickColor(true); }},
                           {1, icon("format-color-text"), {}, true, false, tr_("app.terminal.text_color"),
                            [this](const QVariant&) { pickColor(false); }},
                           {2, icon("format-font"), {}, true, false, tr_("app.terminal.font"),
                            [this](const QVariant&) { pickFont(); }}}));
  // popup does not block; the actions run later, from the menu.
  menu->popup(pos);
}

// ---- Find ------------------------------------------------------------------------------------

int TerminalPane::findMatchCount() const {
  TerminalSession* s = session();
  // Reports no matches while the find bar is closed, even if marks remain on the controller.
  return s && m_find.open ? int(s->viewController().searchMarks().size()) : 0;
}

int TerminalPane::findCurrentMatch() const {
  TerminalSession* s = session();
  return s && m_find.open ? s->viewController().currentSearchMark() : -1;
}

// The bar is built once, on first use. Its field is filtered so that focus there counts as focus
// in the pane.
void TerminalPane::requestFind() {
  TerminalSession* s = session();
  if (!s) return;
  if (!m_findBar) {
    FindBar::Callbacks callbacks;
    callbacks.onQueryChanged = [this](const QString& text) { onFindQueryChanged(text); };
    callbacks.onNavigate = [this](int step) { gotoFindMatch(step); };
    callbacks.onClose = [this] { closeFind(); };
    callbacks.onToggleOption = [this](FindOption option) { toggleFindOption(option); };
    m_findBar = new FindBar(callbacks, this);
    m_findBar->field()->installEventFilter(this);
  }
  m_find.open = true;
  m_findBar->show();
  placeFindBar();
  // The last query again, selected: typing replaces it, Enter steps through its matches.
  m_findBar->open(m_find.query);
  runFindSearch();
}

// Focus goes back to the terminal only if it was inside the find bar, so closing the bar from
// elsewhere does not take focus.
void TerminalPane::closeFind() {
  clearFindHighlights();
  m_search.release();
  m_find.open = false;
  m_find.badPattern = false;
  m_find.complete = true;
  if (m_findBar) {
    const bool hadFocus = m_findBar->isAncestorOf(QApplication::focusWidget());
    m_findBar->hide();
    if (hadFocus) focusTerminal();
  }
}

void TerminalPane::onFindQueryChanged(const QString& text) {
  m_find.query = text;
  runFindSearch();
}

void TerminalPane::toggleFindOption(FindOption option) {
  switch (option) {
    case FindOption::caseSensitive: m_find.caseSensitive = !m_find.caseSensitive; break;
    case FindOption::wholeWord: m_find.wholeWord = !m_find.wholeWord; break;
    case FindOption::regex: m_find.regex = !m_find.regex; break;
  }
  runFindSearch();
}

// Searches the buffer as it is now and marks every match; the first one from the top of the
// scrollback is the current one. No delay: this runs on every keystroke.
void TerminalPane::runFindSearch() {
  // Old marks go first, so an empty query or a failed pattern leaves nothing highlighted.
  clearFindHighlights();
  m_find.badPattern = false;
  m_find.complete = true;
  TerminalSession* s = session();
  if (!s || !m_find.open || m_find.query.isEmpty()) return updateFindBar();
  QRegularExpression pattern;
  const Result compiled =
      TerminalSearch::compilePattern(m_find.caseSensitive, m_find.query, m_find.regex, m_find.wholeWord, &pattern);
  if (!compiled) {
    // Only the bad-regex code flags the pattern as bad; other compile failures simply show no
    // matches.
    m_find.badPattern = compiled.code == QLatin1String("app.search.bad_regex");
    return updateFindBar();
  }
  TerminalSearch::BufferMatches found = m_search.run(s->emulator(), pattern);
  // complete comes from the search run and is passed on to the bar.
  m_find.complete = found.complete;
  const int current = found.marks.empty() ? -1 : 0;
  s->viewController().setSearchMarks(this, std::move(found.marks), current, kFindMatchArgb, kFindCurrentArgb);
  updateFindBar();
  scrollToCurrentFindMatch();
}

// Steps wrap at both ends: with 5 matches, stepping +1 from the last (4) gives 0, and stepping -1
// from 0 gives 4.
void TerminalPane::gotoFindMatch(int step) {
  TerminalSession* s = session();
  if (!s || !m_find.open) return;
  vt::ViewController& vc = s->viewController();
  const int count = int(vc.searchMarks().size());
  if (count == 0) return;
  int next = vc.currentSearchMark() + step;
  if (next >= count) next = 0;
  if (next < 0) next = count - 1;
  vc.setCurrentSearchMark(next);
  updateFindBar();
  scrollToCurrentFindMatch();
}

void TerminalPane::clearFindHighlights() {
  if (TerminalSession* s = session()) s->viewController().clearSearchMarks(this);
}

// Brings the current match into view: nothing moves when it is already shown; otherwise its
// line comes to a third of the way down.
void TerminalPane::scrollToCurrentFindMatch() {
  TerminalSession* s = session();
  if (!s || !m_view) return;
  const vt::ViewController& vc = s->viewController();
  const int current = vc.currentSearchMark();
  if (current < 0) return;
  const vt::SearchMark& mark = vc.searchMarks()[size_t(current)];
  const int rows = s->emulator().rows();
  const int64_t top = m_view->topLine();
  if (mark.start.line >= top && mark.end.line < top + rows) return;
  m_view->scrollToLine(mark.start.line - rows / 3);
}

void TerminalPane::updateFindBar() {
  if (!m_findBar) return;
  FindBar::State state;
  state.matchCount = findMatchCount();
  // A 1-based number, 0 when there is no current match.
  state.currentNumber = findCurrentMatch() + 1;
  state.caseSensitive = m_find.caseSensitive;
  state.wholeWord = m_find.wholeWord;
  state.regex = m_find.regex;
  state.badPattern = m_find.badPattern;
  state.complete = m_find.complete;
  m_findBar->setState(state);
  placeFindBar();
}

// 8 pixels from the top and 20 from the right edge; narrower when the pane is.
void TerminalPane::placeFindBar() {
  if (!m_findBar || !m_find.open) return;
  // Never wider than the pane less 28 pixels: a pane 300 wide with a 400-pixel natural bar gives a
  // 272-pixel bar at x = 8.
  const int width = std::min(m_findBar->naturalWidth(), std::max(0, this->width() - 28));
  m_findBar->setGeometry(this->width() - 20 - width, 8, width, m_findBar->sizeHint().height());
  m_findBar->raise();
}

}  // namespace pylon
