#pragma once
// Simple statements that place a robot frame: SetBase gives the robot's base
// frame of a name a stored position, SetTool a tool frame. The frame is
// looked up once (by the executor, rWexRuntime::FindRobotFrame) and kept
// through a weak pointer; when it dies, the next execution looks it up
// again. A name that names no frame does nothing.
//
//   <SetBase name="frame">\n<Position>matrix</Position>\n</SetBase>
#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "simulation/wex/language/rwexstatement.h"

class rWexBaseFrameStatement : public rWexSimpleStatement {
public:
  rWexBaseFrameStatement(rWexRoutine* routine, const char* name);
  rWexBaseFrameStatement(const rWexBaseFrameStatement& other, rWexRoutine* routine);
  // Throws rStorableException without a "Position" child.
  rWexBaseFrameStatement(const rXMLTree::Element* element, rWexRoutine* routine);
  ~rWexBaseFrameStatement() override;

  rXMLTree::Element* Serialize() const override;
  void Execute() override;
  // The frame the statement names, or null.
  virtual rSmartTarget* Resolve() = 0;

  const rString& GetName() const { return name_; }
  // A new name drops the frame found for the old one: the next execution
  // looks the frame up by the new name.
  void SetName(const char* name) {
    name_ = name ? name : "";
    frame_ = nullptr;
  }
  const rMatrix& GetPosition() const { return position_; }
  void SetPosition(const rMatrix& m) { position_ = m; }
  rSmartTarget* GetFrame() const { return frame_.Get(); }

protected:
  virtual const char* ElementName() const { return "BaseFrameStatement"; }
  rSmartTarget* ResolveFrame(bool tool);

private:
  rTSmartPtr<rSmartTarget> frame_;
  rString name_;
  rMatrix position_;
};

class rWexSetBaseStatement : public rWexBaseFrameStatement {
public:
  using rWexBaseFrameStatement::rWexBaseFrameStatement;
  rWexSetBaseStatement(const rWexSetBaseStatement& other, rWexRoutine* routine)
      : rWexBaseFrameStatement(other, routine) {}
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexSetBaseStatement(*this, routine); }
  rSmartTarget* Resolve() override { return ResolveFrame(false); }

protected:
  const char* ElementName() const override { return "SetBase"; }
};

class rWexSetToolStatement : public rWexBaseFrameStatement {
public:
  using rWexBaseFrameStatement::rWexBaseFrameStatement;
  rWexSetToolStatement(const rWexSetToolStatement& other, rWexRoutine* routine)
      : rWexBaseFrameStatement(other, routine) {}
  rWexStatement* Clone(rWexRoutine* routine) const override { return new rWexSetToolStatement(*this, routine); }
  rSmartTarget* Resolve() override { return ResolveFrame(true); }

protected:
  const char* ElementName() const override { return "SetTool"; }
};
