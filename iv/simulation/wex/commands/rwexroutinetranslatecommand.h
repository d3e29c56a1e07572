#pragma once
// rWexRoutineTranslateCommand ("TranslateRoutine"): drags every robot
// position of the routine selection's current routine with "simTranslate".
// The handle sits on the first position measured from a robot base. With
// world reference coordinates every position moves by the step in the
// world; with local ones every position moves by the same displacement
// taken in its own frame. One drag is one undo step.
#include "simulation/wex/commands/rwexdragcommand.h"

class rWexRoutineTranslateCommand : public rWexRoutineDragCommand {
public:
  class rRoutineTransMemento : public PositionsMemento {
  public:
    ~rRoutineTransMemento() override;
  };

  rWexRoutineTranslateCommand();
  ~rWexRoutineTranslateCommand() override;

  void init_state();
  void translate_state();

protected:
  PositionsMemento* NewMemento() const override { return new rRoutineTransMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rRoutineTransMemento*>(&memento) != nullptr;
  }
  void Step() override;
};
