#pragma once
// rWexProgramRotateCommand ("RotateProgram"): turns every robot position of
// every routine of the program about the handle of "simRotate", which
// starts on the robot's world base (the robot component when it has none):
// the positions keep their shape and turn as one. One drag is one undo
// step.
#include "simulation/wex/commands/rwexdragcommand.h"

class rWexProgramRotateCommand : public rWexProgramDragCommand {
public:
  class rProgramRotMemento : public PositionsMemento {
  public:
    ~rProgramRotMemento() override;
  };

  rWexProgramRotateCommand();
  ~rWexProgramRotateCommand() override;

  void init_state();
  void rotate_state();

protected:
  PositionsMemento* NewMemento() const override { return new rProgramRotMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rProgramRotMemento*>(&memento) != nullptr;
  }
  void Step() override;
  void ArmDrag() override { SetNextState(&rWexProgramRotateCommand::rotate_state); }

private:
  rMatrix previous_;
};
