/*
 * Saves the window's tabs to the workspace config section and rebuilds them at start. save copies
 * each tab's decoration and turns its pane tree into a layout tree with encodeNode, reading
 * directory, appearance and program from each live session. restore reads the section back, keeps
 * at most maxTabs tabs, and spawnWithin rebuilds each tree, starting a new session per leaf until
 * the tab's pane budget runs out. Both limits are taken as at least 1, and anything left out is
 * logged as a warning.
 */
#include "services/workspace_service.h"

#include <algorithm>

#include "services/config_service.h"
#include "services/session_manager.h"
#include "services/terminal_session.h"
#include "util/clock.h"
#include "util/file_util.h"
#include "util/logger.h"
#include "util/utils.h"

namespace pylon {

WorkspaceService::WorkspaceService(ConfigService& config, SessionManager& sessions, Limits limits)
    : m_config(config), m_sessions(sessions), m_limits(limits) {}

WorkspaceService& WorkspaceService::instance() {
  static WorkspaceService service(ConfigService::instance(), SessionManager::instance());
  return service;
}

LayoutNodePtr WorkspaceService::encodeNode(const PaneNodePtr& node) const {
  if (const PaneLeaf* leaf = asLeaf(node)) {
    auto saved = std::make_shared<LayoutLeaf>();
    // A leaf whose session is gone is saved with default fields, so the pane comes back as a fresh
    // session.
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
  // A node of neither kind is saved as an empty leaf.
  return std::make_shared<LayoutLeaf>();
}

void WorkspaceService::save(int activeTab, const QList<TabItem>& tabs, double fontSize) {
  WorkspaceState state;
  state.activeTab = activeTab;
  state.fontSize = fontSize;
  for (const TabItem& tab : tabs) {
    TabState saved;
    // Copies only the TabDecoration part of the tab; the pane tree is encoded separately below.
    static_cast<TabDecoration&>(saved) = tab;
    saved.layout = encodeNode(tab.root);
    state.tabs.push_back(std::move(saved));
  }
  // The whole section is replaced on every save.
  m_config.setSection(QStringLiteral("workspace"), state.toMap());
}

PaneNodePtr WorkspaceService::spawnNode(const LayoutNodePtr& node) {
  if (const auto* leaf = dynamic_cast<const LayoutLeaf*>(node.get())) {
    // A directory that no longer exists falls back to home when the session starts.
    const SessionSpec spec = SessionSpec::fromLeaf(*leaf, FileUtil::expandHomeDir(leaf->cwd));
    return makeLeaf(m_sessions.createSession(spec)->id());
  }
  if (const auto* split = dynamic_cast<const LayoutSplit*>(node.get())) {
    // The first child spawns before the second, so sessions start in tree order.
    PaneNodePtr first = spawnNode(split->first);
    PaneNodePtr second = spawnNode(split->second);
    // Any axis text other than horizontal is taken as vertical.
    const SplitAxis axis = split->axis == QLatin1String("horizontal") ? SplitAxis::horizontal : SplitAxis::vertical;
    return std::make_shared<PaneSplit>(axis, split->ratio, std::move(first), std::move(second));
  }
  return makeLeaf(m_sessions.createSession(SessionSpec())->id());
}

PaneNodePtr WorkspaceService::spawnWithin(const LayoutNodePtr& node, int& budget, int& skipped) {
  if (const auto* split = dynamic_cast<const LayoutSplit*>(node.get())) {
    PaneNodePtr first = spawnWithin(split->first, budget, skipped);
    PaneNodePtr second = spawnWithin(split->second, budget, skipped);
    // A split that lost one side collapses into the other, and with both sides lost, null passes
    // up. For example, budget 2 over split(A, split(B, C)) starts A and B and skips C. The inner
    // split becomes B, giving split(A, B) and skipped 1.
    if (!first || !second) return first ? first : second;
    const SplitAxis axis = split->axis == QLatin1String("horizontal") ? SplitAxis::horizontal : SplitAxis::vertical;
    return std::make_shared<PaneSplit>(axis, split->ratio, std::move(first), std::move(second));
  }
  if (budget <= 0) {
    ++skipped;
    return nullptr;
  }
  --budget;
  return spawnNode(node);
}

bool WorkspaceService::hasSavedTabs() const {
  return !WorkspaceState::fromMap(m_config.getSection(QStringLiteral("workspace"))).tabs.empty();
}

std::optional<RestoredWorkspace> WorkspaceService::restore() {
  const WorkspaceState state = WorkspaceState::fromMap(m_config.getSection(QStringLiteral("workspace")));
  if (state.tabs.empty()) return std::nullopt;
  RestoredWorkspace restored;
  // A limit of zero or less is taken as 1, and only the first tabs are kept.
  const size_t tabCount = std::min(state.tabs.size(), size_t(std::max(1, m_limits.maxTabs)));
  if (tabCount < state.tabs.size()) {
    Logger::warning(QStringLiteral("Workspace: restored the first %1 of %2 tabs; the others were left out")
                        .arg(tabCount)
                        .arg(state.tabs.size()));
  }
  for (size_t i = 0; i < tabCount; ++i) {
    const TabState& saved = state.tabs[i];
    TabItem tab;
    static_cast<TabDecoration&>(tab) = saved;
    // Each tab gets its own budget, at least 1.
    int budget = std::max(1, m_limits.maxPanesPerTab), skipped = 0;
    tab.root = spawnWithin(saved.layout, budget, skipped);
    if (skipped > 0) {
      Logger::warning(QStringLiteral("Workspace: tab %1 restored with %2 panes; %3 more were left out")
                          .arg(i + 1)
                          .arg(std::max(1, m_limits.maxPanesPerTab))
                          .arg(skipped));
    }
    // Ids are new on each restore, hashed from the tab index and the current microseconds.
    tab.id = Utils::generateHash(QStringLiteral("tab_restore_%1_%2").arg(i).arg(Clock::nowMicros()));
    restored.tabs << tab;
  }
  const qint64 active = state.activeTab;
  // An index outside the restored tabs falls back to 0: a saved active tab of 4 with 3 tabs
  // restored gives 0.
  restored.activeTab = active >= 0 && active < restored.tabs.size() ? int(active) : 0;
  return restored;
}

}  // namespace pylon
