#pragma once

#include <QString>
#include <QStringList>

#include "models/tab_item.h"

namespace pylon {

class SessionManager;

// The texts that name a tab: on its chip, and in the list of the jump-to-tab picker.
namespace TabLabelUtil {

// The tab's own title when it has one; else the current title of its first pane's session
// (first in tree order) when that session exists and has a title; else "Terminal".
QString displayLabel(const TabItem& tab, const SessionManager& sessions);

// The trimmed titles of the tab's panes in tree order, each once (first occurrence), without
// blank titles and without panes whose session is gone.
QStringList paneTitles(const TabItem& tab, const SessionManager& sessions);

// "#<number> · <title> · <goal> · <pane titles, comma separated>", leaving out each part that
// is blank: "#1 · api · fix login · vim, zsh".
QString jumpLabel(const TabItem& tab, int number, const SessionManager& sessions);

}  // namespace TabLabelUtil

}  // namespace pylon
