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

// A saved workspace may come from anywhere (a copied file, an old bug): restoring starts a
// shell per pane, so what a start brings back is bounded. What is left out is logged.
struct WorkspaceLimits {
  int maxTabs = 100;
  int maxPanesPerTab = 64;
};

// Turns the window's live tabs into the "workspace" section of the configuration and back,
// starting a fresh session for every saved pane.
class WorkspaceService {
 public:
  using Limits = WorkspaceLimits;

  WorkspaceService(ConfigService& config, SessionManager& sessions, Limits limits = {});
  static WorkspaceService& instance();

  void save(int activeTab, const QList<TabItem>& tabs, double fontSize);
  std::optional<RestoredWorkspace> restore();
  // Whether restore() would bring tabs back (without starting anything).
  bool hasSavedTabs() const;

  LayoutNodePtr encodeNode(const PaneNodePtr& node) const;
  PaneNodePtr spawnNode(const LayoutNodePtr& node);

 private:
  // Like spawnNode, starting at most budget panes (counted down); a split of which only one
  // side got panes becomes that side, and nothing at all gives null. skipped counts the rest.
  PaneNodePtr spawnWithin(const LayoutNodePtr& node, int& budget, int& skipped);

  Limits m_limits;
  ConfigService& m_config;
  SessionManager& m_sessions;
};

}  // namespace pylon
