#pragma once

#include <QList>
#include <optional>

#include "models/tab_item.h"

namespace pylon {

class ConfigService;
class SessionManager;

struct RestoredWorkspace {
  QList<TabItem> tabs;  // at least one
  int activeTab = 0;    // a valid index
};

// Turns the window's live tabs into the "workspace" section of the configuration and back,
// starting a fresh session for every saved pane.
class WorkspaceService {
 public:
  WorkspaceService(ConfigService& config, SessionManager& sessions);
  static WorkspaceService& instance();

  void save(int activeTab, const QList<TabItem>& tabs, double fontSize);
  std::optional<RestoredWorkspace> restore();

  LayoutNodePtr encodeNode(const PaneNodePtr& node) const;
  PaneNodePtr spawnNode(const LayoutNodePtr& node);

 private:
  ConfigService& m_config;
  SessionManager& m_sessions;
};

}  // namespace pylon
