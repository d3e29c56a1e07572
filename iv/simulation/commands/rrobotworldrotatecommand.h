#pragma once
// rRobotWorldRotateCommand ("RotateRobotWorld"): turns the world frame of
// the robot whose program is current in the program selection with
// "simRotate" (the orient snap settings are left alone). Only the offset's
// orientation changes. One drag is one undo step.
#include "simulation/commands/rrobotworldtranslatecommand.h"

class rRobotWorldRotateCommand : public rRobotWorldDragCommand {
public:
  class rRWRotMemento : public WorldMemento {
  public:
    ~rRWRotMemento() override;
  };

  rRobotWorldRotateCommand();
  ~rRobotWorldRotateCommand() override;

  void init_state();
  // The drag state (named as the translate command's).
  void translate_state();

protected:
  WorldMemento* NewMemento() const override { return new rRWRotMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rRWRotMemento*>(&memento) != nullptr;
  }
  void Step() override;
};
