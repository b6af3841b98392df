/*
 * Runs trees of nodes through BTAction::Run, which calls the Start, Execute and Stop hooks and
 * stores the result that the next Run and the parent node read. Composites call Run on their
 * children from their own Execute, so one call on the root travels down to the active leaves.
 * Stored results last until Reset, which clears a node and everything below it. The describe
 * methods expose the hooks, the state and the child list to Lua.
 */
#include "src/units/BehaviourTree.h"

#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "engine/lua/LuaBind.h"

namespace tessar {

using R = BTAction::ActionResult;

R BTAction::Run(BTAI* ai) {
  // A finished node that is run again without a reset goes straight to Execute, with no second
  // Start.
  if (_actionState == R::NONE) Start(ai);
  _actionState = Execute(ai);
  if (_actionState == R::RUNNING) return R::RUNNING;
  Stop(ai);
  return _actionState;
}

void BTNode::AddChild(BTNode* child) {
  if (!child) return;
  // A cycle would make Reset and inSubtree recurse without end, and the shares in it would keep
  // each other alive.
  if (child == this || child->inSubtree(this)) {
    engine::logError("[BTNode] AddChild(): a node cannot be its own descendant; refused");
    return;
  }
  _children.emplace_back(child);
}

BTNode* BTNode::GetChild(int index) {
  if (index < 0 || index >= GetChildCount())
    throw std::out_of_range("BTNode.GetChild: index " + std::to_string(index) + " is outside the " +
                            std::to_string(GetChildCount()) + " children");
  return _children[size_t(index)].get();
}

engine::Strong<BTNode> BTNode::RemoveChild(int index) {
  if (index < 0 || index >= GetChildCount())
    throw std::out_of_range("BTNode.RemoveChild: index " + std::to_string(index) + " is outside the " +
                            std::to_string(GetChildCount()) + " children");
  // The share is taken before the erase, so the child survives leaving the list and passes to the
  // caller.
  engine::Strong<BTNode> child = _children[size_t(index)];
  _children.erase(_children.begin() + index);
  return child;
}

void BTNode::Reset() {
  _actionState = R::NONE;
  ResetChildren();
}

void BTNode::ResetChildren() {
  for (auto child : _children)  // a copy of each share: a hook may change the list
    if (child) child->Reset();
}

bool BTNode::inSubtree(const BTNode* node) const {
  for (const auto& c : _children)
    if (c.get() == node || (c && c->inSubtree(node))) return true;
  return false;
}

R BTNodeLine::Execute(BTAI* ai) {
  if (_children.empty()) return R::SUCCESS;
  if (_children.size() > 1) engine::logError("error");
  engine::Strong<BTNode> child = _children[0];
  return child->Run(ai);
}

R BTNodeParallel::Execute(BTAI* ai) {
  if (_children.empty()) return R::SUCCESS;
  // The copy keeps the loops valid when a child's hook adds or removes children.
  auto children = _children;
  for (auto& c : children)
    if (c->_actionState == R::NONE || c->_actionState == R::RUNNING) c->Run(ai);
  // A child still running counts as FAILURE here. With results SUCCESS and RUNNING the node
  // answers FAILURE; the next Run runs only the second child, and once that succeeds the answer is
  // SUCCESS.
  for (auto& c : children)
    if (c->_actionState != R::SUCCESS) return R::FAILURE;
  return R::SUCCESS;
}

R BTNodeReset::Execute(BTAI*) {
  if (_children.empty()) return R::NONE;
  Reset();
  return R::NONE;
}

R BTNodePriority::runFrom(BTAI* ai, R pass) {
  if (_children.empty()) return R::SUCCESS;
  if (_lastRunning < 0) _lastRunning = 0;
  // After a removal the position may stand past the end: that reads as past the last child.
  while (_lastRunning < GetChildCount()) {
    engine::Strong<BTNode> child = _children[size_t(_lastRunning)];
    R r = child->Run(ai);
    // The position stays on the child that broke the run. In a sequence where the first child
    // succeeds and the second is RUNNING, it stays at 1, and the next Run resumes there without
    // repeating the first.
    if (r != pass) return r;
    ++_lastRunning;
  }
  return pass;
}

// ---- Lua ----

namespace {
using engine::lua::method;
int32_t stateOf(BTAction* a) { return int32_t(a->_actionState); }
void setState(BTAction* a, const engine::Value& v) {
  double n = v.isNumber() ? v.asNumber() : -1;
  // The range test comes before the cast, so int(n) is defined; a fraction such as 1.5 fails the
  // last comparison, and a non-number arrives as -1.
  if (n >= 0 && n <= 3 && n == double(int(n))) a->_actionState = R(int(n));
  else engine::logError("[BTAction] ActionState " + v.toText() + " is none of 0..3; unchanged");
}
}  // namespace

void BTAction::describe(engine::ClassBuilder<BTAction>& b) {
  using A = BTAction;
  b.property("ActionState", engine::FieldKind::Int, &stateOf, &setState);
  b.lua("Start", method<&A::Start>);
  b.lua("Stop", method<&A::Stop>);
  b.lua("Run", method<&A::Run>);
  b.lua("Execute", method<&A::Execute>);
}

void BTNode::describe(engine::ClassBuilder<BTNode>& b) {
  using N = BTNode;
  b.lua("AddChild", method<&N::AddChild>);
  b.lua("GetChild", method<&N::GetChild>);
  b.lua("GetChildCount", method<&N::GetChildCount>);
  b.lua("RemoveChild", method<&N::RemoveChild>);
  b.lua("Reset", method<&N::Reset>);
  b.lua("ResetChildren", method<&N::ResetChildren>);
}

void BTNodePriority::describe(engine::ClassBuilder<BTNodePriority>& b) {
  b.lua("Start", method<&BTNodePriority::Start>);
}
void BTNodeSelector::describe(engine::ClassBuilder<BTNodeSelector>& b) {
  b.lua("Execute", method<&BTNodeSelector::Execute>);
}
void BTNodeSequence::describe(engine::ClassBuilder<BTNodeSequence>& b) {
  b.lua("Execute", method<&BTNodeSequence::Execute>);
}

}  // namespace tessar
