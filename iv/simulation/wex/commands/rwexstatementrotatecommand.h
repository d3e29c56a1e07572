#pragma once
// rWexStatementRotateCommand ("RotateStatement"): turns the robot position
// of the statement selection's current statement with "simRotate"; a face
// snap points the position's Z axis into the face. One drag is one undo
// step.
#include "simulation/wex/commands/rwexdragcommand.h"

class rWexStatementRotateCommand : public rWexStatementDragCommand {
public:
  class rStatementRotMemento : public PositionsMemento {
  public:
    ~rStatementRotMemento() override;
  };

  rWexStatementRotateCommand();
  ~rWexStatementRotateCommand() override;

  void init_state();
  void rotate_state();

protected:
  PositionsMemento* NewMemento() const override { return new rStatementRotMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rStatementRotMemento*>(&memento) != nullptr;
  }
  void Step() override;
  void ArmDrag() override { SetNextState(&rWexStatementRotateCommand::rotate_state); }

private:
  rMatrix base_;
};
