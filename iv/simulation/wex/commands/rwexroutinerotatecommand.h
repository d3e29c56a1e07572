#pragma once
// rWexRoutineRotateCommand ("RotateRoutine"): turns every robot position of
// the routine selection's current routine with "simRotate", the handle on
// the first position measured from a robot base. With world reference
// coordinates each position turns in place by the handle's change of
// orientation (its place in the world stays); with local ones each turns by
// the same relative rotation in its own frame. One drag is one undo step.
#include "simulation/wex/commands/rwexdragcommand.h"

class rWexRoutineRotateCommand : public rWexRoutineDragCommand {
public:
  class rRoutineRotMemento : public PositionsMemento {
  public:
    ~rRoutineRotMemento() override;
  };

  rWexRoutineRotateCommand();
  ~rWexRoutineRotateCommand() override;

  void init_state();
  void rotate_state();

protected:
  PositionsMemento* NewMemento() const override { return new rRoutineRotMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rRoutineRotMemento*>(&memento) != nullptr;
  }
  void Step() override;

private:
  rMatrix previous_;
};
