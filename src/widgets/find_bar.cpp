/*
 * Builds a find bar as a styled frame holding a query field, a match counter, three option toggles
 * and previous, next and close buttons, and turns user actions into calls on the Callbacks given
 * at construction. The bar keeps no search state of its own: the owner pushes counts and option
 * flags back through setState, which also sets the toggles' checked state. Keys pass through
 * handleKey both from the field's event filter and from the frame's own key presses. Each callback
 * is checked before use, so an unset one is skipped.
 */
#include "widgets/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "localization/app_localizations.h"
#include "ui/app_buttons.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }

constexpr int kFieldWidth = 304;
constexpr int kIconSize = 18;
}  // namespace

FindBar::FindBar(Callbacks callbacks, QWidget* parent) : QFrame(parent), m_callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("find_bar"));
  const AppTheme& theme = AppTheme::current();
  // A raised card in the surface colour, its toggles filled with the primary colour when on.
  setStyleSheet(QStringLiteral("QFrame#find_bar { background: %1; border: 1px solid %2; border-radius: 8px; }"
                               "QFrame#find_bar QToolButton:checked { background: %3; border-radius: 4px; }")
                    .arg(AppTheme::cssColor(theme.surfaceContainerHigh), AppTheme::cssColor(theme.outlineVariant),
                         AppTheme::cssColor(theme.primary)));
  // Fills the frame's background so the bar is opaque over whatever lies under it.
  setAutoFillBackground(true);

  m_field = new QLineEdit(this);
  m_field->setObjectName(QStringLiteral("find_field"));
  m_field->setPlaceholderText(tr_("app.find.hint"));
  // 304 pixels wide, narrower only when the pane is (see naturalWidth()).
  m_field->setMinimumWidth(80);
  m_field->setMaximumWidth(kFieldWidth);
  m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_field->setClearButtonEnabled(false);
  // The filter sees key presses before the line edit does, so Escape and Shift+Enter can be taken
  // first.
  m_field->installEventFilter(this);
  // textEdited fires only for user edits, not for setText, so open() refilling the last query does
  // not report a change.
  connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_callbacks.onQueryChanged) m_callbacks.onQueryChanged(text);
  });
  // Plain Enter steps forward; Shift+Enter never gets here because the event filter consumes it.
  connect(m_field, &QLineEdit::returnPressed, this, [this] {
    if (m_callbacks.onNavigate) m_callbacks.onNavigate(1);
  });

  m_counter = new QLabel(this);
  m_counter->setObjectName(QStringLiteral("find_counter"));
  m_counter->setMinimumWidth(64);
  m_counter->setAlignment(Qt::AlignCenter);

  m_case = makeToggle(QStringLiteral("format-letter-case|format-size"), tr_("app.find.case_sensitive"), FindOption::caseSensitive);
  m_word = makeToggle(QStringLiteral("format-letter-matches|alphabetical"), tr_("app.find.whole_word"),
                      FindOption::wholeWord);
  m_regex = makeToggle(QStringLiteral("regex"), tr_("app.find.regex"), FindOption::regex);
  m_previous = makeIconButton(QStringLiteral("arrow-up"), tr_("app.find.previous"), kIconSize, this);
  m_next = makeIconButton(QStringLiteral("arrow-down"), tr_("app.find.next"), kIconSize, this);
  m_close = makeIconButton(QStringLiteral("close"), tr_("app.find.close"), kIconSize, this);
  // These buttons take no focus, so clicking them leaves the keyboard in the field.
  for (QToolButton* b : {m_previous, m_next, m_close}) b->setFocusPolicy(Qt::NoFocus);
  connect(m_previous, &QToolButton::clicked, this, [this] {
    if (m_callbacks.onNavigate) m_callbacks.onNavigate(-1);
  });
  connect(m_next, &QToolButton::clicked, this, [this] {
    if (m_callbacks.onNavigate) m_callbacks.onNavigate(1);
  });
  connect(m_close, &QToolButton::clicked, this, [this] {
    if (m_callbacks.onClose) m_callbacks.onClose();
  });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->setSpacing(2);
  layout->addWidget(m_field);
  layout->addSpacing(4);
  layout->addWidget(m_counter);
  for (QToolButton* b : {m_case, m_word, m_regex, m_previous, m_next, m_close}) layout->addWidget(b);
  // An empty State shows the no-results text, disables previous and next, and leaves all toggles
  // off.
  setState(State{});
}

