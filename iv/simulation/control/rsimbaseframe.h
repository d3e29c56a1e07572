#pragma once
// rSimBaseFrame: one named coordinate frame of a robot: a base (where
// targets are measured from) or a tool (the tool centre point). It is
// placed under a reference node by a constant matrix, optionally times a
// matrix expression ("Transform"). Priority orders bases when a default
// base is needed.
//
// The frame keeps its current position relative to the reference node;
// Evaluate and SetPosition set it and remember it as the evaluated
// position, to which Reset returns after a run.
#include "foundation/rmatrix.h"
#include "rt/rtcmdevent.h"
#include "rt/rtexpressionvariable.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartptr.h"
#include "scene/rframe.h"
#include "simulation/interface/rsimexportlist.h"
#include "simulation/resource/rsimnode.h"

class rFunctionality;
class rPointerResolver;
class rStream;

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
  void Resolve(rFunctionality* owner, rPointerResolver* resolver, rSimExportList* list, rSimNode* node);

  // position = static position · Transform; remembered for Reset.
  void Evaluate();
  void SetPosition(const rMatrix& m);
  void SetExpression(const char* text);
  const rString& GetExpression() const { return transform_.GetExpression(); }
  bool IsParametric() const { return !GetExpression().IsEmpty(); }
  // The current position relative to the reference node.
  const rMatrix& GetPosition() const { return position_; }
  // Moves the frame for the time of a run (Reset undoes it).
  void MoveTo(const rMatrix& m) { position_ = m; }
  // The reference node's world matrix times the position.
  void GetPosInWorld(rMatrix& m) const;
  void Reset();

  const rString& GetName() const { return frame_.GetName(); }
  void SetName(const rString& name) { frame_.SetName(name); }
  int GetPriority() const { return priority_; }
  void SetPriority(int p) { priority_ = p; }
  rSimNode* GetNode() const;
  NodeVar& Node() { return node_; }
  rFunctionality* GetFunctionality() const { return owner_; }
  rFrame& GetFrame() { return frame_; }
  rTCmdEvent2<rSimBaseFrame*, bool>& GetChangeEvent() { return changeEvent_; }

  bool Write(rStream& s);
  // Starts at the opening brace (the list reads keyword and class name).
  bool Read(rStream& s);

private:
  rTCmdEvent2<rSimBaseFrame*, bool> changeEvent_;
  rTExpressionVariable<rMatrix> transform_{"Transform"};
  rMatrix static_;
  rMatrix evaluated_;
  rMatrix position_;
  rFrame frame_;
  int priority_ = 0;
  NodeVar node_{"Node", nullptr};
  rFunctionality* owner_ = nullptr;
};

rStream& operator<<(rStream& s, rSimBaseFrame& f);
rStream& operator>>(rStream& s, rSimBaseFrame& f);
