/*
 * Implements the operations on a tab's live pane tree. Layout queries go through collectLeafBoxes,
 * which walks the tree depth first and gives each leaf its rectangle in the unit square; leaf ids,
 * counts, membership and neighbor search all come from that list. splitLeaf, closeLeaf and
 * applyEvenRatios change split nodes in place. swapLeaves and flipCopy build new split nodes and
 * share leaves with the old tree.
 */
#include "models/pane_node.h"

#include <cmath>

namespace pylon {

bool PaneNode::isLeaf() const { return dynamic_cast<const PaneLeaf*>(this) != nullptr; }

QString splitAxisName(SplitAxis axis) {
  return axis == SplitAxis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

namespace PaneTree {
namespace {
bool isLeafFor(const PaneNodePtr& node, const QString& session) {
  const PaneLeaf* leaf = asLeaf(node);
  return leaf && leaf->sessionId == session;
}

// A vertical split divides the width and a horizontal one the height. At ratio 0.3 in box 0..1, a
// vertical split gives the first child 0..0.3 across and the second 0.3..1.
void collectBoxes(const PaneNodePtr& node, PaneBox box, std::vector<std::pair<QString, PaneBox>>& out) {
  if (const PaneLeaf* leaf = asLeaf(node)) {
    out.emplace_back(leaf->sessionId, box);
    return;
  }
  const PaneSplit* split = asSplit(node);
  // A null node adds no box.
  if (!split) return;
  PaneBox a = box, b = box;
  if (split->axis == SplitAxis::vertical) {
    a.right = b.left = box.left + split->ratio * (box.right - box.left);
  } else {
    a.bottom = b.top = box.top + split->ratio * (box.bottom - box.top);
  }
  collectBoxes(split->first, a, out);
  collectBoxes(split->second, b, out);
}

// Swaps two sessions' places by replacing each leaf with a new leaf holding the other id; every
// split on the way is copied with its axis and ratio.
PaneNodePtr swapLeaves(const PaneNodePtr& node, const QString& a, const QString& b) {
  if (const PaneLeaf* leaf = asLeaf(node)) {
    if (leaf->sessionId == a) return makeLeaf(b);
    if (leaf->sessionId == b) return makeLeaf(a);
    return node;
  }
  const PaneSplit* split = asSplit(node);
  if (!split) return node;
  return std::make_shared<PaneSplit>(split->axis, split->ratio, swapLeaves(split->first, a, b),
                                     swapLeaves(split->second, a, b));
}

PaneNodePtr flipCopy(const PaneNodePtr& node, const QString& session) {
  const PaneSplit* split = asSplit(node);
  if (!split) return node;
  // Only the split whose direct child is the session's leaf changes axis; its children and ratio
  // are kept.
  if (isLeafFor(split->first, session) || isLeafFor(split->second, session)) {
    const SplitAxis other = split->axis == SplitAxis::vertical ? SplitAxis::horizontal : SplitAxis::vertical;
    return std::make_shared<PaneSplit>(other, split->ratio, split->first, split->second);
  }
  return std::make_shared<PaneSplit>(split->axis, split->ratio, flipCopy(split->first, session),
                                     flipCopy(split->second, session));
}
}  // namespace

PaneNodePtr splitLeaf(const PaneNodePtr& root, const QString& target, const QString& newSession, SplitAxis axis) {
  // The target leaf becomes the first half of a new even split, with the new session second; the
  // caller's link is replaced by the returned node.
  if (isLeafFor(root, target)) return std::make_shared<PaneSplit>(axis, 0.5, root, makeLeaf(newSession));
  if (PaneSplit* split = asSplit(root)) {
    split->first = splitLeaf(split->first, target, newSession, axis);
    split->second = splitLeaf(split->second, target, newSession, axis);
  }
  return root;
}

PaneNodePtr closeLeaf(const PaneNodePtr& root, const QString& session) {
  // Returns null only when the root is the leaf itself; otherwise the closed leaf's sibling takes
  // its parent split's place.
  if (isLeafFor(root, session)) return nullptr;
  PaneSplit* split = asSplit(root);
  if (!split) return root;
  if (isLeafFor(split->first, session)) return split->second;
  if (isLeafFor(split->second, session)) return split->first;
  // Deeper matches are searched recursively; a link is replaced only by a non-null result.
  if (PaneNodePtr first = closeLeaf(split->first, session)) split->first = first;
  if (PaneNodePtr second = closeLeaf(split->second, session)) split->second = second;
  return root;
}

QStringList collectSessionIds(const PaneNodePtr& root) {
  QStringList ids;
  for (const auto& [id, box] : collectLeafBoxes(root)) ids << id;
  return ids;
}

// Counts by building the full box list.
int countLeaves(const PaneNodePtr& root) { return int(collectLeafBoxes(root).size()); }

bool containsSession(const PaneNodePtr& root, const QString& session) {
  return collectSessionIds(root).contains(session);
}

void applyEvenRatios(const PaneNodePtr& node) {
  if (PaneSplit* split = asSplit(node)) {
    split->ratio = 0.5;
    applyEvenRatios(split->first);
    applyEvenRatios(split->second);
  }
}

std::vector<std::pair<QString, PaneBox>> collectLeafBoxes(const PaneNodePtr& root) {
  std::vector<std::pair<QString, PaneBox>> boxes;
  // Starts from the unit square (0,0)-(1,1).
  collectBoxes(root, PaneBox{0, 0, 1, 1}, boxes);
  return boxes;
}

std::optional<QString> findNeighborId(const PaneNodePtr& root, const QString& session, PaneDirection direction) {
  const auto boxes = collectLeafBoxes(root);
  auto source = std::find_if(boxes.begin(), boxes.end(), [&](const auto& e) { return e.first == session; });
  // There is no neighbor when the session is not in this tree.
  if (source == boxes.end()) return std::nullopt;
  const PaneBox& s = source->second;
  std::optional<QString> best;
  double bestDistance = 0;
  for (const auto& [id, c] : boxes) {
    if (id == session) continue;
    bool onSide = false, overlaps = false;
    switch (direction) {
      case PaneDirection::left: onSide = c.centerX() < s.centerX(); break;
      case PaneDirection::right: onSide = c.centerX() > s.centerX(); break;
      case PaneDirection::up: onSide = c.centerY() < s.centerY(); break;
      case PaneDirection::down: onSide = c.centerY() > s.centerY(); break;
    }
    if (direction == PaneDirection::left || direction == PaneDirection::right) {
      // For left and right the candidate must share part of the source's vertical span, and for up
      // and down part of its horizontal span; edges that only touch do not count.
      overlaps = c.top < s.bottom && c.bottom > s.top;
    } else {
      overlaps = c.left < s.right && c.right > s.left;
    }
    if (!onSide || !overlaps) continue;
    // Example: the source fills 0..0.5 across the full height, with two stacked panes on the right
    // half. Moving right, both overlap, and both centers, (0.75,0.25) and (0.75,0.75), are the
    // same distance from (0.25,0.5), so the upper pane wins.
    const double distance = std::hypot(c.centerX() - s.centerX(), c.centerY() - s.centerY());
    // Strictly smaller: on a tie the earlier pane in depth-first order keeps the place.
    if (!best || distance < bestDistance) best = id, bestDistance = distance;
  }
  return best;
}

bool hasNeighbor(const PaneNodePtr& root, const QString& session, PaneDirection direction) {
  return findNeighborId(root, session, direction).has_value();
}

PaneNodePtr movePane(const PaneNodePtr& root, const QString& session, PaneDirection direction) {
  const auto neighbor = findNeighborId(root, session, direction);
  if (!neighbor) return root;
  // A move is a swap with the nearest neighbor; without one the same root comes back.
  return swapLeaves(root, session, *neighbor);
}

PaneNodePtr flipSplitAxis(const PaneNodePtr& root, const QString& session) {
  // A lone leaf has no axis to flip.
  if (!asSplit(root)) return root;
  return flipCopy(root, session);
}

}  // namespace PaneTree
}  // namespace pylon
