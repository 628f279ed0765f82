// The window toolbar: pane commands at one click, and the clipboard slots as two rows of chips
// (copy the active pane's selection into a slot, paste a slot into the active pane).
#include <QMenu>
#include <QPointer>

#include "localization/app_localizations.h"
#include "screens/home_screen.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "terminal/view_controller.h"
#include "ui/clipboard_util.h"
#include "ui/notices.h"
#include "ui/ui_helpers.h"
#include "widgets/window_toolbar.h"

namespace pylon {

namespace {
// Looks up a translation key with no variables.
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
// Looks up a translation key with variables substituted, such as the slot number "n".
QString tr_(const char* key, const Json& vars) { return AppLocalizations::translate(QLatin1String(key), vars); }
}  // namespace

// Only creates the toolbar and sets its visibility; its buttons and chips are filled in by
// refreshToolbar().
void HomeScreen::buildWindowToolbar() {
  m_toolbar = new WindowToolbar(this);
  QPointer<HomeScreen> self(this);
  // The callback holds a QPointer rather than this, so a context-menu request after the window is
  // gone does nothing.
  m_toolbar->onContextMenu = [self](const QPoint& at) {
    if (self) self->showToolbarContextMenu(at);
  };
  m_toolbar->setVisible(m_showToolbar);
}

// The toolbar's content as the window stands: the chips show which slots hold text.
void HomeScreen::refreshToolbar() {
  // Nothing happens before buildWindowToolbar(). A hidden toolbar is only hidden and its content
  // is not rebuilt, so showing it again needs another refresh.
  if (!m_toolbar) return;
  m_toolbar->setVisible(m_showToolbar);
  if (!m_showToolbar) return;
  QPointer<HomeScreen> self(this);
  // Turns a command into a no-argument callback that runs only while the window still exists;
  // every button's action goes through it.
  auto run = [self](std::function<void(HomeScreen&)> command) {
    return [self, command] {
      if (self) command(*self);
    };
  };
  // Splits the active pane along the given axis; when there is no active session the id is empty
  // and the button does nothing.
  auto splitActive = [run](SplitAxis axis) {
    return run([axis](HomeScreen& w) {
      if (const QString active = w.m_model.activeSessionId(); !active.isEmpty()) w.m_model.split(active, axis);
    });
  };
  WindowToolbar::Content content;
  content.buttons = {
      {QStringLiteral("toolbar_split_vertical"), QStringLiteral("arrow-split-vertical|view-column"), tr_("app.terminal.split_vertical"),
       splitActive(SplitAxis::vertical)},
      {QStringLiteral("toolbar_split_horizontal"), QStringLiteral("arrow-split-horizontal|view-agenda"),
       tr_("app.terminal.split_horizontal"), splitActive(SplitAxis::horizontal)},
      {QStringLiteral("toolbar_even_panes"), QStringLiteral("view-grid-outline|view-grid"), tr_("app.terminal.even_panes"),
       run([](HomeScreen& w) { w.m_model.evenOut(); })},
      {QStringLiteral("toolbar_find"), QStringLiteral("magnify"), tr_("app.find.hint"),
       run([](HomeScreen& w) { w.openFind(); })},
      {QStringLiteral("toolbar_restart"), QStringLiteral("restart|refresh"), tr_("app.terminal.restart"),
       run([](HomeScreen& w) { w.restartActive(); })},
      {QStringLiteral("toolbar_new_tab"), QStringLiteral("plus"), tr_("app.menu.new_tab"),
       run([](HomeScreen& w) { w.m_model.newTabBeside(); })},
      {QStringLiteral("toolbar_snippets"), QStringLiteral("note-text-outline|note-text"), tr_("app.snippets.title"),
       run([](HomeScreen& w) { w.showSnippets(); })},
  };
  WindowToolbar::Group copy{QStringLiteral("content-copy"), tr_("app.terminal.copy"), {}};
  WindowToolbar::Group paste{QStringLiteral("content-paste"), tr_("app.terminal.paste"), {}};
  // One chip per slot in each row, labelled from 1, so slot index 0 shows "1" and its tooltip uses
  // n = 1.
  for (int i = 0; i < ClipboardUtil::kSlotCount; ++i) {
    QString tip = tr_("app.clipboard.slot", Json{{"n", i + 1}});
    const QString preview = ClipboardUtil::slotPreview(i);
    // With a preview the tooltip reads "<slot text> — <preview>"; an empty slot keeps the bare
    // slot text.
    if (!preview.isEmpty()) tip += QString::fromUtf8(" \u2014 ") + preview;
    const bool full = ClipboardUtil::slotHasContent(i);
    // Queued: a command rebuilds the toolbar, and with it the chip that was pressed.
    auto later = [self](std::function<void(HomeScreen&, int)> command) {
      return [self, command](const QVariant& value) {
        // The timer's context is self, so the call is dropped if the window is destroyed first;
        // the slot index comes from the value the chip passes.
        QTimer::singleShot(0, self, [self, command, index = value.toInt()] {
          if (self) command(*self, index);
        });
      };
    };
    // Copy chips pass true in the fourth field where paste chips pass full; both rows pass full in
    // the fifth.
    copy.chips << MenuChip::Spec{i, {}, QString::number(i + 1), true, full, tip,
                                 later([](HomeScreen& w, int index) { w.onToolbarCopySlot(index); })};
    paste.chips << MenuChip::Spec{i, {}, QString::number(i + 1), full, full, tip,
                                  later([](HomeScreen& w, int index) { w.onToolbarPasteSlot(index); })};
  }
  // The copy row comes before the paste row.
  content.groups = {copy, paste};
  m_toolbar->setContent(content);
}

// Without an active session nothing restarts and nothing is persisted.
void HomeScreen::restartActive() {
  if (TerminalSession* s = m_sessions.getActiveSession()) {
    s->restart();
    applyAndPersist();
  }
}

// A null session gives an empty string, which the copy command treats as nothing to copy.
QString HomeScreen::activeSelectionText(TerminalSession* session) const {
  return session ? QString::fromStdString(session->viewController().selectedText()) : QString();
}

// The active pane's selection into a slot (no fallback to the last command, unlike the pane's
// own menu).
void HomeScreen::onToolbarCopySlot(int index) {
  TerminalSession* s = m_sessions.getActiveSession();
  if (!s) return;
  const QString text = activeSelectionText(s);
  if (text.isEmpty()) {
    Utils::showNotice(tr_("app.terminal.nothing_to_copy"));
    return;
  }
  // A failed copy shows no toast and leaves the chips as they were.
  if (!ClipboardUtil::copyToSlot(index, text).success) return;
  Utils::showToast(tr_("app.clipboard.copied_to_slot", Json{{"n", index + 1}}));
  // Redrawn so the slot's chips and tooltip show the new content.
  refreshToolbar();
}

void HomeScreen::onToolbarPasteSlot(int index) {
  TerminalSession* s = m_sessions.getActiveSession();
  if (!s) return;
  // An empty slot only shows a notice; otherwise the text is pasted into the active session by its
  // id.
  const QString text = ClipboardUtil::readSlot(index);
  if (text.isEmpty()) {
    Utils::showNotice(tr_("app.clipboard.empty"));
    return;
  }
  pasteWithToast(s->id(), text, tr_("app.clipboard.pasted_slot", Json{{"n", index + 1}}));
}

void HomeScreen::showToolbarContextMenu(const QPoint& globalPosition) {
  // The menu deletes itself on close, so each right-click builds a new one.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("toolbar_context_menu"));
  // Rows 48 pixels high.
  menu->setStyleSheet(QStringLiteral("QMenu::item { padding: 15px 24px 15px 12px; } QMenu::icon { padding-left: 10px; }"));
  QAction* hide = Utils::buildMenuRow(QStringLiteral("eye-off-outline|eye-off"), tr_("app.menu.hide_toolbar"), menu);
  hide->setData(QStringLiteral("hide_toolbar"));
  menu->addAction(hide);
  QPointer<HomeScreen> self(this);
  // Queued so the toolbar is hidden after the menu has finished handling the trigger; the
  // m_showToolbar check keeps a late trigger from showing it again.
  connect(hide, &QAction::triggered, this, [self] {
    if (self && self->m_showToolbar) self->toggleToolbar();
  }, Qt::QueuedConnection);
  menu->popup(globalPosition);
}

}  // namespace pylon
