#pragma once
// rWexProgramTranslateCommand ("TranslateProgram"): drags every robot
// position of every routine of the program (the program selection's current
// one) by the step of "simTranslate" in the world; the handle starts on the
// robot component. One drag is one undo step.
#include "simulation/wex/commands/rwexdragcommand.h"

class rWexProgramTranslateCommand : public rWexProgramDragCommand {
public:
  class rProgramTransMemento : public PositionsMemento {
  public:
    ~rProgramTransMemento() override;
  };

  rWexProgramTranslateCommand();
  ~rWexProgramTranslateCommand() override;

  void init_state();
  void translate_state();

protected:
  PositionsMemento* NewMemento() const override { return new rProgramTransMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rProgramTransMemento*>(&memento) != nullptr;
  }
  void Step() override;
  void ArmDrag() override { SetNextState(&rWexProgramTranslateCommand::translate_state); }

private:
  rMatrix handle_;
};
