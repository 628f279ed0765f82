// Putting text into panes: sending a selection from one pane to another (typed in, or typed
// in and run), the snippets and clipboard slots dialogs, and the one paste path they and the
// panes' own paste share. A paste of several lines into a program that has not asked for
// bracketed paste would run every line but the last as it arrives, so it is confirmed first.
#include <QPointer>

#include "dlg/app_confirm_dialog.h"
#include "dlg/app_list_picker_dialog.h"
#include "dlg/clipboard_slots_dialog.h"
#include "dlg/snippets_dialog.h"
#include "localization/app_localizations.h"
#include "models/send_target.h"
#include "screens/home_screen.h"
#include "services/session_manager.h"
#include "services/snippet_service.h"
#include "services/terminal_session.h"
#include "terminal/terminal.h"
#include "ui/clipboard_util.h"
#include "ui/notices.h"
#include "util/command_text_util.h"
#include "widgets/terminal_pane.h"

namespace pylon {

namespace {
QString tr_(const char* key) { return AppLocalizations::translate(QLatin1String(key)); }
QString tr_(const char* key, const Json& vars) { return AppLocalizations::translate(QLatin1String(key), vars); }
}  // namespace

// ---- The paste path ---------------------------------------------------------------------------

bool HomeScreen::pasteNeedsConfirmation(const QString& session, const QString& text) const {
  TerminalSession* s = m_sessions.getSession(session);
  if (!s || s->emulator().bracketedPaste()) return false;
  return text.contains('\n') || text.contains('\r');
}

QCoro::Task<bool> HomeScreen::confirmMultiLinePaste(QString text) {
  AppConfirmDialog::Options options;
  options.title = tr_("app.paste.confirm_title");
  options.message = tr_("app.paste.confirm_lines", Json{{"count", CommandTextUtil::pastedLineCount(text)}});
  options.confirmLabel = tr_("app.paste.confirm");
  options.confirmIcon = QStringLiteral("content-paste");
  co_return co_await AppConfirmDialog::show(this, options);
}

QCoro::Task<bool> HomeScreen::pasteIntoSession(QString session, QString text) {
  if (text.isEmpty() || !m_sessions.getSession(session)) co_return false;
  if (pasteNeedsConfirmation(session, text)) {
    QPointer<HomeScreen> self(this);
    if (!co_await confirmMultiLinePaste(text) || !self) co_return false;
  }
  // Looked up again: the pane may have closed while the question was open.
  TerminalSession* s = m_sessions.getSession(session);
  if (!s) co_return false;
  s->emulator().paste(text.toStdString());
  co_return true;
}

QCoro::Task<void> HomeScreen::pasteWithToast(QString session, QString text, QString toast) {
  QPointer<HomeScreen> self(this);
  const bool pasted = co_await pasteIntoSession(session, text);
  if (self && pasted && !toast.isEmpty()) Utils::showToast(toast);
}

// ---- Sending to another pane ------------------------------------------------------------------

namespace {
Json pickedTarget(const Result& result) {
  return Json{{"target", result.value().toStdString()}, {"text", result.getText("text").toStdString()}};
}
}  // namespace

QList<SendTarget> HomeScreen::collectSendTargets(const QString& source) const {
  return pylon::collectSendTargets(tabs(), activeTabIndex(), source, [this](const QString& id) -> std::optional<QString> {
    TerminalSession* s = m_sessions.getSession(id);
    if (!s) return std::nullopt;
    return s->title();
  });
}

QCoro::Task<Json> HomeScreen::resolveSendTarget(QString text, QList<SendTarget> targets) {
  AppListPickerDialog::Options options;
  options.title = tr_("app.send.title");
  options.description = text;
  options.descriptionEditable = true;
  options.descriptionLabel = tr_("app.send.command_label");
  for (const SendTarget& target : targets) {
    PickerItem item;
    item.value = target.sessionId;
    item.label = target.label();
    item.group = tr_(target.inActiveTab ? "app.send.this_tab" : "app.send.other_tabs");
    item.icon = QStringLiteral("text-long|format-align-left");
    options.items << item;
  }
  const Result result = co_await AppListPickerDialog::show(this, options);
  if (!result) co_return Json::object();
  co_return pickedTarget(result);
}

QCoro::Task<bool> HomeScreen::confirmMultiCommandSend(bool andRun, QString text) {
  if (!andRun || !CommandTextUtil::isMultiCommand(text)) co_return true;
  AppConfirmDialog::Options options;
  options.title = tr_("app.send.confirm_title");
  options.message = tr_("app.send.confirm_multi", Json{{"count", CommandTextUtil::countCommandLines(text)}});
  options.confirmLabel = tr_("app.send.confirm_run");
  options.confirmIcon = QStringLiteral("play");
  co_return co_await AppConfirmDialog::show(this, options);
}

QCoro::Task<void> HomeScreen::sendSelectionToPane(bool andRun, QString source, QString text) {
  QString command = CommandTextUtil::sanitizeCommand(text);
  if (command.isEmpty()) {
    showInfo(QStringLiteral("app.send.nothing"));
    co_return;
  }
  const QList<SendTarget> targets = collectSendTargets(source);
  if (targets.isEmpty()) {
    showInfo(QStringLiteral("app.send.no_targets"));
    co_return;
  }

  QPointer<HomeScreen> self(this);
  const Json picked = co_await resolveSendTarget(command, targets);
  if (!self || !picked.contains("target")) co_return;
  const QString target = jsonText(picked["target"]);
  command = CommandTextUtil::sanitizeCommand(jsonText(picked["text"]));
  if (command.isEmpty()) {
    self->showInfo(QStringLiteral("app.send.nothing"));
    co_return;
  }

  if (!co_await self->confirmMultiCommandSend(andRun, command) || !self) co_return;
  // A plain send of several lines types them into the program; without bracketed paste they
  // would run, so that is asked too. Send and run has just been confirmed to run them.
  if (!andRun && self->pasteNeedsConfirmation(target, command)) {
    if (!co_await self->confirmMultiLinePaste(command) || !self) co_return;
  }
  // The target may have closed while a dialog was open: nothing is sent then.
  TerminalSession* s = self->m_sessions.getSession(target);
  if (!s) co_return;
  s->emulator().paste(command.toStdString());
  // The line feed goes straight to the program, outside the paste, so the shell runs it.
  if (andRun) s->onTerminalOutput("\n");
  self->requestPaneFocus(target);
  Utils::showToast(tr_("app.send.sent"));
}

// ---- Snippets and clipboard slots -------------------------------------------------------------

namespace {
void showInsertedNotice(const Snippet& snippet) {
  const QString name = snippet.name.isEmpty() ? snippet.preview() : snippet.name;
  Utils::showSuccessMessage(tr_("app.snippets.inserted", Json{{"name", name.toStdString()}}));
}
}  // namespace

QCoro::Task<void> HomeScreen::showSnippets() {
  const QString session = m_model.activeSessionId();
  if (session.isEmpty() || !m_sessions.getSession(session)) co_return;
  QPointer<HomeScreen> self(this);
  const std::optional<Snippet> snippet = co_await SnippetsDialog::show(this, self->m_snippets);
  if (!self || !snippet) co_return;
  // Typed into the pane the dialog was opened for; no line feed, so nothing runs by itself.
  if (!co_await self->pasteIntoSession(session, snippet->command) || !self) co_return;
  showInsertedNotice(*snippet);
}

QCoro::Task<void> HomeScreen::showClipboardSlots() {
  const QString session = m_model.activeSessionId();
  if (session.isEmpty() || !m_sessions.getSession(session)) co_return;
  QPointer<HomeScreen> self(this);
  const std::optional<int> index = co_await ClipboardSlotsDialog::show(this);
  if (!self || !index) co_return;
  const QString text = ClipboardUtil::readSlot(*index);
  const QString toast = tr_("app.clipboard.pasted_slot", Json{{"n", *index + 1}});
  self->pasteWithToast(session, text, toast);
}

}  // namespace pylon
