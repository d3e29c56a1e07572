#pragma once
// rWexStatementTranslateCommand ("TranslateStatement"): drags the robot
// position of the statement selection's current statement with
// "simTranslate" (free-form dragging off while it runs). The handle's
// position, measured in the position's base frame, becomes the target's
// position; its orientation stays. One drag is one undo step.
#include "simulation/wex/commands/rwexdragcommand.h"

class rWexStatementTranslateCommand : public rWexStatementDragCommand {
public:
  class rStatementTransMemento : public PositionsMemento {
  public:
    ~rStatementTransMemento() override;
  };

  rWexStatementTranslateCommand();
  ~rWexStatementTranslateCommand() override;

  void init_state();
  void translate_state();

protected:
  PositionsMemento* NewMemento() const override { return new rStatementTransMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rStatementTransMemento*>(&memento) != nullptr;
  }
  void Step() override;
  void ArmDrag() override { SetNextState(&rWexStatementTranslateCommand::translate_state); }
};