QToolButton* FindBar::makeToggle(const QString& icon, const QString& tooltip, FindOption option) {
  QToolButton* b = makeIconButton(icon, tooltip, kIconSize, this);
  b->setCheckable(true);
  b->setFocusPolicy(Qt::NoFocus);
  // The pane decides: the button shows the pane's flag, not its own click.
  connect(b, &QToolButton::clicked, this, [this, option] {
    if (m_callbacks.onToggleOption) m_callbacks.onToggleOption(option);
  });
  return b;
}

// Returns null only for a FindOption value outside the three handled cases.
QToolButton* FindBar::toggle(FindOption option) const {
  switch (option) {
    case FindOption::caseSensitive: return m_case;
    case FindOption::wholeWord: return m_word;
    case FindOption::regex: return m_regex;
  }
  return nullptr;
}

QString FindBar::counterText(const State& state) {
  // A bad pattern is reported ahead of any count.
  if (state.badPattern) return tr_("app.find.bad_pattern");
  if (state.matchCount == 0) return tr_("app.find.no_results");
  // For example, currentNumber 3, matchCount 12 and complete false give "3 / 12+"; the plus marks
  // a count from a search that stopped early.
  return QStringLiteral("%1 / %2%3").arg(state.currentNumber).arg(state.matchCount).arg(state.complete ? "" : "+");
}

void FindBar::setState(const State& state) {
  m_counter->setText(counterText(state));
  QPalette pal = m_counter->palette();
  pal.setColor(QPalette::WindowText,
               state.badPattern ? AppTheme::current().error : palette().color(QPalette::WindowText));
  m_counter->setPalette(pal);
  m_counter->setToolTip(state.complete ? QString() : tr_("app.find.partial"));
  // setChecked does not emit clicked, so syncing from the owner does not call onToggleOption
  // again.
  m_case->setChecked(state.caseSensitive);
  m_word->setChecked(state.wholeWord);
  m_regex->setChecked(state.regex);
  // Stepping needs at least one match.
  m_previous->setEnabled(state.matchCount >= 1);
  m_next->setEnabled(state.matchCount >= 1);
}

// Swaps the field's own hinted width for 304; for example, a bar hint of 500 with a field hint of
// 200 gives 604.
int FindBar::naturalWidth() const { return sizeHint().width() - m_field->sizeHint().width() + kFieldWidth; }

void FindBar::open(const QString& query) {
  m_field->setText(query);
  m_field->selectAll();
  m_field->setFocus(Qt::ShortcutFocusReason);
}

bool FindBar::handleKey(QKeyEvent* event) {
  // Escape is consumed even when onClose is unset.
  if (event->key() == Qt::Key_Escape) {
    if (m_callbacks.onClose) m_callbacks.onClose();
    return true;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only Shift+Enter is handled here; plain Enter returns false and reaches the line edit's
  // returnPressed.
  if (enter && (event->modifiers() & Qt::ShiftModifier)) {
    if (m_callbacks.onNavigate) m_callbacks.onNavigate(-1);
    return true;
  }
  return false;
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the key here, so the line edit never sees it.
  if (watched == m_field && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) return true;
  return QFrame::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
  // Key presses that reach the frame itself, including ones its children leave unhandled, get the
  // same Escape and Shift+Enter handling.
  if (handleKey(event)) return;
  QFrame::keyPressEvent(event);
}

}  // namespace pylon
