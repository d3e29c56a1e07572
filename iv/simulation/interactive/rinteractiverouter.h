#pragma once
// rInteractiveRouter: hands the view input of a command manager in
// interactive mode to the interactive behaviours of the component under the
// pointer (the program installs one for the running simulation).
//
// A press is picked against the view's display graph (the 3D window data's
// graph, else the application data's): the node of the nearest hit, or the
// nearest of its ancestors up to its component that carries an interactive
// behaviour (flag 512), gets the pick (kind 0, with the hit) and then the
// press (kind 2, with the hit) through rSimNode::ProcessInteractive. When
// either is taken, the gesture belongs to that node until a button is
// released: its moves (kind 4), further presses and the release (kind 3) go
// to it, with what of the press's hit cannot dangle, and to nothing else. A
// press that nothing takes, and moves and releases outside a gesture, are
// left to the commands (the camera drags on empty space as usual).
//
// The held node is watched weakly: a node that dies ends the gesture. The
// geometry may be rebuilt while a gesture is held, so the later events' hit
// keeps the press's point, distance and primitive, and its set only while
// that set lives (held weakly); the display element and frame it named are
// never handed on.
#include "rt/rtsmartptr.h"
#include "scene/rgeoset.h"  // the held set's weak pointer
#include "scene/rrayhit.h"
#include "service/rinteractivehandler.h"
#include "simulation/resource/rsimnode.h"  // the held node's weak pointer

class rApplicationData;
class rDsgGraph;

class rInteractiveRouter : public rInteractiveHandler {
public:
  // app gives the display graph when the view has none (may be null).
  explicit rInteractiveRouter(rApplicationData* app = nullptr) : app_(app) {}
  ~rInteractiveRouter() override;

  void SetApplicationData(rApplicationData* app) { app_ = app; }

  bool ProcessInteractive(rCommandEvent* event, rWindowData* window) override;
  void EndInteractive() override;

  // The node the gesture in progress belongs to, or null.
  rSimNode* GetHeldNode() const { return held_.Get(); }

  // The node that takes view input for a hit on node: node itself or its
  // nearest ancestor, up to its component, with an interactive behaviour;
  // null when none has one.
  static rSimNode* InteractiveNodeOf(rSimNode* node);
  // Picks the window's point (x, y) in graph: the node of the nearest hit
  // (null when nothing is hit) and the hit itself.
  static rSimNode* Pick(rWindowData* window, rDsgGraph* graph, int x, int y, rRayHit& hit);

private:
  rDsgGraph* GraphOf(rWindowData* window) const;
  // Keeps what of the press's hit cannot dangle.
  void HoldHit(const rRayHit& hit);
  // The hit the gesture's later events get.
  rRayHit HeldHit() const;

  rApplicationData* app_ = nullptr;
  rTSmartPtr<rSimNode> held_;
  rRayHit heldHit_;  // values only: no element, set or frame
  rTSmartPtr<rGeoSet> heldSet_;
};
