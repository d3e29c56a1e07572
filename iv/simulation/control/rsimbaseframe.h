#pragma once
// rSimBaseFrame: one named coordinate frame of a robot: a base (where
// targets are measured from) or a tool (the tool centre point). It is
// placed under a reference node by a constant matrix, optionally times a
// matrix expression ("Transform") over the parameters of the component that
// owns the reference node. Priority orders bases when a default base is
// needed.
//
// The frame is drawn: its scene element hangs under the reference node's
// scene group, and the element's local matrix is the frame's current
// position relative to that node. Evaluate and SetPosition set it and
// remember it as the evaluated position, to which Reset returns after a run.
// A picked scene frame leads back to its rSimBaseFrame through its user
// data.
#include "foundation/rmatrix.h"
#include "rt/rtcmdevent.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rvariablespace.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/resource/rsimnode.h"

class rFunctionality;
class rPointerResolver;
class rStream;
class rTransforms;

class rSimBaseFrame : public rSimExportable {
public:
  using NodeVar = rTPointerVariable<rSimNode, rSimNode, rTSmartPtr<rSimNode>>;

  rSimBaseFrame();
  // Position, name, expression, reference and priority; no owner until it
  // is resolved. (A frame's priority is part of what it is: a copy that
  // dropped it would change which base a robot takes by default.)
  rSimBaseFrame(const rSimBaseFrame& o);
  ~rSimBaseFrame() override;

  rSimExportable* Clone() const override { return new rSimBaseFrame(*this); }

  void Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list);
  // The same, with the reference node set first.
  void Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list, rSimNode* node);

  // position = static position · Transform; remembered for Reset; the
  // owning list hears of the change.
  void Evaluate();
  // Static, evaluated and current position at once; neither evaluates nor
  // notifies.
  void SetPosition(const rMatrix& m);
  void SetExpression(const char* text);
  const rString& GetExpression() const { return transform_.GetExpression(); }
  bool IsParametric() const { return !GetExpression().IsEmpty(); }
  // The current position relative to the reference node.
  const rMatrix& GetPosition() const;
  // The world matrix of the drawn frame.
  void GetPosInWorld(rMatrix& m) const;
  // Moves the frame for the time of a run (Reset undoes it); neither
  // evaluates nor notifies.
  void MoveTo(const rMatrix& m) { Place(m); }
  // Back to the evaluated position; the change event says so with true.
  void Reset();
  // Hangs the drawn frame under the reference node's scene group (or takes
  // it out of the scene when there is no reference node).
  void SyncNode();
  // Tells the owning list that the frame changed.
  void Notify();

  const rString& GetName() const { return frame_.GetName(); }
  void SetName(const rString& name) { frame_.SetName(name); }
  int GetPriority() const { return priority_; }
  void SetPriority(int p) { priority_ = p; }
  rSimNode* GetNode() const;
  NodeVar& Node() { return node_; }
  rFunctionality* GetFunctionality() const { return owner_; }
  // The owning list as a behaviour (null when the list is none).
  rFunctionality* GetOwnerFunctionality() const;
  rFrame& GetFrame() { return frame_; }
  rFrameSet& GetFrameSet() { return frameSet_; }
  rDsgGroup& GetElement() { return element_; }
  rTransforms* GetTransforms() const { return element_.GetTransforms(); }
  rFilterVarSpace& GetExpressionSpace() { return space_; }
  rTCmdEvent2<rSimBaseFrame*, bool>& GetChangeEvent() { return changeEvent_; }

  bool Write(rStream& s);
  // Starts at the opening brace (the list reads keyword and class name).
  bool Read(rStream& s);

private:
  void InitScene();
  // The current position, the frame set told, the scene frame pointing back.
  void Place(const rMatrix& m);

  rTCmdEvent2<rSimBaseFrame*, bool> changeEvent_;
  rTExpressionVariable<rMatrix> transform_{"Transform"};
  rFilterVarSpace space_;
  rMatrix static_;
  rMatrix evaluated_;
  rDsgGroup element_{"BaseFrame"};
  rFrameSet frameSet_;
  rFrame frame_;
  int priority_ = 0;
  NodeVar node_{"Node", nullptr};
  rFunctionality* owner_ = nullptr;
};

rStream& operator<<(rStream& s, rSimBaseFrame& f);
rStream& operator>>(rStream& s, rSimBaseFrame& f);
