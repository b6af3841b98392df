#pragma once
// A small behaviour-tree framework for Lua: leaves and composite nodes that run with a tri-state
// result and remember it. Nodes are shared objects: a parent holds a share of each child, so a
// child kept by its parent outlives Lua's reference to it. The agent is handed through unused.
#include <vector>

#include "engine/core/Shared.h"

namespace tessar {

class BTAI;

class BTAction : public engine::SharedObject {
  ENGINE_CLASS(BTAction, engine::SharedObject)

 public:
  // NONE: not started since construction or the last reset.
  enum class ActionResult : int32_t { SUCCESS = 0, RUNNING = 1, FAILURE = 2, NONE = 3 };
  static void describe(engine::ClassBuilder<BTAction>& b);

  ActionResult _actionState = ActionResult::NONE;

  virtual void Start(BTAI*) {}
  virtual void Stop(BTAI*) {}
  virtual ActionResult Execute(BTAI*) { return ActionResult::SUCCESS; }
  // The one entry point: Start when not started, Execute, and Stop unless still running.
  ActionResult Run(BTAI* ai);
};

class BTAI : public engine::SharedObject {
  ENGINE_CLASS(BTAI, engine::SharedObject)

 public:
  static void describe(engine::ClassBuilder<BTAI>& b) { b.hiddenFromLua(); }
  virtual BTAction::ActionResult Run(BTAI* ai) = 0;
};

class BTNode : public BTAction {
  ENGINE_CLASS(BTNode, BTAction)

 public:
  static void describe(engine::ClassBuilder<BTNode>& b);

  std::vector<engine::Strong<BTNode>> _children;

  // Appends a child; no child does nothing, the node itself or one of its ancestors is refused.
  virtual void AddChild(BTNode* child);
  // The child at `index`; an index out of range throws (a Lua error for Lua callers).
  virtual BTNode* GetChild(int index);
  int GetChildCount() const { return int(_children.size()); }
  virtual engine::Strong<BTNode> RemoveChild(int index);
  // This node's state back to NONE, and the whole subtree.
  virtual void Reset();
  virtual void ResetChildren();

 protected:
  bool inSubtree(const BTNode* node) const;
};

class BTDecision : public BTNode {
  ENGINE_CLASS(BTDecision, BTNode)

 public:
  static void describe(engine::ClassBuilder<BTDecision>& b) { b.hiddenFromLua(); }
};

// Runs its one child (logs when it has more).
class BTNodeLine : public BTNode {
  ENGINE_CLASS(BTNodeLine, BTNode)

 public:
  static void describe(engine::ClassBuilder<BTNodeLine>& b) { b.hiddenFromLua(); }
  ActionResult Execute(BTAI* ai) override;
};

// Runs every unfinished child; SUCCESS only when all have succeeded, never RUNNING.
class BTNodeParallel : public BTNode {
  ENGINE_CLASS(BTNodeParallel, BTNode)

 public:
  static void describe(engine::ClassBuilder<BTNodeParallel>& b) { b.hiddenFromLua(); }
  ActionResult Execute(BTAI* ai) override;
};

// Resets itself and its subtree and answers NONE.
class BTNodeReset : public BTNode {
  ENGINE_CLASS(BTNodeReset, BTNode)

 public:
  static void describe(engine::ClassBuilder<BTNodeReset>& b) { b.hiddenFromLua(); }
  ActionResult Execute(BTAI* ai) override;
};

class BTNodePriority : public BTNode {
  ENGINE_CLASS(BTNodePriority, BTNode)

 public:
  static void describe(engine::ClassBuilder<BTNodePriority>& b);
  // The child to run next; -1 starts from the first. Past the last child: finished.
  int _lastRunning = 0;
  void Start(BTAI*) override { _lastRunning = -1; }

 protected:
  // Runs children from _lastRunning while they answer `pass`; the first other answer is returned.
  ActionResult runFrom(BTAI* ai, ActionResult pass);
};

class BTNodeSelector : public BTNodePriority {
  ENGINE_CLASS(BTNodeSelector, BTNodePriority)

 public:
  static void describe(engine::ClassBuilder<BTNodeSelector>& b);
  ActionResult Execute(BTAI* ai) override { return runFrom(ai, ActionResult::FAILURE); }
};

class BTNodeSequence : public BTNodePriority {
  ENGINE_CLASS(BTNodeSequence, BTNodePriority)

 public:
  static void describe(engine::ClassBuilder<BTNodeSequence>& b);
  ActionResult Execute(BTAI* ai) override { return runFrom(ai, ActionResult::SUCCESS); }
};

}  // namespace tessar
