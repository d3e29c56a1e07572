#pragma once
// rRobotWorldTranslateCommand ("TranslateRobotWorld"): drags the world frame
// of the robot whose program is current in the program selection with
// "simTranslate". The world frame is the robot's world base node; its
// offset places it in the robot component, and every robot frame hung on it
// (and the positions measured from those) moves along; held positions keep
// their place in the world. Only the offset's position changes. One drag
// is one undo step; undo after the robot was deleted changes nothing.
//
// rRobotWorldDragCommand holds what the translate and rotate commands share.
#include "foundation/rmatrix.h"
#include "rt/rtsmartptr.h"
#include "simulation/wex/commands/rwexdragcommand.h"

class dIzuzNode;
class rSimRobotController;
class rWexProgramSelection;

class rRobotWorldDragCommand : public rWexDragCommand {
public:
  ~rRobotWorldDragCommand() override;
  void Open() override;
  rSimRobotController* GetController() const;

protected:
  // The undo record: the robot and its world base offset.
  class WorldMemento : public rCommandMemento {
  public:
    ~WorldMemento() override;
    rTSmartPtr<rSimRobotController> controller;
    rMatrix offset;
  };

  using rWexDragCommand::rWexDragCommand;
  // The checks of the first state with the command's own (translated)
  // texts; false after a warning.
  bool Prepare(const rString& multiselect, const rString& notRobot);
  // Places the handles on the world frame and runs the drag.
  void StartWorldDrag(const rString& message);
  // The world base node (null without one) and its parent's world matrix.
  dIzuzNode* WorldBase() const;
  rMatrix ParentInWorld() const;
  // Sets the offset and brings the robot's frames up to date at once, so
  // the positions measured from them follow during the drag.
  void PlaceWorldBase(const rMatrix& offset);

  virtual WorldMemento* NewMemento() const = 0;
  virtual bool IsOwnMemento(const rCommandMemento& memento) const = 0;
  rCommandMemento* Capture() override;
  rCommandMemento* CaptureAgain(rCommandMemento& memento) override;
  int Restore(rCommandMemento& memento) override;

  rWexProgramSelection* selection_ = nullptr;

private:
  rTSmartPtr<rSimRobotController> controller_;
};

class rRobotWorldTranslateCommand : public rRobotWorldDragCommand {
public:
  class rRWTransMemento : public WorldMemento {
  public:
    ~rRWTransMemento() override;
  };

  rRobotWorldTranslateCommand();
  ~rRobotWorldTranslateCommand() override;

  void init_state();
  void translate_state();

protected:
  WorldMemento* NewMemento() const override { return new rRWTransMemento; }
  bool IsOwnMemento(const rCommandMemento& memento) const override {
    return dynamic_cast<const rRWTransMemento*>(&memento) != nullptr;
  }
  void Step() override;
};
