#pragma once
// rDsgGraph: the display graph's root and its update pass. The graph does not
// own its root node, cameras or lights; their owners remove them before they
// die.
//
// An update pass starts from a transform record on top of the update
// information's stack (the caller pushes a Reset record for an identity
// start) and walks the tree from the root: every element recomputes its world
// matrix where it or an ancestor changed, or everywhere with the force flag.
#include <vector>

#include "rt/rtcmdevent.h"
#include "rt/rtstack.h"

class rDsgNode;
class rDsgCamera;
class rDsgLight;
class rTransforms;
class rMatrix;
class rRayPicker;
class rDsgTraverser;

class rDsgUpdateInfo {
public:
  rDsgUpdateInfo() = default;

  void PushTransforms(rTransforms* t) { stack_.Push(t); }
  void PopTransforms() {
    if (!stack_.IsEmpty()) stack_.Pop();
  }
  // The record on top, or null when the stack is empty (then the parent
  // world is the identity).
  rTransforms* TopTransforms() const { return stack_.IsEmpty() ? nullptr : stack_.Top(); }
  int GetDepth() const { return stack_.Count(); }

  // Set while the simulation is not running.
  bool halted = false;
  // Recompute every world matrix, changed or not.
  bool force = false;

private:
  rTStack<rTransforms*> stack_;
};

class rDsgGraph {
public:
  rDsgGraph() = default;
  rDsgGraph(const rDsgGraph&) = delete;
  rDsgGraph& operator=(const rDsgGraph&) = delete;

  void SetRootNode(rDsgNode* root) { root_ = root; }
  rDsgNode* GetRootNode() const { return root_; }

  // One update pass from the root (nothing without a root), then the update
  // event. Answers whether any world matrix was recomputed.
  bool Update(rDsgUpdateInfo& info);
  // Fired after every Update with its information.
  rTCmdEvent1<rDsgUpdateInfo*>& GetUpdateEvent() { return updateEvent_; }

  // The transform record that places node: its own or the nearest one above
  // it; null when there is none.
  static rTransforms* FindNodeTransform(rDsgNode* node);

  // Walks the subtree of start (the root when null) with the traverser's
  // drawing operations (see rDsgTraverser for the order). Hidden elements
  // and groups, disabled sets, sets outside the traverser's pass and kinds
  // switched off in its render options are skipped. The traverser's group,
  // transform and material stacks are balanced again afterwards. False when
  // there is nothing to walk.
  bool Render(rDsgTraverser* traverser, rDsgNode* start = nullptr);
  // The same walk with the picking operations.
  bool BufferSelect(rDsgTraverser* traverser, rDsgNode* start = nullptr);

  // Casts the picker's ray into the subtree of node (the root when null);
  // answers the number of hits the picker keeps.
  int RaySelect(rRayPicker* picker, rDsgNode* node = nullptr);

  // Cameras and lights (not owned); adding twice keeps one entry.
  void AddCamera(rDsgCamera* c);
  void RemoveCamera(rDsgCamera* c);
  int GetCameraCount() const { return int(cameras_.size()); }
  rDsgCamera* GetCamera(int i) const { return i >= 0 && i < GetCameraCount() ? cameras_[i] : nullptr; }
  void AddLight(rDsgLight* l);
  void RemoveLight(rDsgLight* l);
  int GetLightCount() const { return int(lights_.size()); }
  rDsgLight* GetLight(int i) const { return i >= 0 && i < GetLightCount() ? lights_[i] : nullptr; }

private:
  rDsgNode* root_ = nullptr;
  std::vector<rDsgCamera*> cameras_;
  std::vector<rDsgLight*> lights_;
  rTCmdEvent1<rDsgUpdateInfo*> updateEvent_;
};
