#include "services/workspace_service.h"

#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "util/clock.h"
#include "util/file_util.h"
#include "util/utils.h"

namespace pylon {

WorkspaceService::WorkspaceService(ConfigService& config, SessionManager& sessions)
    : m_config(config), m_sessions(sessions) {}

WorkspaceService& WorkspaceService::instance() {
  static WorkspaceService service(ConfigService::instance(), SessionManager::instance());
  return service;
}

LayoutNodePtr WorkspaceService::encodeNode(const PaneNodePtr& node) const {
  if (const PaneLeaf* leaf = asLeaf(node)) {
    auto saved = std::make_shared<LayoutLeaf>();
    if (TerminalSession* session = m_sessions.getSession(leaf->sessionId)) {
      saved->cwd = FileUtil::toPortableFsEntry(session->currentDirectory());
      saved->appearance = session->appearance();
      saved->execProgram = session->execProgram();
      saved->execArgs = session->execArgs();
    }
    return saved;
  }
  if (const PaneSplit* split = asSplit(node)) {
    auto saved = std::make_shared<LayoutSplit>();
    saved->axis = splitAxisName(split->axis);
    saved->ratio = split->ratio;
    saved->first = encodeNode(split->first);
    saved->second = encodeNode(split->second);
    return saved;
  }
  return std::make_shared<LayoutLeaf>();
}

void WorkspaceService::save(int activeTab, const QList<TabItem>& tabs, double fontSize) {
  WorkspaceState state;
  state.activeTab = activeTab;
  state.fontSize = fontSize;
  for (const TabItem& tab : tabs) {
    TabState saved;
    static_cast<TabDecoration&>(saved) = tab;
    saved.layout = encodeNode(tab.root);
    state.tabs.push_back(std::move(saved));
  }
  m_config.setSection(QStringLiteral("workspace"), state.toMap());
}

PaneNodePtr WorkspaceService::spawnNode(const LayoutNodePtr& node) {
  if (const auto* leaf = dynamic_cast<const LayoutLeaf*>(node.get())) {
    // A directory that no longer exists falls back to home when the session starts.
    const SessionSpec spec = SessionSpec::fromLeaf(*leaf, FileUtil::expandHomeDir(leaf->cwd));
    return makeLeaf(m_sessions.createSession(spec)->id());
  }
  if (const auto* split = dynamic_cast<const LayoutSplit*>(node.get())) {
    PaneNodePtr first = spawnNode(split->first);
    PaneNodePtr second = spawnNode(split->second);
    const SplitAxis axis = split->axis == QLatin1String("horizontal") ? SplitAxis::horizontal : SplitAxis::vertical;
    return std::make_shared<PaneSplit>(axis, split->ratio, std::move(first), std::move(second));
  }
  return makeLeaf(m_sessions.createSession(SessionSpec())->id());
}

std::optional<RestoredWorkspace> WorkspaceService::restore() {
  const WorkspaceState state = WorkspaceState::fromMap(m_config.getSection(QStringLiteral("workspace")));
  if (state.tabs.empty()) return std::nullopt;
  RestoredWorkspace restored;
  for (size_t i = 0; i < state.tabs.size(); ++i) {
    const TabState& saved = state.tabs[i];
    TabItem tab;
    static_cast<TabDecoration&>(tab) = saved;
    tab.root = spawnNode(saved.layout);
    tab.id = Utils::generateHash(QStringLiteral("tab_restore_%1_%2").arg(i).arg(Clock::nowMicros()));
    restored.tabs << tab;
  }
  const qint64 active = state.activeTab;
  restored.activeTab = active >= 0 && active < restored.tabs.size() ? int(active) : 0;
  return restored;
}

}  // namespace pylon
